#pragma once

// The G2's banks through a started session: the list of stored patches and
// performances, retrieving one into a slot (or as the performance), storing a slot's
// patch (or the performance) into a bank place, and reading stored entries as file data
// without losing what the G2 holds loaded.
//
//   g2::TG2Librarian librarian(session);           // session started
//   librarian.RememberLoadedWork();
//   std::vector<uint8_t> file;
//   if (librarian.ReadEntry({g2::kPatchMode, 0, 4}, file)) ...   // a .pch2 file's bytes
//   if (!librarian.PutBackLoadedWork()) std::cerr << librarian.Why();

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/bank_list.h>
#include <g2synth/g2_consts.h>
#include <g2synth/g2_session.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

// The bank modes: stored patches and stored performances (the kinds of data).
inline constexpr uint8_t kPatchMode = PATCH_DATA;
inline constexpr uint8_t kPerformanceMode = PERF_DATA;
// Retrieve and store name the performance as slot 4.
inline constexpr uint8_t kPerformanceSlot = 4;
// The G2's banks per mode and places per bank (counted from 0 here; the G2 shows both
// from 1).
inline constexpr int kBankCount = 32;
inline constexpr int kPlacesPerBank = 128;

// A place of the banks. A plain value.
struct G2SYNTH_EXPORT TBankPlace {
  uint8_t Mode = kPatchMode;
  uint8_t Bank = 0;
  uint8_t Place = 0;

  bool IsPerformance() const { return Mode == kPerformanceMode; }
  // Whether mode, bank and place lie within the G2's banks.
  bool Valid() const { return Mode <= kPerformanceMode && Bank < kBankCount && Place < kPlacesPerBank; }
  bool operator==(const TBankPlace&) const = default;
};

// The librarian of one started session; it sends through the session and waits there
// (the session's thread only). Every call that talks to the G2 takes a time limit for
// the whole call and returns whether it succeeded; on false Why() says why (the G2's
// refusal, no answer, the connection that ended). Not copyable.
class G2SYNTH_EXPORT TG2Librarian {
public:
  // aSession must outlive this object; its start-up has read the bank list.
  explicit TG2Librarian(TG2Session& aSession);
  TG2Librarian(const TG2Librarian&) = delete;
  TG2Librarian& operator=(const TG2Librarian&) = delete;

  // --- The bank list.

  // Reads the bank list from the G2 again (both modes, as many list queries as the G2's
  // answers ask for).
  bool RefreshBankList(std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);
  // The entries as listed, patches then performances, each by bank and place.
  const std::vector<TBankItem>& Entries() const { return FEntries; }
  // The entry at aPlace, or none.
  const TBankItem* Find(const TBankPlace& aPlace) const;

  // --- Single entries.

  // Loads the stored entry at aPlace into slot aSlot (0-3; for a performance the slot
  // is not used) and reads what the G2 then holds there into the session's model (the
  // slot's patch and name; a performance: its settings, four patches and global knobs).
  bool Retrieve(const TBankPlace& aPlace, uint8_t aSlot,
                std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);
  // Stores the patch of slot aSlot (0-3), or the performance (kPerformanceSlot), into
  // aPlace of the matching mode; the list then holds it under the slot's patch name (or
  // the performance name). Raises EG2Error for a place of the other mode or outside the
  // banks.
  bool Store(uint8_t aSlot, const TBankPlace& aPlace, std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);
  // Sends the patch or performance that aFile holds (the bytes of any container) named
  // aName (a G2 name, cut to 16 characters) into slot aSlot (0-3), or, a performance, as
  // the performance, and waits for the G2's acknowledgement. Raises EG2Error when aFile
  // does not load.
  bool Upload(const std::vector<uint8_t>& aFile, const std::string& aName, uint8_t aSlot,
              std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);

  // --- Stored entries read without losing the loaded work.

  // Remembers what the G2 holds loaded (the session's model of the performance and its
  // four patches), to be put back by PutBackLoadedWork. Calls after it that load
  // something (ReadEntry, Retrieve, Upload) note what they change.
  void RememberLoadedWork();
  // Retrieves the entry at aPlace (a patch into the slot SetWorkSlot names, slot A by
  // default) and gives its data as the bytes of a patch file (.pch2) or performance file
  // (.prf2) in aFile.
  bool ReadEntry(const TBankPlace& aPlace, std::vector<uint8_t>& aFile,
                 std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);
  // Puts back what RememberLoadedWork remembered where it was changed since (the
  // performance by an upload of the whole performance, else each changed slot's patch
  // and name), reads it back and checks that the G2 holds what it held before. Nothing
  // to do is success. False (Why() says what could not be put back) when the
  // connection ended, the G2 refused, or what it holds differs.
  bool PutBackLoadedWork(std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);
  // Whether something was loaded since RememberLoadedWork that PutBackLoadedWork has not
  // put back yet.
  bool LoadedWorkChanged() const;
  // RememberLoadedWork, ReadEntry and PutBackLoadedWork in one: false when any fails
  // (aFile holds the entry when only the putting back failed).
  bool ReadEntryKeepingWork(const TBankPlace& aPlace, std::vector<uint8_t>& aFile,
                            std::chrono::milliseconds aTimeLimit = TG2Session::kWaitBound);

  // The slot (0-3) that ReadEntry loads patches into.
  void SetWorkSlot(uint8_t aSlot);
  uint8_t WorkSlot() const { return FWorkSlot; }
  // Requests sent to the G2 by this librarian so far.
  int RequestsSent() const { return FRequests; }
  // Why the last call that failed failed.
  const std::string& Why() const { return FWhy; }
  // Whether the last call that failed failed because the G2 refused a request (an error
  // answer: the G2 is there and answers) rather than for no answer or a lost connection.
  bool Refused() const { return FRefused; }

  // Whether two patch or performance files (bytes of any container) hold the same
  // patch or performance: their chunk sequences written with the G2's ten variations
  // are equal (so a patch kept with 9 variations equals itself as the G2 holds it after
  // an upload). Names are not compared: files of the G2's kind keep none. Raises
  // EG2Error when one does not load.
  static bool SameContent(const std::vector<uint8_t>& aFile1, const std::vector<uint8_t>& aFile2);

private:
  using TClock = std::chrono::steady_clock;
  // Sends aMessage and waits for its end until aDeadline; on failure Why() is aWhat and
  // what became of it.
  bool Ask(std::unique_ptr<TG2SendMessage> aMessage, const std::string& aWhat, TClock::time_point aDeadline);
  // Reads slot aSlot's patch (its version, then the patch; its name too when aName).
  bool ReadSlot(uint8_t aSlot, bool aName, TClock::time_point aDeadline);
  // Reads the performance: its version, settings, the four patches, the global knobs.
  bool ReadWholePerformance(TClock::time_point aDeadline);
  bool Load(const TBankPlace& aPlace, uint8_t aSlot, bool aName, TClock::time_point aDeadline);
  // The list entries from the session's model.
  void TakeModelList();
  // The entries into the session's model.
  void PutModelList();

  TG2Session& FSession;
  std::vector<TBankItem> FEntries;
  std::vector<uint8_t> FRemembered;  // the loaded performance as a performance file; empty: none
  std::string FRememberedName;       // its name
  bool FPerformanceChanged = false;
  bool FSlotChanged[4] = {false, false, false, false};
  uint8_t FWorkSlot = 0;
  int FRequests = 0;
  std::string FWhy;
  bool FRefused = false;
};

}  // namespace g2
