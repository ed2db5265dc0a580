// g2ctl's connection to the virtual G2 in one process: a patch and a performance
// uploaded, read back from the G2 and written as files, give the files back.

#include <gtest/gtest.h>

#include "container_files.h"
#include "g2_session.h"
#include "g2_transfer.h"
#include "hex_dump.h"
#include "virtual_g2_control.h"

namespace {

using container_test::Bytes;

Bytes AfterHeader(const Bytes& file) { return Bytes(std::find(file.begin(), file.end(), 0), file.end()); }

class G2Session : public ::testing::Test {
protected:
  void SetUp() override {
    folder.Put("Uploaded.pch2", samples.PatchFile);
    folder.Put("Uploaded Set.prf2", samples.PerformanceFile);
    ASSERT_EQ(session.Start(), g2::TG2Session::TStart::stStarted) << session.Why();
  }

  // Uploads the file and waits for the G2's acknowledgement; whether it was a performance.
  bool Upload(const std::string& name, uint8_t slot) {
    TUpload upload = MakeUpload(session.G2(), folder.Path(name), slot);
    const g2::TRequestOutcome outcome = session.Request(std::move(upload.Message));
    EXPECT_TRUE(outcome.Acknowledged()) << name << ": " << outcome.Reason << " " << outcome.ErrorNo;
    return upload.IsPerformance;
  }
  // Reads the performance from the G2 again and writes the backup into the subfolder.
  void Download(const std::string& subfolder) {
    ASSERT_TRUE(session.ReadPerformance()) << session.Why();
    const bool written = WriteBackup(
        session.G2(), folder.Path(subfolder), [](const std::string&) {},
        [](const std::string& path, const std::string& error) { ADD_FAILURE() << path << ": " << error; });
    ASSERT_TRUE(written);
  }
  std::string DeviceHex(const std::string& command) {
    return g2::TVirtualG2Control(VIRTUAL_G2_LIBRARY).Run("dump " + command);
  }

  const container_test::TSampleFiles samples;
  container_test::TTempFolder folder{"g2_session_"};
  g2::TG2Session session{VIRTUAL_G2_LIBRARY, [](const std::string&, bool) {}};
};

TEST_F(G2Session, AnUploadedPatchComesBackFromTheG2) {
  const std::string before = DeviceHex("patch 2");
  EXPECT_FALSE(Upload("Uploaded.pch2", 2));
  EXPECT_NE(DeviceHex("patch 2"), before) << "the G2 holds the upload";
  EXPECT_EQ(DeviceHex("patchname 2"), "Uploaded");
  Download("back");
  EXPECT_EQ(AfterHeader(folder.Content("back/C Uploaded.pch2")), AfterHeader(samples.PatchFile));
}

TEST_F(G2Session, AnUploadedPerformanceComesBackFromTheG2) {
  EXPECT_TRUE(Upload("Uploaded Set.prf2", 0));
  EXPECT_EQ(DeviceHex("perfname"), "Uploaded Set");
  Download("back");
  EXPECT_EQ(AfterHeader(folder.Content("back/Uploaded Set.prf2")), AfterHeader(samples.PerformanceFile));
}

// The progress callback is told of each start-up request as it ends, and the server
// text of a session is read as HOST:PORT or refused.
TEST(G2SessionStart, ProgressCountsEveryRequestOfTheStartUp) {
  g2::TG2Session session{VIRTUAL_G2_LIBRARY, nullptr};
  std::vector<int> progress;
  ASSERT_EQ(session.Start({}, [&](int done) { progress.push_back(done); }), g2::TG2Session::TStart::stStarted)
      << session.Why();
  ASSERT_FALSE(progress.empty());
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], static_cast<int>(i) + 1);
  const std::string stats = g2::TVirtualG2Control(VIRTUAL_G2_LIBRARY).Run("stats");
  EXPECT_NE(stats.find("requests " + std::to_string(progress.back()) + "\n"), std::string::npos) << stats;
  EXPECT_EQ(session.G2().StartUpRequestsDone(), progress.back());
  EXPECT_FALSE(session.G2().StartUpRunning());
}

TEST(G2SessionStart, ServerTexts) {
  struct TCase {
    const char* Text;
    bool Read;
    const char* Host;
    int Port;
  };
  for (const TCase& c : {TCase{"localhost:2501", true, "localhost", 2501}, TCase{"[::1]:1", true, "::1", 1},
                         TCase{"[fe80::1%eth0]:2501", true, "fe80::1%eth0", 2501}, TCase{"::1:2501", true, "::1", 2501},
                         TCase{"h:65535", true, "h", 65535}, TCase{"h:65536", false, "", 0},
                         TCase{"h:0", false, "", 0}, TCase{":2501", false, "", 0}, TCase{"h:", false, "", 0},
                         TCase{"h:25x1", false, "", 0}, TCase{"2501", false, "", 0}, TCase{"[]:1", false, "", 0},
                         TCase{"[::1:1", false, "", 0}, TCase{"::1]:1", false, "", 0}, TCase{"[::1]x:1", false, "", 0},
                         TCase{"a[b]:1", false, "", 0}}) {
    g2::TG2SessionServer server;
    EXPECT_EQ(g2::TG2SessionServer::Parse(c.Text, server), c.Read) << c.Text;
    EXPECT_EQ(server.Host, c.Host) << c.Text;
    EXPECT_EQ(server.Port, c.Port) << c.Text;
    // What is read is written back in the form that reads the same.
    g2::TG2SessionServer again;
    if (c.Read) {
      EXPECT_TRUE(g2::TG2SessionServer::Parse(server.Text(), again)) << server.Text();
      EXPECT_EQ(again.Host, server.Host);
      EXPECT_EQ(again.Port, server.Port);
    }
  }
  EXPECT_EQ((g2::TG2SessionServer{"::1", 2501}.Text()), "[::1]:2501");
  EXPECT_EQ((g2::TG2SessionServer{"127.0.0.1", 1}.Text()), "127.0.0.1:1");
}

}  // namespace
