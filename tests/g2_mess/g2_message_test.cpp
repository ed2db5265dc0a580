/*
 * Checks the message buffers on their own, without a host. A send message starts with two bytes
 * kept for its length, takes its body behind them, and is completed by PrepareForSend, which fills
 * in the length and appends the CRC. A response message has no such bytes and starts with its
 * body. Both derive the command and their flags from the bytes written so far.
 */
#include "g2_message.h"

#include <gtest/gtest.h>

#include "g2_protocol.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

void Fill(TG2Message& m, const Bytes& bytes) {
  for (uint8_t b : bytes) m.WriteMessage(b);
}

TEST(G2SendMessage, StartsWithTheLengthPlaceholder) {
  TG2SendMessage m;
  EXPECT_EQ(m.Bytes(), (Bytes{0, 0}));
  EXPECT_EQ(m.Command(), 0);
  EXPECT_FALSE(m.HasResponse());
}

TEST(G2SendMessage, FramesTheInitAndCommunicationCommands) {
  struct Case {
    Bytes body;
    Bytes frame;
    uint8_t command;
  };
  // The length counts itself and the CRC: 2 + 1 + 2 = 5 for the init command, 2 + 5 + 2 = 9 for
  // the other two.
  const Case cases[] = {
      {{CMD_INIT}, {0x00, 0x05, 0x80, 0x91, 0x88}, 0x80},
      {{0x01, CMD_REQ + CMD_SYS, 0x41, S_START_STOP_COM, START_COMM},
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x7D, 0x00, 0x86, 0xB5},
       CMD_SYS},
      {{0x01, CMD_REQ + CMD_SYS, 0x41, S_START_STOP_COM, STOP_COMM},
       {0x00, 0x09, 0x01, 0x2C, 0x41, 0x7D, 0x01, 0x96, 0x94},
       CMD_SYS},
  };
  for (const Case& c : cases) {
    TG2SendMessage m;
    Fill(m, c.body);
    m.PrepareForSend();
    EXPECT_EQ(m.Bytes(), c.frame);
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(m.Command(), c.command);
    EXPECT_TRUE(m.HasResponse());
  }
}

TEST(G2SendMessage, CommandAndResponseFollowTheClassOfTheCommandByte) {
  struct Case {
    uint8_t commandByte;
    uint8_t command;
    bool hasResponse;
  };
  // The low half of the byte comes back as the command only where the upper half is 2: 2A gives
  // 0A, while 3A and 0C give 0. Of these rows 3A alone expects no response.
  const Case cases[] = {{0x2A, 0x0A, true}, {0x3A, 0x00, false}, {0x2C, 0x0C, true}, {0x0C, 0x00, true}};
  for (const Case& c : cases) {
    TG2SendMessage m;
    Fill(m, {0x01, c.commandByte, 0x00, 0x00});
    EXPECT_EQ(m.Command(), c.command) << int(c.commandByte);
    EXPECT_EQ(m.HasResponse(), c.hasResponse) << int(c.commandByte);
  }
}

TEST(G2SendMessage, ReversedAddsLandInReverseOrderAtTheOffset) {
  TG2SendMessage m;
  Fill(m, {1, 2, 3, 4});
  m.SetAddReversed(true);
  // Offset 6 is the end of the six bytes present. AA goes in there, then BB BC go in at the same
  // place and push it back, keeping their own order.
  m.SetOffset(6);
  TG2Message a, b;
  a.WriteMessage(0xAA);
  b.WriteMessage(0xBB);
  b.WriteMessage(0xBC);
  m.Add(a);
  m.Add(b);
  EXPECT_EQ(m.Bytes(), (Bytes{0, 0, 1, 2, 3, 4, 0xBB, 0xBC, 0xAA}));
  m.SetOffset(2);
  m.AddToFront(a);
  EXPECT_EQ(m.Bytes(), (Bytes{0, 0, 0xAA, 1, 2, 3, 4, 0xBB, 0xBC, 0xAA}));

  TG2SendMessage plain;
  Fill(plain, {9});
  plain.Add(a);
  plain.Add(b);
  EXPECT_EQ(plain.Bytes(), (Bytes{0, 0, 9, 0xAA, 0xBB, 0xBC}));
}

TEST(G2Message, WritesG2Strings) {
  TG2Message m;
  m.WriteG2String("ABC");
  m.WriteG2String("");
  // Only 16 of the 20 characters are written, with no closing zero; the shorter strings end in
  // one.
  m.WriteG2String(std::string(20, 'w'));
  Bytes expected{'A', 'B', 'C', 0, 0};
  expected.insert(expected.end(), 16, 'w');
  EXPECT_EQ(m.Bytes(), expected);
}

TEST(G2ResponseMessage, ClassifiesExtendedAndEmbeddedMessages) {
  struct Case {
    Bytes bytes;
    uint8_t command;
    bool embedded;
    bool led;
  };
  // A first byte of 01 has the command in the second byte, 52 in the third. The empty and the
  // two-byte message give command 0 and count as LED data.
  const Case cases[] = {
      {{}, 0, false, true},
      {{0x80}, 0x80, false, false},
      {{0x80, 0x0C, 0x41, 0x7F, 0x00, 0x00}, 0x80, false, false},
      {{0x52, 0x01, 0x09, 0x05, 0x39}, 0x09, true, false},
      {{0x01, 0x0C, 0x40, 0x7F}, 0x0C, false, false},
      {{0x01, 0x02, 0x00, 0x39}, 0x02, false, true},
      {{0x01, 0x0C}, 0, false, true},
  };
  for (const Case& c : cases) {
    TG2ResponseMessage m;
    Fill(m, c.bytes);
    EXPECT_EQ(m.Command(), c.command) << c.bytes.size();
    EXPECT_EQ(m.IsEmbedded(), c.embedded) << c.bytes.size();
    EXPECT_EQ(m.IsLedData(), c.led) << c.bytes.size();
  }
}

TEST(G2ResponseMessage, CalcCrcAppendsTheCrcOfTheWholeBuffer) {
  TG2ResponseMessage m;
  Fill(m, {0x80});
  m.CalcCRC();
  // These are the CRC bytes of the framed init command above, so framing leaves the length out of
  // the CRC.
  EXPECT_EQ(m.Bytes(), (Bytes{0x80, 0x91, 0x88}));
  EXPECT_EQ(m.Position(), 0);
}

}  // namespace
}  // namespace g2
