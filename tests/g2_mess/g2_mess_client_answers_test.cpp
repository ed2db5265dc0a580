// The answers the model makes up for a sharing client's queries.

#include "mess_test_util.h"

namespace g2 {
namespace {

// Gives the performance version 5 and slot 2 version 9, so that the tests can tell which one an
// answer reports. The versioned queries below carry the same numbers.
class ClientAnswers : public TMessTest {
protected:
  ClientAnswers() {
    host.GetPerformance().SetPerfVersion(0x05);
    host.GetSlot(2).SetPatchVersion(0x09);
  }
  // The answer to aCommand (length field first, no CRC); empty for none.
  Bytes AnswerTo(const Bytes& aCommand, bool& anInitialized) {
    TG2SendMessage message;
    message.Clear();
    message.Write(aCommand.data(), aCommand.size());
    std::unique_ptr<TG2ResponseMessage> answer = host.CreateResponseMessage(message, anInitialized);
    // A null answer becomes an empty array, so the tests can compare bytes in both cases.
    return answer ? answer->Bytes() : Bytes{};
  }
};

// Commands start with their length, which counts its own two bytes but no CRC: 00 07 heads 7
// bytes. In the answers to 01 commands, the address byte is the command's less 0x20, so 0x2C is
// answered with 0x0C and slot 2's 0x2A with 0x0A. Only the start of an answer is listed and
// compared.
TEST_F(ClientAnswers, QueriesAreAnsweredFromTheModelAndEverythingElseIsNot) {
  struct TCase {
    Bytes Command;
    Bytes AnswerStart;  // empty: no answer
  } cases[] = {
      {{0x00, 0x03, 0x80}, {0x80}},
      {{0x00, 0x07, 0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x40, 0x36, 0x04, 0x05}},
      {{0x00, 0x07, 0x01, 0x2C, 0x41, 0x35, 0x02}, {0x01, 0x0C, 0x40, 0x36, 0x02, 0x09}},
      {{0x00, 0x06, 0x01, 0x2C, 0x41, 0x02}, {0x01, 0x0C, 0x05, 0x03}},
      {{0x00, 0x06, 0x01, 0x2C, 0x05, 0x10}, {0x01, 0x0C, 0x05, 0x29}},
      {{0x00, 0x06, 0x01, 0x2C, 0x05, 0x5E}, {0x01, 0x0C, 0x05, 0x5F}},
      {{0x00, 0x06, 0x01, 0x2A, 0x09, 0x3C}, {0x01, 0x0A, 0x09, 0x21}},
      {{0x00, 0x06, 0x01, 0x2A, 0x09, 0x28}, {0x01, 0x0A, 0x09, 0x27}},
      {{0x00, 0x07, 0x01, 0x2A, 0x09, 0x71, 0x01}, {0x01, 0x0A, 0x09, 0x72, 0x01}},
      // A parameter change, a selection query (the G2 holds the selection), commands cut short.
      {{0x00, 0x0B, 0x01, 0x38, 0x00, 0x40, 0x01, 0x01, 0x00, 0x10, 0x00}, {}},
      {{0x00, 0x06, 0x01, 0x28, 0x00, 0x2E}, {}},
      {{0x00, 0x06, 0x01, 0x2C, 0x41, 0x35}, {}},
      {{0x00, 0x07, 0x01, 0x2C, 0x41, 0x35, 0x05}, {}},
      {{0x00, 0x06, 0x01, 0x2A, 0x09, 0x71}, {}},
      {{0x00, 0x04, 0x01, 0x2C}, {}},
      {{0x00, 0x02}, {}},
      {{}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Command));
    bool initialized = false;
    const Bytes answer = AnswerTo(c.Command, initialized);
    // Stops here if the answer is too short, because the next line slices that many bytes from it.
    ASSERT_GE(answer.size(), c.AnswerStart.size());
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + static_cast<long>(c.AnswerStart.size())), c.AnswerStart);
    // An empty prefix matches any answer, so a reply to a command that must stay unanswered is
    // caught only by this check.
    EXPECT_EQ(answer.empty(), c.AnswerStart.empty());
    EXPECT_FALSE(initialized);
  }
}

TEST_F(ClientAnswers, StartAndStopOfTheStreamAreAcknowledgedAndMarkTheClient) {
  bool initialized = false;
  EXPECT_EQ(AnswerTo({0x00, 0x07, 0x01, 0x2C, 0x41, 0x7D, 0x00}, initialized), (Bytes{0x01, 0x0C, 0x00, 0x7F}));
  EXPECT_TRUE(initialized);
  // The flag is still true from the start command, so stop has to clear it itself.
  EXPECT_EQ(AnswerTo({0x00, 0x07, 0x01, 0x2C, 0x41, 0x7D, 0x01}, initialized), (Bytes{0x01, 0x0C, 0x00, 0x7F}));
  EXPECT_FALSE(initialized);
}

TEST_F(ClientAnswers, AnotherModelTakesThePatchAnswerAsThePatch) {
  ASSERT_TRUE(Answer(PatchAnswer(2)));
  bool initialized = false;
  TG2ResponseMessage answer;
  const Bytes bytes = AnswerTo({0x00, 0x06, 0x01, 0x2A, 0x09, 0x3C}, initialized);
  answer.Write(bytes.data(), bytes.size());
  // `AnswerTo` returns bytes without a CRC, so one is added before the client takes the message.
  answer.CalcCRC();
  TG2Mess client;
  client.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
  // The answer carries version 9, so the client's slot is set to 9 as well before it is processed.
  client.GetSlot(2).SetPatchVersion(0x09);
  ASSERT_TRUE(client.ProcessReceivedMessage(answer));
  EXPECT_EQ(PatchChunks(*client.GetSlot(2).Patch()), PatchChunks(*host.GetSlot(2).Patch()));
}

}  // namespace
}  // namespace g2
