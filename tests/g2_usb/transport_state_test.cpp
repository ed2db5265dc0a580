// The transport's parts on their own, without a device: the send queue and the wait for
// an answer, the client role's one request at a time, the start-up's bank-list phase,
// the sharing host's generations and the server's look-ups of a connection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_role.h"
#include "g2_server.h"
#include "request_tracker.h"
#include "sharing_host.h"
#include "start_up.h"
#include "tcp_socket.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A patch query of slot 1 (answered by the patch: retried once when unanswered) and a
// module colour change of slot 1 (a command that changes the G2: never retried).
const Bytes kQuery = {0x01, 0x29, 0x03, 0x3C};
const Bytes kCommand = {0x01, 0x29, 0x03, 0x31, 0x01, 0x02, 0x03};

// Holds the bare command bytes; the length field and CRC are added by whoever frames it later.
std::unique_ptr<TG2SendMessage> Message(const Bytes& aBytes) {
  auto message = std::make_unique<TG2SendMessage>();
  for (uint8_t b : aBytes) message->WriteMessage(b);
  return message;
}

// Builds a queue entry as a sender would. The sender's ID is the connection times 100, so that a
// test can tell the two apart: connection 3 gives sender 300.
TRequestTracker::TEntry Entry(TRequestTracker& aTracker, const Bytes& aBytes, int aConnection = 0) {
  auto entry = std::make_unique<TClientSendMessage>();
  entry->FMessage = Message(aBytes);
  // Derived from the message, so FMessage has to be set first. It decides later which answers fit
  // this request.
  entry->Match = TRequestMatch::For(*entry->FMessage);
  entry->FClientContext = aConnection;
  entry->FMessageSender = TClient{aConnection * 100, ctEditor};
  entry->Serial = aTracker.NewSerial();
  return entry;
}

// Passes raw answer bytes through a response message, so that they are classified from the same
// type that the reader fills.
TAnswerKind Kind(const Bytes& aBytes) {
  TG2ResponseMessage message;
  message.Write(aBytes.data(), aBytes.size());
  return TAnswerKind::Of(message);
}

// The patch of slot 1 (extended: R first) and an R_OK of slot 1.
const Bytes kPatchAnswer = {0x01, 0x09, 0x03, 0x21, 0x00, 0, 0};
const Bytes kOkAnswer = {0x01, 0x09, 0x00, 0x7F, 0, 0};

// TakeAll empties the tracker, so this fits only at the end of a test. The serials come in the
// order in which the requests would have gone out.
std::vector<uint64_t> Serials(TRequestTracker& aTracker) {
  std::vector<uint64_t> serials;
  for (const TRequestTracker::TEntry& entry : aTracker.TakeAll()) serials.push_back(entry->Serial);
  return serials;
}

TEST(RequestTracker, TheHeadIsFramedOnceAndItsFrameIsSharedNotCopied) {
  TRequestTracker tracker(8);
  ASSERT_TRUE(tracker.EnqueueFair(Entry(tracker, kQuery)));
  const TRequestTracker::THeadFrame first = tracker.FrameHead();
  const TRequestTracker::THeadFrame again = tracker.FrameHead();
  ASSERT_TRUE(first.Frame);
  // Compares addresses, not contents: framing the head a second time must hand out the same
  // buffer.
  EXPECT_EQ(first.Frame.get(), again.Frame.get());
  // The frame is the message as PrepareForSend frames it: length field and CRC.
  std::unique_ptr<TG2SendMessage> expected = Message(kQuery);
  // The four bytes of kQuery become eight: two of length in front and two of CRC behind.
  expected->PrepareForSend();
  EXPECT_EQ(*first.Frame, expected->Bytes());
  // The last frame written is the same buffer.
  tracker.SetLastFrame(first.Frame);
  EXPECT_EQ(tracker.LastFrame().get(), first.Frame.get());
  // A retry writes the same buffer again.
  EXPECT_EQ(tracker.RetryFrame(first.Serial).get(), first.Frame.get());
}

