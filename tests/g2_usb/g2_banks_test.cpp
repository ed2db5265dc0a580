// The librarian on a session with the virtual G2's built-in content: single entries
// retrieved and stored, a stored entry read with the loaded work put back (and that
// checked), the bank list read again in several answers, and the failures: an empty
// place, a G2 that vanishes before the work is put back.

#include <gtest/gtest.h>

#include <vector>

#include "g2.h"
#include "g2_banks.h"
#include "g2_session.h"
#include "g2_usb_performance.h"
#include "g2_usb_slot.h"
#include "scoped_env.h"
#include "virtual_g2_control.h"

namespace {

class G2Banks : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(session.Start(), g2::TG2Session::TStart::stStarted) << session.Why(); }
  std::string Device(const std::string& aCommand) const { return control.Run(aCommand); }
  // What the G2 holds loaded, with ten variations (what it holds after an upload).
  std::string Loaded() const {
    return Device("dump performance 10") + "/" + Device("dump perfname") + "/" + Device("dump patchname 0") + "/" +
           Device("dump patchname 1");
  }
  // The entry the librarian lists at (mode, bank, place), as "name category".
  std::string Listed(const g2::TG2Librarian& aLibrarian, uint8_t aMode, uint8_t aBank, uint8_t aPlace) const {
    const g2::TBankItem* item = aLibrarian.Find({aMode, aBank, aPlace});
    return item == nullptr ? "(none)" : item->PatchName + " " + std::to_string(item->Category);
  }

  g2::TScopedEnv banks{"G2_VIRTUAL_BANKS", ""};
  g2::TScopedEnv faults{"G2_VIRTUAL_FAULTS", ""};
  g2::TG2Session session{VIRTUAL_G2_LIBRARY, [](const std::string&, bool) {}};
  const g2::TVirtualG2Control control{VIRTUAL_G2_LIBRARY};
};

TEST_F(G2Banks, TheStartUpsListIsTheLibrariansInPlaceOrder) {
  const g2::TG2Librarian librarian(session);
  std::string listed;
  for (const g2::TBankItem& item : librarian.Entries())
    listed += std::to_string(item.Mode) + " " + std::to_string(item.Bank) + " " + std::to_string(item.Patch) + " " +
              std::to_string(item.Category) + " " + item.PatchName + "\n";
  EXPECT_EQ(listed, Device("dump banks"));
  EXPECT_EQ(Listed(librarian, 0, 0, 4), "(none)");
}

TEST_F(G2Banks, ARetrievedPatchIsInTheSlotAndTheModel) {
  g2::TG2Librarian librarian(session);
  // "Bell Tree" is stored with the patch that slot B holds.
  ASSERT_TRUE(librarian.Retrieve({g2::kPatchMode, 2, 0}, 0)) << librarian.Why();
  EXPECT_EQ(Device("dump patch 0 10"), Device("dump bank 0 2 0 10"));
  EXPECT_EQ(Device("dump patchname 0"), "Bell Tree");
  EXPECT_EQ(session.G2().GetSlot(0).PatchName(), "Bell Tree");
  const auto file = [&](uint8_t aSlot) {
    return g2::SaveContainer(*session.G2().GetSlot(aSlot).Patch(), g2::TContainerKind::PatchFile);
  };
  EXPECT_TRUE(g2::TG2Librarian::SameContent(file(0), file(1))) << "the model holds what the G2 holds";
  EXPECT_FALSE(g2::TG2Librarian::SameContent(file(0), file(2)));
  // A performance replaces all four slots.
  ASSERT_TRUE(librarian.Retrieve({g2::kPerformanceMode, 0, 1}, 0)) << librarian.Why();
  EXPECT_EQ(Device("dump perfname"), "Live Set");
  EXPECT_EQ(session.G2().GetPerformance().PerformanceName(), "Live Set");
  EXPECT_EQ(session.G2().GetSlot(0).PatchName(), "Deep Bass");
}

