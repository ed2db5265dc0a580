// The banks' backup and restore run as g2ctl runs them, in this process, against the
// virtual G2 started with 300 stored patches and performances: every entry saved with
// its data, the loaded work as it was, a restore into empty banks giving the same
// banks, a backup that the G2 breaks off completed by --resume, and an upload of a
// backed-up file that gives the patch its name again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "bank_commands.h"
#include "bank_files.h"
#include "container_files.h"
#include "g2_session.h"
#include "g2_transfer.h"
#include "sample_files.h"
#include "scoped_env.h"
#include "virtual_g2_control.h"

namespace {

using container_test::Bytes;

constexpr int kPatches = 240;
constexpr int kPerformances = 60;
constexpr int kEntries = kPatches + kPerformances;

std::string Numbered(const char* aWord, int aNumber) {
  char text[24];
  std::snprintf(text, sizeof text, "%s %03d", aWord, aNumber);
  return text;
}

// The banks' folder of the virtual G2: kPatches patch files "Patch 001.pch2" ... and
// kPerformances performance files "Set 001.prf2" ..., each of its own content. The G2
// lists them in name order from bank 1 place 1, patches and performances each.
class TBankFolder {
public:
  TBankFolder() {
    std::filesystem::create_directories(FFolder.Path("banks"));
    std::filesystem::create_directories(FFolder.Path("empty"));
    const std::unique_ptr<g2::TG2File> g2 = g2::SampleG2();
    for (int i = 1; i <= kPatches; ++i) {
      auto patch = g2::Construct<g2::TG2FilePatch>();
      patch->SetG2(g2.get());
      g2::FillSamplePatch(*patch, 1 + i % 4, i);
      patch->PatchDescription().SetCategory(static_cast<uint8_t>(i % 16));
      Put(Numbered("Patch", i) + ".pch2", *patch, g2::TContainerKind::PatchFile);
    }
    for (int i = 1; i <= kPerformances; ++i) {
      std::unique_ptr<g2::TG2FilePerformance> performance = g2::MakeSamplePerformance(*g2, 1 + i % 3);
      performance->SetPerformanceName(Numbered("Set", i));  // the G2 names it after its file
      performance->SetMasterClock(static_cast<uint8_t>(60 + i));
      Put(Numbered("Set", i) + ".prf2", *performance, g2::TContainerKind::PerformanceFile);
    }
  }
  std::string Path(const std::string& aName) const { return FFolder.Path(aName); }
  // The original file of the entry at aPlace.
  const Bytes& Original(const g2::TBankPlace& aPlace) const {
    const int number = aPlace.Bank * g2::kPlacesPerBank + aPlace.Place + 1;
    return FFiles.at((aPlace.IsPerformance() ? Numbered("Set", number) + ".prf2" : Numbered("Patch", number) + ".pch2"));
  }

private:
  void Put(const std::string& aName, g2::TG2FileDataStream& aData, g2::TContainerKind aKind) {
    FFiles[aName] = g2::SaveContainer(aData, aKind);
    FFolder.Put("banks/" + aName, FFiles[aName]);
  }
  container_test::TTempFolder FFolder{"bank_backup_"};
  std::map<std::string, Bytes> FFiles;
};

const TBankFolder& Banks() {
  static const TBankFolder folder;
  return folder;
}

// What the virtual G2 holds: its bank list and every entry's data with the G2's ten
// variations (a patch stored from a slot holds ten, one from a file as many as the
// file), its loaded performance and the names.
struct TDeviceState {
  std::string List;
  std::map<std::string, std::string> Entries;  // by "mode bank place"
  std::string Loaded;