TEST(RequestTracker, AQueryIsWrittenAgainOnceACommandNever) {
  struct Case {
    const char* Label;
    Bytes Request;
    int Retries;
  };
  for (const Case& c : {Case{"query", kQuery, 1}, Case{"command", kCommand, 0}}) {
    SCOPED_TRACE(c.Label);
    TRequestTracker tracker(8);
    TRequestTracker::TEntry entry = Entry(tracker, c.Request);
    // Kept now, because the entry is moved into the tracker on the next line.
    const uint64_t serial = entry->Serial;
    ASSERT_TRUE(tracker.EnqueueFair(std::move(entry)));
    EXPECT_FALSE(tracker.RetryFrame(serial)) << "not before it was written once";
    ASSERT_EQ(tracker.FrameHead().Serial, serial);
    // The limit of 5 only keeps the loop finite if the tracker never refuses. A query gives one
    // frame and then none, so retries is 1; a command gives none at once, so it is 0.
    int retries = 0;
    while (tracker.RetryFrame(serial) && retries < 5) ++retries;
    EXPECT_EQ(retries, c.Retries);
    EXPECT_FALSE(tracker.RetryFrame(serial + 1)) << "not for another serial";
  }
}

TEST(RequestTracker, OnlyTheRequestOnTheLineTakesAnAnswer) {
  TRequestTracker tracker(8);
  ASSERT_TRUE(tracker.EnqueueFair(Entry(tracker, kQuery, 3)));
  // Framing makes the request the head on the line, but until BeginWait nothing is expected, so
  // even the right answer does not fit.
  const uint64_t serial = tracker.FrameHead().Serial;
  EXPECT_FALSE(tracker.AnswerFor(Kind(kPatchAnswer)).Fits) << "not written yet";

  // 0x09 is the command byte that both sample answers carry. The OK below is therefore turned down
  // for its kind, not for its slot.
  tracker.BeginWait(serial, 0x09, 1000ms);
  // AnswerFor only asks: the entry stays in the queue, so the same question can be put again and
  // TakeHead can still remove it.
  const TRequestTracker::THeadAnswer patch = tracker.AnswerFor(Kind(kPatchAnswer));
  EXPECT_TRUE(patch.Fits);
  EXPECT_FALSE(patch.Settles);
  EXPECT_EQ(patch.Serial, serial);
  EXPECT_EQ(patch.Connection, 3);
  EXPECT_EQ(patch.Sender.ID, 300);
  EXPECT_FALSE(tracker.AnswerFor(Kind(kOkAnswer)).Fits) << "an OK does not answer a patch query";
  const TAnswerKind ok = Kind(kOkAnswer);
  // The serial is right but the answer does not fit, so the head stays where it is.
  EXPECT_FALSE(tracker.TakeHead(serial, &ok));

  tracker.ClearWait();
  EXPECT_EQ(tracker.AnswerFor(Kind(kPatchAnswer)).Serial, 0u);
  EXPECT_FALSE(tracker.AnswerFor(Kind(kPatchAnswer)).Fits);
  EXPECT_FALSE(tracker.TakeHead(serial + 1));
  // Without an answer to check, the serial alone decides, and the head can be taken even though
  // the wait is cleared.
  EXPECT_TRUE(tracker.TakeHead(serial));
  EXPECT_EQ(tracker.Count(), 0u);
}

