/*
 * Decides from its arguments alone whether the bank list needs another query; the caller keeps the
 * place and the count.
 */
#include "bank_list_query.h"

namespace g2 {

namespace {
constexpr uint8_t kListEnd = 2;   // NextBankListCmd.Cmd: the G2 listed everything
constexpr uint8_t kLastMode = 2;  // NextBankListCmd.Mode after the performances' list
}  // namespace

TListQueryStep NextListQuery(const TNextBankListCmd& aNext, const TNextBankListCmd& aLast, int aQueries, bool aFailed,
                             std::string& aWhy) {
  // Tested before the count, so a place already past both modes sends no query.
  if (aNext.Mode >= kLastMode) return TListQueryStep::lqDone;
  if (aQueries == 0) return TListQueryStep::lqAsk;
  if (aFailed) {
    aWhy = "the list query failed";
    return TListQueryStep::lqIncomplete;
  }
  if (aNext.Cmd == kListEnd) return TListQueryStep::lqDone;
  // An answer that leaves the place unchanged would only lead to the same query again.
  if (aNext.Mode == aLast.Mode && aNext.Bank == aLast.Bank && aNext.Patch == aLast.Patch) {
    aWhy = "the list does not go on";
    return TListQueryStep::lqIncomplete;
  }
  if (aQueries >= kMaxListQueries) {
    aWhy = "too many list queries";
    return TListQueryStep::lqIncomplete;
  }
  return TListQueryStep::lqAsk;
}

}  // namespace g2