  static TDeviceState Read() {
    const g2::TVirtualG2Control control(VIRTUAL_G2_LIBRARY);
    TDeviceState state;
    state.List = control.Run("dump banks");
    std::istringstream lines(state.List);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string mode, bank, place;
      words >> mode >> bank >> place;
      const std::string key = mode + " " + bank + " " + place;
      state.Entries[key] = control.Run("dump bank " + key + " 10");
    }
    state.Loaded = control.Run("dump performance 10") + "/" + control.Run("dump perfname");
    for (int s = 0; s < 4; ++s) state.Loaded += "/" + control.Run("dump patchname " + std::to_string(s));
    return state;
  }
};

// A session on the virtual G2 with the banks of aBanksFolder and the fault switches
// aFaults, started.
class TStartedSession {
public:
  TStartedSession(const std::string& aBanksFolder, const std::string& aFaults = "")
      : FBanks("G2_VIRTUAL_BANKS", aBanksFolder), FFaults("G2_VIRTUAL_FAULTS", aFaults) {
    EXPECT_EQ(Session.Start(), g2::TG2Session::TStart::stStarted) << Session.Why();
  }
  g2::TScopedEnv FBanks, FFaults;
  g2::TG2Session Session{VIRTUAL_G2_LIBRARY, [](const std::string&, bool) {}};
};

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

TRun Backup(g2::TG2Session& aSession, const std::string& aFolder, bool aResume = false) {
  std::ostringstream out, err;
  TBankBackupOptions options;
  options.Folder = aFolder;
  options.Resume = aResume;
  const int status = BackupBanks(aSession, options, out, err);
  return {status, out.str(), err.str()};
}

TRestoreOptions RestoreOf(const std::string& aFolder, bool aForce = false, bool aVerify = false, bool aDryRun = false) {
  TRestoreOptions options;
  options.Folder = aFolder;
  options.Force = aForce;
  options.Verify = aVerify;
  options.DryRun = aDryRun;
  return options;
}

// Every entry of the banks has its file in aFolder, with the data of the original.
void ExpectEveryEntrySaved(const std::string& aFolder) {
  const std::vector<TIndexEntry> index = ReadIndex(aFolder);
  ASSERT_EQ(index.size(), static_cast<size_t>(kEntries));
  int patches = 0;
  for (const TIndexEntry& e : index) {
    patches += e.Place.IsPerformance() ? 0 : 1;
    const Bytes saved = g2::ReadInputFile((std::filesystem::path(aFolder) / e.File).string());
    EXPECT_EQ(saved, Banks().Original(e.Place)) << e.File;
    EXPECT_EQ(Checksum(saved), e.Checksum) << e.File;
    EXPECT_EQ(e.File, EntryFile(e.Place, e.Name));
  }
  EXPECT_EQ(patches, kPatches);
  EXPECT_EQ(index.front().File, "patches/01/001 Patch 001.pch2");
  EXPECT_EQ(index[128].File, "patches/02/001 Patch 129.pch2");
  EXPECT_EQ(index.back().File, "performances/01/060 Set 060.prf2");
}