TEST(RequestTracker, AConnectionThatWentLosesItsQueriesNotItsCommandsNorTheHeadOnTheLine) {
  TRequestTracker tracker(8);
  TRequestTracker::TEntry head = Entry(tracker, kQuery, 5);
  const uint64_t headSerial = head->Serial;
  ASSERT_TRUE(tracker.EnqueueFair(std::move(head)));
  // Framing is what protects this entry: it is a query of connection 5 like the next one, but
  // DropQueriesOf leaves the head on the line alone.
  tracker.FrameHead();  // on the line
  TRequestTracker::TEntry query = Entry(tracker, kQuery, 5);
  TRequestTracker::TEntry command = Entry(tracker, kCommand, 5);
  TRequestTracker::TEntry other = Entry(tracker, kQuery, 6);
  const uint64_t commandSerial = command->Serial, otherSerial = other->Serial;
  ASSERT_TRUE(tracker.EnqueueFair(std::move(query)));
  ASSERT_TRUE(tracker.EnqueueFair(std::move(command)));
  ASSERT_TRUE(tracker.EnqueueFair(std::move(other)));
  tracker.DropQueriesOf(5);
  // The command was queued before connection 6's query but comes after it, because connection 5
  // already had earlier requests and connections take turns. Only the second query of connection 5
  // is gone.
  EXPECT_EQ(Serials(tracker), (std::vector<uint64_t>{headSerial, otherSerial, commandSerial}));
}

TEST(RequestTracker, ConnectionsTakeTurnsAndAFullQueueRefuses) {
  TRequestTracker tracker(6);
  // Connection 1 queues three, then connection 2 and this program (0) one each.
  std::vector<uint64_t> a, b, own;
  // The queue grows from a0 a1 a2 to a0 b0 a1 a2 and then to a0 b0 own0 a1 a2: each newcomer goes
  // in after the first request of the others, not at the end.
  for (int i = 0; i < 3; ++i) {
    TRequestTracker::TEntry entry = Entry(tracker, kQuery, 1);
    a.push_back(entry->Serial);
    ASSERT_TRUE(tracker.EnqueueFair(std::move(entry)));
  }
  TRequestTracker::TEntry second = Entry(tracker, kQuery, 2);
  b.push_back(second->Serial);
  ASSERT_TRUE(tracker.EnqueueFair(std::move(second)));
  TRequestTracker::TEntry local = Entry(tracker, kQuery, 0);
  own.push_back(local->Serial);
  ASSERT_TRUE(tracker.EnqueueFair(std::move(local)));
  // Add takes no turns. This second request of connection 0 goes behind a2, whereas a fair place
  // would have been before it. It also fills the sixth and last place.
  ASSERT_TRUE(tracker.Add(Entry(tracker, kQuery, 0)));
  EXPECT_FALSE(tracker.EnqueueFair(Entry(tracker, kQuery, 3))) << "the seventh";
  EXPECT_FALSE(tracker.Add(Entry(tracker, kQuery, 3)));
  const std::vector<uint64_t> order = Serials(tracker);
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ((std::vector<uint64_t>(order.begin(), order.begin() + 5)),
            (std::vector<uint64_t>{a[0], b[0], own[0], a[1], a[2]}));
}

TEST(RequestTracker, AnUnansweredRequestIsToldOnceWhenItsTimeIsUp) {
  TRequestTracker tracker(8);
  ASSERT_TRUE(tracker.EnqueueFair(Entry(tracker, kQuery)));
  const uint64_t serial = tracker.FrameHead().Serial;
  tracker.BeginWait(serial, 0x09, 1ms);
  uint64_t timedOut = 0;
  // Each wait ends at the deadline at the latest; the bound only guards the test.
  for (int i = 0; i < 1000 && timedOut == 0; ++i) timedOut = tracker.WaitForAnswer({}, 1ms);
  ASSERT_EQ(timedOut, serial);
  EXPECT_TRUE(tracker.ClaimFailure(serial, 10s));
  EXPECT_FALSE(tracker.ClaimFailure(serial + 1, 10s));
  // Told once: a wait after it extends the deadline instead of telling it again.
  std::thread waker([&tracker] { tracker.Wake(); });
  EXPECT_EQ(tracker.WaitForAnswer({}, 10s), 0u);
  // The thread uses the tracker by reference and must be joined before either of them is
  // destroyed.
  waker.join();
  tracker.ClearWait();
  EXPECT_EQ(tracker.WaitingFor(), 0);
  EXPECT_EQ(tracker.WaitForAnswer({}, 1ms), 0u) << "nothing on the line";
}

