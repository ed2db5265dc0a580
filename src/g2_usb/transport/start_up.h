#pragma once

#include <string>

#include "g2_mess.h"
#include "init_machine.h"

namespace g2 {

// The transport's own start-up machine and what the start-up counts: the step, the list
// queries of the bank-list phase, the depth of the scopes whose commands count as the
// start-up's, the requests ended since it began, and whether the completion being
// handled is a failure without answer.
//
// User-interface thread only, like every start-up machine: no lock.
class TStartUp : public TInitMachine {
public:
  // The steps of the transport's machine.
  enum TStep {
    isInit = 0,
    isStopComm,
    isVersion,
    isSynthSettings,
    isUnknown1,
    isPerformance,
    isBankList,
  };

  // What the bank-list phase does next, after the list answer that NextBankListCmd holds.
  enum class TListStep { lsQuery, lsDone, lsIncomplete };
  // aFailed: the last list query failed or was refused. aWhy says why the list is
  // incomplete. With lsQuery the query is counted: send it for aNext.
  TListStep NextListStep(const TNextBankListCmd& aNext, bool aFailed, std::string& aWhy);

  // A new start-up: step isStopComm after the init message, no list query yet, nothing
  // ended yet.
  void Begin(TInitStepEvent aHandler);

  // Commands sent while a scope lives come from the start-up machines.
  void EnterScope() { ++FScopes; }
  void LeaveScope() { --FScopes; }
  bool InScope() const { return FScopes > 0; }

  int RequestsDone() const { return FRequestsDone; }
  int CountRequestDone() { return ++FRequestsDone; }

  bool LastRequestFailed() const { return FLastRequestFailed; }
  void SetLastRequestFailed(bool aValue) { FLastRequestFailed = aValue; }

private:
  int FScopes = 0;
  int FRequestsDone = 0;
  int FListQueries = 0;
  TNextBankListCmd FLastListQuery;
  bool FLastRequestFailed = false;
};

}  // namespace g2
