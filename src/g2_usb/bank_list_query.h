#pragma once

#include <string>

#include "g2_mess.h"

namespace g2 {

// The list phase asks for the bank list in several queries (each answer ends where the
// next query starts); this decides after each answer whether to ask again.
enum class TListQueryStep {
  lqAsk,         // ask for aNext
  lqDone,        // both modes are listed
  lqIncomplete,  // the list cannot be read further (aWhy says why)
};

// The list phase ends after this many list queries at most (two modes of 32 banks).
inline constexpr int kMaxListQueries = 64;

// The step after the answer to query aLast (aQueries sent so far, 0 before the first):
// aNext is where the G2's list goes on (NextBankListCmd), aFailed whether the last query
// failed or was refused.
TListQueryStep NextListQuery(const TNextBankListCmd& aNext, const TNextBankListCmd& aLast, int aQueries, bool aFailed,
                             std::string& aWhy);

}  // namespace g2