TEST(ClientRole, OneRequestGoesToTheServerAtATimeAndOnlyItsAnswerEndsIt) {
  TRequestTracker queue(8);
  TClientRole client;
  ASSERT_TRUE(queue.Add(Entry(queue, kQuery)));
  ASSERT_TRUE(queue.Add(Entry(queue, kCommand)));
  const TRequestTracker::TFrame sent = client.BeginNext(queue, 10s);
  ASSERT_TRUE(sent);
  // The command with its length field (its size, no CRC).
  Bytes expected = {0x00, static_cast<uint8_t>(kQuery.size() + 2)};
  expected.insert(expected.end(), kQuery.begin(), kQuery.end());
  EXPECT_EQ(*sent, expected);
  const uint64_t first = client.Waited();
  EXPECT_NE(first, 0u);
  EXPECT_FALSE(client.BeginNext(queue, 10s)) << "the first is still waited for";

  const TAnswerKind ok = Kind(kOkAnswer);
  EXPECT_FALSE(client.TakeWaited(queue, first, &ok)) << "an OK does not answer a patch query";
  // A null answer skips the check of its kind, so only the wrong serial can make this fail.
  EXPECT_FALSE(client.TakeWaited(queue, first + 1, nullptr)) << "not the one waited for";
  EXPECT_EQ(client.Waited(), first);
  const TAnswerKind patch = Kind(kPatchAnswer);
  // Taking the request also removes it from the queue; otherwise BeginNext below would send the
  // query again instead of the command.
  EXPECT_TRUE(client.TakeWaited(queue, first, &patch));
  EXPECT_EQ(client.Waited(), 0u);
  ASSERT_TRUE(client.BeginNext(queue, 10s));
  // Serials follow one another in the order in which the entries were built, so the command's is
  // one above the query's.
  EXPECT_EQ(client.Waited(), first + 1);
}

TEST(ClientRole, ARequestWhoseTimeIsUpIsClaimedOnce) {
  TRequestTracker queue(8);
  TClientRole client;
  EXPECT_EQ(client.ClaimTimeout(), 0u) << "nothing waited for";
  ASSERT_TRUE(queue.Add(Entry(queue, kQuery)));
  // With no time allowed the request is overdue at once, and the test needs no sleep.
  ASSERT_TRUE(client.BeginNext(queue, 0ms));
  EXPECT_EQ(client.ClaimTimeout(), client.Waited());
  // The wait has not been reset yet, but the time-out has been claimed, so it is not told a second
  // time.
  EXPECT_EQ(client.ClaimTimeout(), 0u);
  client.ResetWait();
  EXPECT_EQ(client.Waited(), 0u);
}

TEST(ClientRole, EachStartTakesANewIdThatIsNeverZero) {
  TClientRole client;
  EXPECT_EQ(client.ID().ID, 0);
  client.NewID(ctVST);
  const int first = client.ID().ID;
  EXPECT_GT(first, 0);
  EXPECT_EQ(client.ID().ClientType, ctVST);
  // A new ID may come out equal to the one before. The test therefore allows three draws and fails
  // only when all of them repeat the first.
  for (int i = 0; i < 3 && client.ID().ID == first; ++i) client.NewID(ctEditor);
  EXPECT_NE(client.ID().ID, first);
}

// One run of the bank-list phase: the answers fed to it in turn, and the step and reason it must
// end with.
struct ListCase {
  const char* Label;
  // The list answers before, as NextBankListCmd holds them (the first query goes first).
  std::vector<TNextBankListCmd> Answers;
  // Applies to the last entry of Answers only; the queries before it count as successful.
  bool LastFailed;
  TStartUp::TListStep Expected;
  // Stays empty for a step that is no failure.
  const char* Why;
};

