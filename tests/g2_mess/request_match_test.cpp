// Which answers complete which request: the table of requests and their answers, as
// the transport and the sharing server use it. Requests and answers are written by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2_message.h"
#include "g2_protocol.h"
#include "request_match.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

TRequestMatch Request(const Bytes& aBytes) {
  TG2SendMessage message;
  for (uint8_t b : aBytes) message.WriteMessage(b);
  return TRequestMatch::For(message);
}

TAnswerKind Answer(const Bytes& aBytes) {
  TG2ResponseMessage message;
  message.Write(aBytes.data(), aBytes.size());
  return TAnswerKind::Of(message);
}

struct MatchCase {
  const char* Label;
  Bytes RequestBytes;  // after the length field
  Bytes AnswerBytes;   // as the parser hands it on
  bool Completes;
};

class RequestMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RequestMatching, AnswerKindDecides) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(Request(c.RequestBytes).CompletedBy(Answer(c.AnswerBytes)), c.Completes);
}

// Answers are shown extended (R first) unless the label says embedded (header byte first).
INSTANTIATE_TEST_SUITE_P(
    Answers, RequestMatching,
    ::testing::Values(
        MatchCase{"InitByInitAnswer", {0x80}, {0x80, 0x00, 0x00, 0x00}, true},
        MatchCase{"InitNotBySystemOk", {0x80}, {0x01, 0x0C, 0x00, 0x7F, 0, 0}, false},
        MatchCase{"PatchQueryByPatch", {0x01, 0x29, 0x03, 0x3C}, {0x01, 0x09, 0x03, 0x21, 0x00, 0, 0}, true},
        MatchCase{"PatchQueryNotByOtherSlot", {0x01, 0x29, 0x03, 0x3C}, {0x01, 0x0A, 0x03, 0x21, 0x00, 0, 0}, false},
        MatchCase{
            "PatchQueryNotByKnobTurn", {0x01, 0x29, 0x03, 0x3C}, {0x01, 0x09, 0x03, 0x40, 1, 1, 0, 5, 0, 0, 0}, false},
        MatchCase{"PatchQueryNotByLedData", {0x01, 0x29, 0x03, 0x3C}, {0x01, 0x09, 0x03, 0x39, 0, 0, 0, 0}, false},
        MatchCase{"PatchQueryByError", {0x01, 0x29, 0x03, 0x3C}, {0x01, 0x09, 0x03, 0x7E, 0x01, 0, 0}, true},
        MatchCase{"EmbeddedSelectedParameter",
                  {0x01, 0x28, 0x02, 0x2E},
                  {0x82, 0x01, 0x08, 0x02, 0x2F, 0x00, 0x02, 0x02, 0x00, 0, 0},
                  true},
        MatchCase{
            "SynthQueryNotByMidiNotice", {0x01, 0x2C, 0x41, 0x02}, {0x01, 0x04, 0x00, 0x80, 0x00, 0x07, 0, 0}, false},
        MatchCase{"SynthQueryBySettings", {0x01, 0x2C, 0x41, 0x02}, {0x01, 0x0C, 0x01, 0x03, 0x00, 0, 0}, true},
        MatchCase{
            "VersionQueryByReport", {0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x40, 0x36, 0x04, 0x01, 0, 0}, true},
        MatchCase{"SynthQueryNotByVersionReport",
                  {0x01, 0x2C, 0x41, 0x02},
                  {0x01, 0x0C, 0x40, 0x36, 0x04, 0x01, 0, 0},
                  false},
        MatchCase{"CommandByOk", {0x01, 0x2C, 0x41, 0x7D, 0x01}, {0x01, 0x0C, 0x00, 0x7F, 0, 0}, true},
        MatchCase{"LoadByRetrieveNotice",
                  {0x01, 0x2C, 0x41, 0x0A, 0x00, 0x00, 0x01},
                  {0x01, 0x04, 0x00, 0x38, 0x00, 0, 0},
                  true},
        MatchCase{"SystemCommandNotByRetrieveNotice",
                  {0x01, 0x2C, 0x41, 0x7D, 0x01},
                  {0x01, 0x04, 0x00, 0x38, 0x00, 0, 0},
                  false},
        // A query is not completed by an OK of its target: only by its answer or an error.
        MatchCase{"PatchNameQueryNotByOk", {0x01, 0x2A, 0x05, 0x28}, {0x01, 0x0A, 0x05, 0x7F, 0, 0}, false},
        MatchCase{"PatchNameQueryByName", {0x01, 0x2A, 0x05, 0x28}, {0x01, 0x0A, 0x05, 0x27, 'a', 0, 0, 0}, true},
        MatchCase{"BankListByList", {0x01, 0x2C, 0x41, 0x14, 0, 0, 0}, {0x01, 0x0C, 0x01, 0x13, 0, 0}, true},
        MatchCase{"PerformanceQueryByName", {0x01, 0x2C, 0x41, 0x10}, {0x01, 0x0C, 0x01, 0x29, 0, 0}, true},
        MatchCase{"PerformanceQueryBySettings", {0x01, 0x2C, 0x41, 0x10}, {0x01, 0x0C, 0x01, 0x11, 0, 0}, true},
        MatchCase{"GlobalKnobsByChunk", {0x01, 0x2C, 0x41, 0x5E}, {0x01, 0x0C, 0x01, 0x5F, 0, 0}, true},
        MatchCase{"CurrentNoteByNote", {0x01, 0x28, 0x00, 0x68}, {0x01, 0x08, 0x00, 0x69, 0, 0}, true},
        MatchCase{"PatchTextByNotes", {0x01, 0x2B, 0x02, 0x6E}, {0x01, 0x0B, 0x02, 0x6F, 0, 0}, true},
        MatchCase{"ResourcesByResources", {0x01, 0x28, 0x00, 0x71, 0x01}, {0x01, 0x08, 0x00, 0x72, 0x01, 0, 0}, true},
        // The two messages of the start-up whose purpose is not read: each by its own answer.
        MatchCase{"Unknown1ByItsAnswer", {0x01, 0x2C, 0x41, 0x81}, {0x01, 0x0C, 0x01, 0x80, 0, 0}, true},
        MatchCase{
            "Unknown1NotByMidiNotice", {0x01, 0x2C, 0x41, 0x81}, {0x01, 0x04, 0x00, 0x80, 0x00, 0x07, 0, 0}, false},
        MatchCase{"Unknown2ByItsAnswer", {0x01, 0x2C, 0x41, 0x59}, {0x01, 0x0C, 0x01, 0x1E, 0, 0}, true},
        MatchCase{"Unknown6ByOk", {0x01, 0x29, 0x03, 0x70}, {0x01, 0x09, 0x03, 0x7F, 0, 0}, true},
        // The version query: a report of all versions or of one slot, never a plain answer.
        MatchCase{"VersionQueryByReportOfAll", {0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x40, 0x1F, 0, 0}, true},
        MatchCase{
            "VersionQueryBySecondSlotReport", {0x01, 0x2C, 0x41, 0x35, 0x00}, {0x01, 0x0C, 0x40, 0x38, 0, 0}, true},
        MatchCase{
            "VersionQueryNotByPlainAnswer", {0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x01, 0x36, 0, 0}, false},
        MatchCase{
            "VersionQueryNotByReportedError", {0x01, 0x2C, 0x41, 0x35, 0x04}, {0x01, 0x0C, 0x40, 0x7E, 0, 0}, false},
        // A message of no class that is answered: nothing completes it.
        MatchCase{"CommandWithoutAnswerByNothing",
                  {0x01, 0x38, 0x00, 0x40, 1, 1, 0, 5, 0},
                  {0x01, 0x08, 0x00, 0x7F, 0, 0},
                  false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Label); });