TEST_F(G2Banks, AStoredSlotIsListedAndHoldsThePatch) {
  g2::TG2Librarian librarian(session);
  ASSERT_TRUE(librarian.Store(2, {g2::kPatchMode, 31, 127})) << librarian.Why();
  EXPECT_EQ(Device("dump bank 0 31 127 10"), Device("dump patch 2 10"));
  EXPECT_EQ(Listed(librarian, 0, 31, 127), "PolySynth Layers 12");
  ASSERT_TRUE(librarian.Store(g2::kPerformanceSlot, {g2::kPerformanceMode, 0, 9})) << librarian.Why();
  EXPECT_EQ(Device("dump bank 1 0 9 10"), Device("dump performance 10"));
  // The list read again from the G2 says the same, also in answers of 2 entries.
  ASSERT_EQ(Device("listentries 2"), "ok");
  ASSERT_TRUE(librarian.RefreshBankList()) << librarian.Why();
  EXPECT_EQ(Listed(librarian, 0, 31, 127), "PolySynth Layers 12");
  EXPECT_EQ(Listed(librarian, 1, 0, 9), "Four Slots 0");
  EXPECT_EQ(librarian.Entries().size(), 10u);
  EXPECT_EQ(session.G2().BankList().Count(), 10) << "the model's list is the librarian's";
  EXPECT_THROW(librarian.Store(0, {g2::kPerformanceMode, 0, 0}), g2::EG2Error);
}

TEST_F(G2Banks, AnEntryReadKeepingTheWorkLeavesTheG2AsItWas) {
  g2::TG2Librarian librarian(session);
  const std::string before = Loaded();
  for (const g2::TBankPlace place : {g2::TBankPlace{g2::kPatchMode, 0, 5}, g2::TBankPlace{g2::kPerformanceMode, 0, 1}}) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(librarian.ReadEntryKeepingWork(place, file)) << librarian.Why();
    const g2::TLoadedData loaded = g2::LoadContainer(file);
    EXPECT_EQ(loaded.IsPerformance(), place.IsPerformance());
    std::vector<uint8_t> stored = control.Bytes("dump bank " + std::to_string(place.Mode) + " 0 " +
                                                std::to_string(place.Place));
    EXPECT_FALSE(stored.empty());
    EXPECT_FALSE(librarian.LoadedWorkChanged());
    EXPECT_EQ(Loaded(), before) << "put back after " << static_cast<int>(place.Mode);
  }
  // Slot A's patch carries a global knob, which its upload drops: both put back the
  // whole performance (its upload and eleven reads), after the patch's three requests
  // and the performance's twelve.
  EXPECT_EQ(librarian.RequestsSent(), (3 + 12) + (12 + 12));
}

TEST_F(G2Banks, AnEmptyPlaceIsRefusedAndTheWorkStays) {
  g2::TG2Librarian librarian(session);
  const std::string before = Loaded();
  std::vector<uint8_t> file;
  EXPECT_FALSE(librarian.ReadEntryKeepingWork({g2::kPatchMode, 0, 4}, file));
  EXPECT_EQ(librarian.Why(), "Retrieving patch 1:5 into slot A: the G2 refused it (error 05)");
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(Loaded(), before);
}

TEST_F(G2Banks, AVanishedG2IsSaidWhenTheWorkCannotBePutBack) {
  g2::TG2Librarian librarian(session);
  librarian.RememberLoadedWork();
  std::vector<uint8_t> file;
  ASSERT_TRUE(librarian.ReadEntry({g2::kPatchMode, 0, 1}, file)) << librarian.Why();
  EXPECT_TRUE(librarian.LoadedWorkChanged());
  ASSERT_EQ(Device("vanish"), "ok");
  EXPECT_FALSE(librarian.PutBackLoadedWork());
  EXPECT_EQ(librarian.Why().rfind("The loaded work was not put back: Uploading the ", 0), 0u)
      << librarian.Why();
  EXPECT_TRUE(librarian.LoadedWorkChanged());
  // Once the connection is down, the transport would take a command as done at once
  // (applied to its model only): nothing is sent, and it is said.
  ASSERT_TRUE(session.WaitUntilIdle(std::chrono::seconds(10)));
  ASSERT_FALSE(session.G2().USBActive());
  const int sent = librarian.RequestsSent();
  EXPECT_FALSE(librarian.PutBackLoadedWork());
  EXPECT_EQ(librarian.Why(), "The loaded work was not put back: Uploading the performance: the connection to the G2 ended.");
  EXPECT_EQ(librarian.RequestsSent(), sent);
  EXPECT_TRUE(librarian.LoadedWorkChanged());
}

}  // namespace
