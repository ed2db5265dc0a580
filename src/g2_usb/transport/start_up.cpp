#include "start_up.h"

#include <utility>

namespace g2 {

namespace {

// The list phase ends after this many list queries at most (two modes of 32 banks).
constexpr int kMaxListQueries = 64;
constexpr uint8_t kListEnd = 2;   // NextBankListCmd.Cmd: the G2 listed everything
constexpr uint8_t kLastMode = 2;  // NextBankListCmd.Mode after the performances' list

}  // namespace

void TStartUp::Begin(TInitStepEvent aHandler) {
  StartMachine(false, std::move(aHandler), isStopComm);
  FListQueries = 0;
  FLastListQuery = TNextBankListCmd{};
}

TStartUp::TListStep TStartUp::NextListStep(const TNextBankListCmd& aNext, bool aFailed, std::string& aWhy) {
  bool done = aNext.Mode >= kLastMode;
  if (!done && FListQueries > 0) {
    if (aFailed)
      aWhy = "the list query failed";
    else if (aNext.Cmd == kListEnd)
      done = true;
    else if (aNext.Mode == FLastListQuery.Mode && aNext.Bank == FLastListQuery.Bank &&
             aNext.Patch == FLastListQuery.Patch)
      aWhy = "the list does not go on";
    else if (FListQueries >= kMaxListQueries)
      aWhy = "too many list queries";
  }
  if (!aWhy.empty()) return TListStep::lsIncomplete;
  if (done) return TListStep::lsDone;
  ++FListQueries;
  FLastListQuery = aNext;
  return TListStep::lsQuery;
}

}  // namespace g2