class BankListPhase : public ::testing::TestWithParam<ListCase> {};

TEST_P(BankListPhase, DecidesTheNextQueryOrTheEnd) {
  const ListCase& c = GetParam();
  TStartUp startUp;
  startUp.Begin([](TObject*) {});
  std::string why;
  // The first step has no answer to judge yet, so it always asks for a query.
  ASSERT_EQ(startUp.NextListStep(TNextBankListCmd{}, false, why), TStartUp::TListStep::lsQuery);
  TStartUp::TListStep step = TStartUp::TListStep::lsQuery;
  // Stops at the first step that is not a query, so a phase that ends early is checked by that
  // end. In EndsAfterTheLastMode the first answer gives lsQuery and the second, with mode 2, gives
  // lsDone.
  for (size_t i = 0; i < c.Answers.size() && step == TStartUp::TListStep::lsQuery; ++i) {
    // Cleared for each step, so that the text checked at the end belongs to the last one.
    why.clear();
    step = startUp.NextListStep(c.Answers[i], c.LastFailed && i + 1 == c.Answers.size(), why);
  }
  EXPECT_EQ(step, c.Expected);
  EXPECT_EQ(why, c.Why);
}

// Each answer names a later place than the one before: index 7 gives bank 0, patch 113, index 8
// gives bank 1, patch 1, and index 9 gives bank 1, patch 17. A long list therefore fails for its
// number of queries and not for standing still.
std::vector<TNextBankListCmd> Progressing(int aCount) {
  std::vector<TNextBankListCmd> answers;
  for (int i = 0; i < aCount; ++i) {
    TNextBankListCmd next;
    next.Bank = static_cast<uint8_t>(i / 8);
    next.Patch = static_cast<uint8_t>((i % 8) * 16 + 1);
    answers.push_back(next);
  }
  return answers;
}

// Cmd is left at 0 except in the case where the G2 has listed everything: there a 2 ends the phase
// although the mode is still 1.
TNextBankListCmd Next(uint8_t aMode, uint8_t aBank, uint8_t aPatch, uint8_t aCmd = 0) {
  TNextBankListCmd next;
  next.Mode = aMode;
  next.Bank = aBank;
  next.Patch = aPatch;
  next.Cmd = aCmd;
  return next;
}

// In AListThatDoesNotGoOn the first answer is accepted, and only its exact repetition ends the
// phase. The labels become test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BankListPhase,
    ::testing::Values(
        ListCase{"GoesOn", {Next(0, 0, 40)}, false, TStartUp::TListStep::lsQuery, ""},
        ListCase{"EndsAfterTheLastMode", {Next(0, 3, 0), Next(2, 0, 0)}, false, TStartUp::TListStep::lsDone, ""},
        ListCase{"EndsWhenTheG2ListedEverything", {Next(1, 4, 0, 2)}, false, TStartUp::TListStep::lsDone, ""},
        ListCase{"AFailedQueryEndsIt", {Next(0, 1, 0)}, true, TStartUp::TListStep::lsIncomplete,
                 "the list query failed"},
        ListCase{"AListThatDoesNotGoOn", {Next(0, 1, 5), Next(0, 1, 5)}, false, TStartUp::TListStep::lsIncomplete,
                 "the list does not go on"},
        ListCase{"TooManyQueries", Progressing(64), false, TStartUp::TListStep::lsIncomplete,
                 "too many list queries"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.Label); });

