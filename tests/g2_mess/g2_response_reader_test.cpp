/*
 * Feeds hand-built packets to a TG2ResponseReader and checks which it accepts, what it leaves in
 * the message and what it logs. An embedded message sits in the packet itself, behind a header
 * byte; an extended one comes in a separate bulk buffer whose length the packet announces. Take
 * chooses between the two, while TakeEmbedded and TakeExtended are also called directly to test
 * one path alone. The reader reports to the fixture's log, where Errors() finds the refusals.
 */
#include "g2_response_reader.h"

#include <gtest/gtest.h>

#include "crc_g2.h"
#include "g2_file.h"
#include "g2_protocol.h"

namespace g2 {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the CRC of the message, seeded with 0, high byte first: {0x01, 0x0C, 0x00, 0x7F} gains
// 0x8C, 0xAD.
Bytes WithCrc(Bytes message) {
  const uint16_t crc = CrcG2(0, message.data(), message.size());
  message.push_back(static_cast<uint8_t>(crc >> 8));
  message.push_back(static_cast<uint8_t>(crc));
  return message;
}

class ResponseReaderTest : public ::testing::Test {
protected:
  ResponseReaderTest() { log.SetLogLevel(1); }
  // Keeps the lines that start with the prefix and cuts off its 8 characters, so tests compare the
  // bare error text.
  std::vector<std::string> Errors() {
    std::vector<std::string> errors;
    for (const std::string& line : log.LogLines())
      if (line.rfind("ERROR : ", 0) == 0) errors.push_back(line.substr(8));
    return errors;
  }

