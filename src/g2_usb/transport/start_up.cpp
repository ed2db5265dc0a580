/*
 * Starts the start-up machine at isStopComm and turns the verdict of NextListQuery on the bank
 * list into the step to take next.
 */
#include "start_up.h"

#include <utility>

#include "bank_list_query.h"

namespace g2 {

void TStartUp::Begin(TInitStepEvent aHandler) {
  StartMachine(false, std::move(aHandler), isStopComm);
  FListQueries = 0;
  FLastListQuery = TNextBankListCmd{};
}

TStartUp::TListStep TStartUp::NextListStep(const TNextBankListCmd& aNext, bool aFailed, std::string& aWhy) {
  // The rule the librarian's reading of the list follows too.
  switch (NextListQuery(aNext, FLastListQuery, FListQueries, aFailed, aWhy)) {
    case TListQueryStep::lqIncomplete:
      return TListStep::lsIncomplete;
    case TListQueryStep::lqDone:
      return TListStep::lsDone;
    case TListQueryStep::lqAsk:
      break;
  }
  // Only a query about to be sent is counted and kept; the next call judges by both.
  ++FListQueries;
  FLastListQuery = aNext;
  return TListStep::lsQuery;
}

}  // namespace g2