TEST(BankBackup, EveryEntryIsSavedAndARestoreIntoEmptyBanksGivesTheSameBanks) {
  container_test::TTempFolder out{"bank_backup_out_"};
  TDeviceState first;
  {
    TStartedSession started(Banks().Path("banks"));
    first = TDeviceState::Read();
    ASSERT_EQ(first.Entries.size(), static_cast<size_t>(kEntries));
    const TRun run = Backup(started.Session, out.Path("backup"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(TDeviceState::Read().Loaded, first.Loaded) << "the loaded work is put back";
  }
  ExpectEveryEntrySaved(out.Path("backup"));
  // The loaded performance (the built-in one) and its patches are backed up as before.
  for (const char* file : {"Four Slots.prf2", "A Deep Bass.pch2", "D Drum Loop.pch2"})
    EXPECT_TRUE(std::filesystem::is_regular_file(out.Path("backup/" + std::string(file)))) << file;

  TStartedSession empty(Banks().Path("empty"));
  EXPECT_EQ(TDeviceState::Read().List, "");
  std::ostringstream restoreOut, restoreErr;
  EXPECT_EQ(RestoreBanks(empty.Session, RestoreOf(out.Path("backup")), restoreOut, restoreErr), 0) << restoreErr.str();
  EXPECT_NE(restoreOut.str().find("Stored 300, unchanged 0, refused 0, failed 0 of 300 entries."), std::string::npos)
      << restoreOut.str();
  const TDeviceState restored = TDeviceState::Read();
  EXPECT_EQ(restored.List, first.List);
  EXPECT_TRUE(restored.Entries == first.Entries) << "every place holds the data it held on the first G2";

  // Again: every place holds its entry already, nothing is stored.
  std::ostringstream againOut, againErr;
  EXPECT_EQ(RestoreBanks(empty.Session, RestoreOf(out.Path("backup")), againOut, againErr), 0) << againErr.str();
  EXPECT_NE(againOut.str().find("Stored 0, unchanged 300"), std::string::npos) << againOut.str();
}

TEST(BankBackup, AResumeCompletesABackupThatTheVanishedG2BrokeOff) {
  container_test::TTempFolder out{"bank_resume_"};
  const std::string folder = out.Path("backup");
  {
    // The start-up takes about 55 requests; a stored patch 3 and a performance 12.
    TStartedSession started(Banks().Path("banks"), "vanish-after:300");
    const TRun run = Backup(started.Session, folder);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("The backup of the banks stopped after "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("(the last saved: " + folder + "/patches/"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Run it again with --resume"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("The loaded work was not put back"), std::string::npos) << run.Err;
  }
  // No partial file: every file there is a whole entry of the index.
  const std::vector<TIndexEntry> partial = ReadIndex(folder);
  EXPECT_GT(partial.size(), 10u);
  EXPECT_LT(partial.size(), static_cast<size_t>(kEntries));
  size_t entryFiles = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string extension = item.path().extension().string();
    EXPECT_TRUE(extension == ".pch2" || extension == ".prf2" || extension == ".json") << item.path();
    if (item.path().parent_path() != std::filesystem::path(folder)) ++entryFiles;
  }
  EXPECT_EQ(entryFiles, partial.size());
  // A file damaged since is not sound: the resume fetches it again.
  const std::string damaged = (std::filesystem::path(folder) / partial[3].File).string();
  std::filesystem::resize_file(damaged, 100);

  TStartedSession started(Banks().Path("banks"));
  const TDeviceState before = TDeviceState::Read();
  const TRun run = Backup(started.Session, folder, true);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(std::to_string(partial.size() - 1) + " of 300 entries were there already and sound."),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find(damaged + "\n"), std::string::npos) << "the damaged file is written again";
  ExpectEveryEntrySaved(folder);
  EXPECT_EQ(TDeviceState::Read().Loaded, before.Loaded);
}

TEST(BankBackup, AnEntryTheG2RefusesIsSaidAndTheOthersAreSaved) {
  container_test::TTempFolder out{"bank_refused_"};
  // The built-in banks: 8 entries; the G2 refuses the first load (R_ERROR 07).
  TStartedSession started("", "error:0A:1");
  const std::string before = TDeviceState::Read().Loaded;
  const TRun run = Backup(started.Session, out.Path("banks"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "patch 1:1 \"Deep Bass\": Retrieving patch 1:1 into slot A: the G2 refused it (error 07)\n"
            "1 of 8 entries could not be read.\n");
  EXPECT_EQ(ReadIndex(out.Path("banks")).size(), 7u);
  EXPECT_FALSE(std::filesystem::exists(out.Path("banks/patches/01/001 Deep Bass.pch2")));
  EXPECT_EQ(TDeviceState::Read().Loaded, before);
}

TEST(BankBackup, AG2ThatStopsAnsweringEndsTheBackupAndTheWorkIsPutBack) {
  container_test::TTempFolder out{"bank_silent_"};
  TStartedSession started("");
  started.Session.G2().SetRequestTimeout(std::chrono::milliseconds(200));
  const std::string before = TDeviceState::Read().Loaded;
  // The first entry's patch query and its one retry go unanswered; then the G2 answers.
  const g2::TVirtualG2Control control(VIRTUAL_G2_LIBRARY);
  ASSERT_EQ(control.Run("fault noanswer:3C:2"), "ok");
  const TRun run = Backup(started.Session, out.Path("banks"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("The backup of the banks stopped after 0 of 8 entries (none saved): patch 1:1 \"Deep Bass\": "
                         "Reading slot A: No answer from the G2 in time."),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(run.Err.find("not put back"), std::string::npos) << run.Err;
  EXPECT_EQ(TDeviceState::Read().Loaded, before);
  EXPECT_EQ(ReadIndex(out.Path("banks")).size(), 0u);
}

TEST(BankBackup, AnUploadOfABackedUpFileNamesThePatchAsTheG2Did) {
  container_test::TTempFolder out{"bank_upload_"};
  TStartedSession started("");  // the built-in content: slot C holds "PolySynth Layers"
  g2::TG2Session& session = started.Session;
  ASSERT_TRUE(WriteBackup(session.G2(), out.Path("loaded"), [](const std::string&) {},
                          [](const std::string& path, const std::string& error) { ADD_FAILURE() << path << error; }));
  const TRun run = Backup(session, out.Path("banks"));
  ASSERT_EQ(run.Status, 0) << run.Err;
  const g2::TVirtualG2Control control(VIRTUAL_G2_LIBRARY);
  for (const std::string file : {"loaded/C PolySynth Layers.pch2", "banks/patches/03/001 Bell Tree.pch2"}) {
    TUpload upload = MakeUpload(session.G2(), out.Path(file), 3);
    EXPECT_EQ(upload.Warning, "");
    ASSERT_TRUE(session.Request(std::move(upload.Message)).Acknowledged()) << file;
    EXPECT_EQ(control.Run("dump patchname 3"), file[0] == 'l' ? "PolySynth Layers" : "Bell Tree") << file;
  }
  TUpload named = MakeUpload(session.G2(), out.Path("loaded/C PolySynth Layers.pch2"), 3, "Given");
  ASSERT_TRUE(session.Request(std::move(named.Message)).Acknowledged());
  EXPECT_EQ(control.Run("dump patchname 3"), "Given");
}

TEST(BankBackup, RestoreRefusesAPlaceThatHoldsSomethingElseUnlessForced) {
  container_test::TTempFolder out{"bank_refuse_"};
  TStartedSession started("");
  ASSERT_EQ(Backup(started.Session, out.Path("banks")).Status, 0);
  // The backup of patch 1:1 "Deep Bass" says "Bell Tree" with the data of 3:1.
  std::vector<TIndexEntry> index = ReadIndex(out.Path("banks"));
  ASSERT_EQ(index[0].Name, "Deep Bass");
  index[0].File = index[5].File;
  index[0].Checksum = index[5].Checksum;
  index[0].Name = "Bell Tree";
  index.resize(1);
  const std::string text = IndexText(index);
  g2::WriteFileAtomically(IndexPath(out.Path("banks")), Bytes(text.begin(), text.end()));
  const g2::TVirtualG2Control control(VIRTUAL_G2_LIBRARY);
  const std::string place = control.Run("dump bank 0 0 0 10");

  std::ostringstream dryOut, dryErr;
  EXPECT_EQ(RestoreBanks(started.Session, RestoreOf(out.Path("banks"), false, false, true), dryOut, dryErr), 0);
  EXPECT_EQ(dryOut.str(), "would refuse patches/03/001 Bell Tree.pch2 -> patch 1:1: the place holds \"Deep Bass\" "
                          "(--force replaces it)\n");
  std::ostringstream refusedOut, refusedErr;
  EXPECT_EQ(RestoreBanks(started.Session, RestoreOf(out.Path("banks")), refusedOut, refusedErr), 1);
  EXPECT_EQ(refusedErr.str(), "patches/03/001 Bell Tree.pch2 -> patch 1:1: the place holds \"Deep Bass\" (--force "
                              "replaces it)\n");
  EXPECT_EQ(control.Run("dump bank 0 0 0 10"), place);

  std::ostringstream forcedOut, forcedErr;
  EXPECT_EQ(RestoreBanks(started.Session, RestoreOf(out.Path("banks"), true, true), forcedOut, forcedErr), 0)
      << forcedErr.str();
  EXPECT_EQ(control.Run("dump bank 0 0 0 10"), control.Run("dump bank 0 2 0 10"));
  // The category is the patch's own (that of the data).
  EXPECT_EQ(control.Run("dump banks").substr(0, 19), "0 0 0 10 Bell Tree\n");
}

TEST(BankBackup, RestoreTakesOnlyTheKindAndBankAskedFor) {
  container_test::TTempFolder out{"bank_filter_"};
  {
    TStartedSession started("");  // the built-in banks: patches in banks 1 and 3, performances in bank 1
    ASSERT_EQ(Backup(started.Session, out.Path("banks")).Status, 0);
  }
  struct TCase {
    const char* Only;
    int Bank;
    const char* Listed;  // what the empty banks list afterwards
  };
  const TCase cases[] = {
      {"performances", 0, "1 0 0 0 Four Slots\n1 0 1 0 Live Set\n"},
      {"", 3, "0 2 0 10 Bell Tree\n"},
      {"patches", 3, "0 2 0 10 Bell Tree\n"},
      {"performances", 3, ""},
  };
  for (const TCase& c : cases) {
    TStartedSession empty(Banks().Path("empty"));
    TRestoreOptions options = RestoreOf(out.Path("banks"));
    options.Only = c.Only;
    options.Bank = c.Bank;
    std::ostringstream restoreOut, restoreErr;
    EXPECT_EQ(RestoreBanks(empty.Session, options, restoreOut, restoreErr), 0) << restoreErr.str();
    EXPECT_EQ(g2::TVirtualG2Control(VIRTUAL_G2_LIBRARY).Run("dump banks"), c.Listed) << c.Only << " " << c.Bank;
  }
}

// A backup's index is read back as written, and an index that is not one is refused
// with the reason, never read past its end.
TEST(BankBackup, AnIndexReadsBackAndABadOneIsRefusedWithTheReason) {
  container_test::TTempFolder folder{"bank_index_"};
  const auto readIndex = [&](const std::string& aText) {
    g2::WriteFileAtomically(IndexPath(folder.Path("")), Bytes(aText.begin(), aText.end()));
    return container_test::ErrorText([&] { ReadIndex(folder.Path("")); });
  };
  const std::vector<TIndexEntry> written = {
      {{g2::kPatchMode, 31, 127}, 15, "Caf\xE9 \"1\"\\", "patches/32/128 Caf\xC3\xA9 _1__.pch2", "0123456789abcdef"},
      {{g2::kPerformanceMode, 0, 0}, 0, "", "performances/01/001 _.prf2", "fedcba9876543210"}};
  ASSERT_EQ(readIndex(IndexText(written)), "(no error)");
  const std::vector<TIndexEntry> read = ReadIndex(folder.Path(""));
  ASSERT_EQ(read.size(), 2u);
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].Place, written[i].Place);
    EXPECT_EQ(read[i].Category, written[i].Category);
    EXPECT_EQ(read[i].Name, written[i].Name) << "the single-byte name, through UTF-8 and back";
    EXPECT_EQ(read[i].File, written[i].File);
    EXPECT_EQ(read[i].Checksum, written[i].Checksum);
  }
  const std::string entry =
      R"("kind": "patch", "bank": 1, "place": 1, "category": 0, "name": "A", "checksum": "0123456789abcdef")";
  struct TCase {
    std::string Text;
    std::string Error;
  };
  const TCase cases[] = {
      {"", "empty file"},
      {" ", "not valid JSON at byte 1: the text ends"},
      {"{\"entries\": [", "not valid JSON at byte 13: the text ends"},
      {"{\"entries\": {}}", "no \"entries\" array"},
      {"{\"entries\": []} x", "not valid JSON at byte 16: text after the value"},
      {"{\"entries\": [{" + entry + R"(, "file": "../outside.pch2"}]})",
       "entry 1: file \"../outside.pch2\" lies outside the backup"},
      {"{\"entries\": [{" + entry + R"(, "file": "/etc/passwd"}]})", "entry 1: file \"/etc/passwd\" lies outside the backup"},
      {R"({"entries": [{"kind": "patch", "bank": 33, "place": 1}]})", "entry 1: no \"bank\" of 1-32"},
      {R"({"entries": [{"kind": "drum", "bank": 1}]})", "entry 1: kind \"drum\" is neither"},
      {R"({"entries": [{"kind": "patch", "bank": 99999999999999999999}]})", "not valid JSON at byte 57: a number too large"},
      {R"({"entries": [{"kind": "pa\u00)", "not valid JSON at byte 27: a short \\u escape"},
      {std::string(100, '['), "not valid JSON at byte 65: nested too deeply"},
      {"{\"entries\": [\"\x01\"]}", "not valid JSON at byte 15: a control character in a string"},
      {"{\"entries\": [\"Caf\xE9\"]}", "not valid JSON at byte 17: bytes that are not UTF-8"},
      {R"({"entries": ["\uD800"]})", "not valid JSON at byte 20: a surrogate without its pair"},
      {R"({"entries": [{"kind": "patch", "bank": 1, "place": 1, "category": 0, "name": "A", "file": "a.pch2",)"
       R"( "checksum": "0"}]})",
       "entry 1: checksum \"0\" is not 16 hexadecimal digits"},
  };
  for (const TCase& c : cases) EXPECT_EQ(readIndex(c.Text), c.Error) << c.Text;
}

// The names of the G2 from file names and from the user, one rule for every subcommand.
TEST(BankBackup, NamesFromFilesAreMappedAndCutWithAWarningNamesFromTheUserRefused) {
  struct TCase {
    const char* Text;
    bool FileName;
    const char* Name;
    bool Warned;
  };
  const TCase cases[] = {
      {"A Deep Bass", true, "Deep Bass", false},
      {"003 Bell Tree", true, "Bell Tree", false},
      {"E Not A Slot", true, "E Not A Slot", false},
      {"12 Two Digits", true, "12 Two Digits", false},
      {"A Deep Bass", false, "A Deep Bass", false},  // from an index: as it is
      {"Caf\xC3\xA9 na\xC3\xAFve", true, "Cafe naive", false},
      {"x y_\xE5\x90\x8D\xE5\x89\x8D\xC3\xBC very long name indeed", true, "x y___u very lon", true},
      {"tab\there\r", true, "tab_here_", false},
  };
  for (const TCase& c : cases) {
    std::string warning;
    EXPECT_EQ(NameFromFile(c.Text, c.FileName, warning), c.Name) << c.Text;
    EXPECT_EQ(!warning.empty(), c.Warned) << c.Text << ": " << warning;
  }
  std::string warning;
  NameFromFile("x y_\xC3\xBC very long name indeed", true, warning);
  EXPECT_EQ(warning, "the name \"x y_\xC3\xBC very long name indeed\" is cut to the G2's 16 characters: \"x y_u very long \"");
  std::string name, error;
  EXPECT_TRUE(NameFromUser("\xC3\x85ngstr\xC3\xB6m 16 chrs", name, error));
  EXPECT_EQ(name, "Angstrom 16 chrs");
  EXPECT_FALSE(NameFromUser("seventeen chars!!", name, error));
  EXPECT_EQ(error, "the name \"seventeen chars!!\" has 17 characters; the G2 keeps at most 16");
}

}  // namespace