TEST(RequestMatching, OnlyQueriesAreRetried) {
  EXPECT_TRUE((Request({0x01, 0x28, 0x00, 0x3C})).Retryable());
  EXPECT_TRUE((Request({0x01, 0x2C, 0x41, 0x14, 0, 0, 0})).Retryable());
  EXPECT_FALSE((Request({0x01, 0x2C, 0x41, 0x7D, 0x00})).Retryable());
  EXPECT_FALSE((Request({0x01, 0x28, 0x00, 0x6A, 0x01})).Retryable());
  EXPECT_FALSE((Request({0x80})).Retryable());
}

// What settles (an R_OK held back until no refusal follows): the commands that change
// what the G2 holds; not the queries, not the start and stop of the stream, not the
// retrieve (its notice may come first) and not the start-up's unread messages.
TEST(RequestMatching, OnlyCommandsThatChangeTheG2Settle) {
  struct Case {
    const char* What;
    Bytes Request;
    bool Settles;
  };
  const Case cases[] = {
      {"synth settings", {0x01, 0x2C, 0x41, 0x03, 0x00}, true},
      {"module colour in slot A", {0x01, 0x28, 0x00, 0x31, 0x01, 0x02, 0x03}, true},
      {"patch upload to slot D", {0x01, 0x2B, 0x00, 0x37}, true},
      {"start of the stream", {0x01, 0x2C, 0x41, 0x7D, 0x00}, false},
      {"retrieve", {0x01, 0x2C, 0x41, 0x0A, 0x00, 0x00, 0x01}, false},
      {"the first unread message", {0x01, 0x2C, 0x41, 0x81}, false},
      {"the unread slot message", {0x01, 0x29, 0x03, 0x70}, false},
      {"patch query", {0x01, 0x28, 0x00, 0x3C}, false},
      {"init", {0x80}, false},
      {"parameter change (no answer)", {0x01, 0x38, 0x00, 0x40, 1, 1, 0, 5, 0}, false},
  };
  for (const Case& c : cases) {
    TG2SendMessage message;
    for (uint8_t b : c.Request) message.WriteMessage(b);
    EXPECT_EQ(TRequestMatch::For(message).Settles(), c.Settles) << c.What;
  }
}

// The sub-commands the sharing server lets through: those of requests and commands;
// answers, notices and bytes the G2 does not know are not.
TEST(RequestMatching, TheG2sSubCommandsAreThoseOfRequestsAndCommands) {
  for (uint8_t sub : {Q_PATCH, S_SET_PARAM, S_SET_PATCH, M_UNKNOWN_1, M_UNKNOWN_2, M_UNKNOWN_6, C_PATCH_DESCR,
                      Q_VERSION_CNT, S_START_STOP_COM})
    EXPECT_TRUE(IsG2SubCommand(sub)) << int(sub);
  for (uint8_t sub : {uint8_t{0x00}, R_OK, R_ERROR, R_LED_DATA, R_VOLUME_DATA, R_LIST_NAMES, R_UNKNOWN_1,
                      R_VERSIONS_ALL, uint8_t{0xFF}})
    EXPECT_FALSE(IsG2SubCommand(sub)) << int(sub);
}

}  // namespace
}  // namespace g2
