#pragma once

// The work of `g2ctl backup --banks` and `g2ctl restore` on a started session, apart
// from their command lines so that the tests run them in the test's process. Both
// print what they did on aOut and what went wrong on aErr, and return the exit status
// (0 only when everything asked for was done and the loaded work is as it was).

#include <ostream>
#include <string>
#include <vector>

#include <g2synth/g2_session.h>

struct TBankBackupOptions {
  std::string Folder;
  bool Resume = false;    // keep entries whose file is there and sound
  bool Progress = false;  // a progress bar on aErr (when it is a terminal)
  std::vector<std::string>* Written = nullptr;  // when given: gets the path of every file written
};

// Writes every stored patch and performance of the G2 into aOptions.Folder (bank_files.h
// says where), with the index, after the loaded performance and patches (WriteBackup);
// puts back the loaded work at the end. When all of it is done, the entries' files that
// an earlier index of the folder lists and the new one does not are removed (so that
// the folder holds one backup).
int BackupBanks(g2::TG2Session& aSession, const TBankBackupOptions& aOptions, std::ostream& aOut, std::ostream& aErr);

struct TRestoreOptions {
  std::string Folder;
  std::string Only;  // "", "patches" or "performances"
  int Bank = 0;      // 1-32; 0: every bank
  bool Force = false;   // replace places that hold something else
  bool Verify = false;  // read each place back and compare
  bool DryRun = false;  // say what would be done, change nothing
  uint8_t Slot = 0;     // the slot patches go through
  bool Progress = false;  // a progress bar on aErr (when it is a terminal)
};

// Stores the entries of the backup in aOptions.Folder into their places; puts back the
// loaded work at the end.
int RestoreBanks(g2::TG2Session& aSession, const TRestoreOptions& aOptions, std::ostream& aOut, std::ostream& aErr);