  TG2File log;
  TG2ResponseReader reader{&log};
  TG2ResponseMessage message;
};

TEST_F(ResponseReaderTest, ClassifiesByTheLowNibbleOfByteZero) {
  // 0x52 is embedded by its low nibble 2, the 5 being a length; 0x80 has low nibble 0 and so no
  // kind. With size 0 even 0x01 has none.
  const uint8_t packets[][1] = {{0x01}, {0x52}, {0x03}, {0x80}};
  EXPECT_EQ(TG2ResponseReader::Classify(packets[0], 1), TG2PacketKind::pkExtended);
  EXPECT_EQ(TG2ResponseReader::Classify(packets[1], 1), TG2PacketKind::pkEmbedded);
  EXPECT_EQ(TG2ResponseReader::Classify(packets[2], 1), TG2PacketKind::pkNone);
  EXPECT_EQ(TG2ResponseReader::Classify(packets[3], 1), TG2PacketKind::pkNone);
  EXPECT_EQ(TG2ResponseReader::Classify(packets[0], 0), TG2PacketKind::pkNone);
}

// R_OK of the system, version 0: 62 01 0C 00 7F 8C AD. The message keeps both CRC bytes
// and is read from position 1.
TEST_F(ResponseReaderTest, TakesAnEmbeddedMessageWithBothCrcBytes) {
  Bytes packet{0x62, 0x01, 0x0C, 0x00, 0x7F, 0x8C, 0xAD};
  // The 0xEE filler would break the comparison below if the reader took more than the header byte
  // and the 6 bytes that 0x62 announces.
  packet.resize(16, 0xEE);
  ASSERT_TRUE(reader.TakeEmbedded(packet.data(), packet.size(), message));
  EXPECT_EQ(message.Bytes(), Bytes(packet.begin(), packet.begin() + 7));
  EXPECT_EQ(message.Position(), 1);
  EXPECT_TRUE(message.IsEmbedded());
  EXPECT_EQ(message.Command(), 0x0C);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ResponseReaderTest, TakesAnExtendedMessageAndTheInitAnswer) {
  const Bytes bulk = WithCrc({0x01, 0x09, 0x00, 0x21, 0x00, 0x02, 0x00, 0x00});
  // Bytes 1 and 2 hold the bulk length, high byte first: 8 message bytes and 2 CRC bytes give
  // 0x000A.
  Bytes packet{0x01, 0x00, static_cast<uint8_t>(bulk.size())};
  packet.resize(16, 0);
  ASSERT_TRUE(reader.Take(packet.data(), packet.size(), bulk.data(), bulk.size(), message));
  EXPECT_EQ(message.Bytes(), bulk);
  EXPECT_EQ(message.Position(), 0);
  EXPECT_EQ(message.Command(), 0x09);

  // 0x80 and its CRC make three bytes, a length that passes for the init answer but is refused
  // below for a message starting with 0x01.
  const Bytes init = WithCrc({0x80});
  ASSERT_TRUE(reader.TakeExtended(init.data(), init.size(), 3, message));
  EXPECT_EQ(message.Command(), CMD_INIT);
  EXPECT_TRUE(Errors().empty());
}

// Every refusal leaves an empty message and one error line; the message of a packet
// whose tail was not read is never handed on.
TEST_F(ResponseReaderTest, RefusesShortLengthsUnreadTailsAndBadCrcs) {
  const Bytes goodBulk = WithCrc({0x01, 0x0C, 0x00, 0x7F});
  Bytes badCrcBulk = goodBulk;
  badCrcBulk.back() ^= 0x01;
  const Bytes shortMessage = WithCrc({0x01});
  // 0x62 announces 6 bytes after the header, so 7 must have been read; the case that passes 6 is
  // one byte short.
  Bytes goodPacket{0x62, 0x01, 0x0C, 0x00, 0x7F, 0x8C, 0xAD};
  goodPacket.resize(16, 0);
  Bytes badCrcPacket = goodPacket;
  badCrcPacket[6] = 0xAE;
  // The high nibble gives length 3. The second byte, 0x80, also serves as the packet of neither
  // kind.
  const Bytes shortEmbedded{0x32, 0x80, 0x00, 0x00};
  const Bytes zeroEmbedded{0x02};
  struct Case {
    const char* name;
    // Holds the call back until the loop has reset the log and the message.
    std::function<bool()> take;
    const char* error;
  };
  const Case cases[] = {
      {"embedded length 3", [&] { return reader.TakeEmbedded(shortEmbedded.data(), 16, message); },
       "Embedded message too short: length 3."},
      {"embedded length 0", [&] { return reader.TakeEmbedded(zeroEmbedded.data(), 1, message); },
       "Embedded message too short: length 0."},
      {"embedded beyond read", [&] { return reader.TakeEmbedded(goodPacket.data(), 6, message); },
       "Embedded message length 6 beyond the 6 bytes read."},
      {"embedded bad crc", [&] { return reader.TakeEmbedded(badCrcPacket.data(), 16, message); },
       "Bad crc exp: 8CAD act: 8CAE"},
      {"extended cut", [&] { return reader.TakeExtended(goodBulk.data(), 4, goodBulk.size(), message); },
       "Extended message cut short: 4 of 6 bytes read."},
      {"extended length 2", [&] { return reader.TakeExtended(goodBulk.data(), goodBulk.size(), 2, message); },
       "Extended message too short: length 2."},
      {"extended one byte", [&] { return reader.TakeExtended(shortMessage.data(), 3, 3, message); },
       "Extended message too short: length 3."},
      {"extended bad crc",
       [&] { return reader.TakeExtended(badCrcBulk.data(), badCrcBulk.size(), badCrcBulk.size(), message); },
       "Bad crc exp: 8CAD act: 8CAC"},
      {"neither kind", [&] { return reader.Take(shortEmbedded.data() + 1, 1, nullptr, 0, message); },
       "Message received is not embedded nor extended."},
      {"extended header short",
       [&] {
         return reader.Take(Bytes{0x01, 0x00}.data(), 2, nullptr, 0, message);
       },
       "Extended message header too short: 2 bytes."},
      {"extended without bulk",
       [&] {
         return reader.Take(Bytes{0x01, 0x00, 0x06}.data(), 3, nullptr, 0, message);
       },
       "Extended message cut short: 0 of 6 bytes read."},
  };
  for (const Case& c : cases) {
    log.ClearLog();
    message.Clear();
    message.WriteMessage(0x55);  // a stale byte that must go
    EXPECT_FALSE(c.take()) << c.name;
    EXPECT_EQ(message.Size(), 0) << c.name;
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.name;
  }
}

TEST_F(ResponseReaderTest, CrcTextHasAtLeastTwoDigits) {
  // A message whose CRC is below 0x100 when one byte is flipped is rare; compare a
  // received value of 0x003C, written 3C.
  Bytes bulk = WithCrc({0x01, 0x0C, 0x00, 0x7F});
  // Bytes 4 and 5 are the CRC behind the four message bytes. The computed value stays 0x8CAD, so
  // the check fails and the error shows the received one.
  bulk[4] = 0x00;
  bulk[5] = 0x3C;
  EXPECT_FALSE(reader.TakeExtended(bulk.data(), bulk.size(), bulk.size(), message));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(" act: 3C"), std::string::npos) << Errors()[0];
}

}  // namespace
}  // namespace g2