TEST(SharingHost, ALaterServerNeverPassesForAnEarlierOne) {
  TSharingHost host;
  EXPECT_EQ(host.Generation(), 0u);
  std::vector<uint64_t> generations;
  // Reserved but never attached: the number is used up all the same, and the servers below must
  // get higher ones.
  const uint64_t unused = host.ReserveGeneration();  // a server that did not start
  for (int i = 0; i < 3; ++i) {
    const uint64_t next = host.ReserveGeneration();
    EXPECT_GT(next, generations.empty() ? unused : generations.back());
    auto server = std::make_unique<TG2Server>(TG2Server::THandlers{});
    // The host takes the server over together with its generation. Generation() reports that
    // number until Detach, and 0 stands for no server.
    host.Attach(std::move(server), next);
    EXPECT_EQ(host.Generation(), next);
    generations.push_back(next);
    host.Detach();
    EXPECT_EQ(host.Generation(), 0u) << "posts for it do not run any more";
  }
  // A new server may well come at the address of the one before (each is made after the
  // one before went); its generation differs from every one before it, above.
}

TEST(SharingHost, ARequestOfAConnectionCountsTowardsItsCloseOnlyInARow) {
  TSharingHost host;
  // Starts at 1, so it counts one time-out fewer than the limit and must not ask for the close
  // yet.
  for (int i = 1; i < TSharingHost::kMaxClientTimeouts; ++i) EXPECT_FALSE(host.CountAnswer(7, true));
  EXPECT_FALSE(host.CountAnswer(7, false)) << "an answer starts the count again";
  // Again one short of the limit. Had the answer above not cleared the count, this loop would
  // already have reached it.
  for (int i = 1; i < TSharingHost::kMaxClientTimeouts; ++i) EXPECT_FALSE(host.CountAnswer(7, true));
  EXPECT_FALSE(host.CountAnswer(8, true)) << "another connection counts apart";
  // The time-out of connection 8 in between neither cleared nor raised this count, so this is the
  // one that reaches the limit.
  EXPECT_TRUE(host.CountAnswer(7, true));
  EXPECT_FALSE(host.CountAnswer(0, true)) << "this program's requests never close anything";
}

TEST(SharingServer, AConnectionIsLookedUpAndClosedByACopyAndIsGoneAfterItsClose) {
  // Atomic because the handler sets it from the server's side while this thread polls it.
  std::atomic<int> connected{0};
  TG2Server::THandlers handlers;
  handlers.OnConnect = [&connected](int aConnectionID) { connected = aConnectionID; };
  TG2Server server(std::move(handlers));
  // Port 0 lets the system pick a free port, which Port() then tells; a fixed number could already
  // be in use.
  server.Start("127.0.0.1", 0);
  // Has to stay in scope to the end of the test: destroying the socket would end the connection
  // that the checks below look up.
  TTcpSocket peer = TTcpSocket::Connect("127.0.0.1", server.Port(), 5s);
  for (int i = 0; i < 5000 && connected.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  const int id = connected.load();
  ASSERT_NE(id, 0);

  // There is a single connection, so any other ID is unknown. The look-up then gives an empty
  // result and the setter false.
  EXPECT_FALSE(server.ConnectionInfo(id + 1000).has_value());
  EXPECT_FALSE(server.SetInitialized(id + 1000, true));
  std::optional<TG2Server::TConnectionInfo> info = server.ConnectionInfo(id);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->PeerAddress, "127.0.0.1");
  EXPECT_FALSE(info->Initialized);
  EXPECT_TRUE(server.SetInitialized(id, true));
  // Asked afresh, because info is a copy from before the change and does not follow the server's
  // state.
  EXPECT_TRUE(server.ConnectionInfo(id)->Initialized);

  // The close hands back the peer's address, since the connection can no longer be looked up for
  // it afterwards. A second close finds nothing and gives an empty result.
  EXPECT_EQ(server.CloseConnection(id), std::optional<std::string>("127.0.0.1"));
  EXPECT_FALSE(server.ConnectionInfo(id).has_value());
  EXPECT_FALSE(server.CloseConnection(id).has_value());
  EXPECT_FALSE(server.SendResponseTo(id, TClient{}, Bytes{1, 2, 3}));
  server.Stop();
}

}  // namespace
}  // namespace g2
