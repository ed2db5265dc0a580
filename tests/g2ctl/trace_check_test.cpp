// The check of a recorded G2 session on hand-made traffic: what a sound exchange looks
// like, and each kind of fault it names.

#include "trace_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc_g2.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Builds a capture of one device's transfers, each a submission and a completion.
class TTraffic {
public:
  // The host writes aMessage framed (length field, message, CRC) to bulk-out.
  TTraffic& Write(const TBytes& aMessage) {
    // The length field counts itself and the CRC, two bytes each, as well as the message: the four
    // bytes of kPatchQuery give 00 08. The high byte is fixed at 0, so a message may have at most
    // 251 bytes.
    TBytes frame = {0, static_cast<uint8_t>(aMessage.size() + 4)};
    frame.insert(frame.end(), aMessage.begin(), aMessage.end());
    // Starts at 2 because the CRC covers the message and not the length field.
    AppendCrc(frame, 2);
    Add(g2::utBulk, 0x03, frame, {}, 0);
    return *this;
  }
  // The G2 sends aMessage embedded in an interrupt packet; aCrcDelta damages its CRC.
  TTraffic& Embedded(const TBytes& aMessage, uint16_t aCrcDelta = 0) {
    // The high nibble counts message and CRC, the low nibble 2 marks the packet as embedded:
    // kSlotOk has 4 + 2 bytes, so its packet starts with 62. A nibble ends at 15, so 13 bytes are
    // the longest message that fits.
    TBytes packet = {static_cast<uint8_t>((aMessage.size() + 2) << 4 | 2)};
    packet.insert(packet.end(), aMessage.begin(), aMessage.end());
    AppendCrc(packet, 1, aCrcDelta);
    // Zeros fill the packet up to 16 bytes. This has to follow the CRC, which would otherwise
    // cover the padding too.
    packet.resize(16);
    Add(g2::utInterrupt, 0x81, {}, packet, 0);
    return *this;
  }
  // The G2 announces aMessage as extended and sends its bulk data in aPieces reads.
  TTraffic& Extended(const TBytes& aMessage, size_t aPieces = 1) {
    TBytes data = aMessage;
    AppendCrc(data, 0);
    // The announced size includes the CRC: the 15 bytes of kPatchAnswer are announced as 17, 01 00
    // 11.
    Add(g2::utInterrupt, 0x81, {}, {0x01, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())}, 0);
    // Rounded up, so that no remainder is left for an extra read: 17 bytes in 3 pieces go as 6, 6
    // and 5. Short data can take fewer reads than asked for, and aPieces must not be 0.
    const size_t piece = (data.size() + aPieces - 1) / aPieces;
    for (size_t at = 0; at < data.size(); at += piece)
      Add(g2::utBulk, 0x82, {}, TBytes(data.begin() + at, data.begin() + std::min(data.size(), at + piece)), 0);
    return *this;
  }
  // The G2 sends the interrupt packet aPacket as it is.
  TTraffic& Packet(const TBytes& aPacket) {
    Add(g2::utInterrupt, 0x81, {}, aPacket, 0);
    return *this;
  }
  // A transfer on anEndpoint that ends with aStatus.
  TTraffic& Fails(uint8_t aTransfer, uint8_t anEndpoint, int aStatus) {
    // Bit 80 of the endpoint marks a read, which has no data to submit; a write gets a fixed
    // five-byte frame.
    Add(aTransfer, anEndpoint, anEndpoint & 0x80 ? TBytes{} : TBytes{0, 5, 0x80, 0, 0}, {}, aStatus);
    return *this;
  }
  g2::TUSBCapture Capture() const { return FCapture; }

private:
  static void AppendCrc(TBytes& aBytes, size_t aFrom, uint16_t aDelta = 0) {
    // The delta is added after the CRC is computed and wraps at 16 bits, so any delta but 0 gives
    // a mismatch.
    const uint16_t crc = static_cast<uint16_t>(g2::CrcG2(0, aBytes.data() + aFrom, aBytes.size() - aFrom) + aDelta);
    aBytes.push_back(static_cast<uint8_t>(crc >> 8));
    aBytes.push_back(static_cast<uint8_t>(crc));
  }
  // Both events come from one object, so they share the Id and the endpoint by which they belong
  // together. Transfers never overlap: the second is submitted at 2000 microseconds and completed
  // at 2500, before the third at 3000.
  void Add(uint8_t aTransfer, uint8_t anEndpoint, const TBytes& anOut, const TBytes& anIn, int aStatus) {
    g2::TUSBCaptureEvent e;
    e.Id = ++FId;
    e.Transfer = aTransfer;
    e.Endpoint = anEndpoint;
    e.Device = 1;
    e.Bus = 1;
    e.Microseconds = static_cast<int32_t>(FId * 1000);
    e.Kind = 'S';
    e.Status = g2::kUSBStatusInProgress;
    e.Data = anOut;
    // A read is submitted with the length 16, whatever its completion brings.
    e.Length = static_cast<uint32_t>(anOut.empty() ? 16 : anOut.size());
    FCapture.Events.push_back(e);
    e.Kind = 'C';
    e.Status = aStatus;
    e.Data = anIn;
    // A failed transfer moved nothing; otherwise a read counts the bytes received and a write
    // those sent.
    e.Length = aStatus < 0 ? 0 : static_cast<uint32_t>(anOut.empty() ? anIn.size() : anOut.size());
    e.Microseconds += 500;
    FCapture.Events.push_back(e);
  }
  g2::TUSBCapture FCapture;
  uint64_t FId = 0;
};

const TBytes kInit = {0x80};
const TBytes kInitAnswer = {0x80, 0x00};
const TBytes kPatchQuery = {0x01, 0x28, 0x02, 0x3C};  // slot A, version 2
// With 15 bytes this is too long for an embedded packet, so the tests send it with Extended.
const TBytes kPatchAnswer = {0x01, 0x08, 0x02, 0x21, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const TBytes kSlotOk = {0x01, 0x08, 0x02, 0x7F};

TEST(TraceCheck, ASoundExchangeHasNoProblemAndItsRoundTrips) {
  // The chain returns a reference to a temporary, so the result has to be copied, not bound to a
  // reference.
  const TTraffic traffic = TTraffic().Write(kInit).Extended(kInitAnswer).Write(kPatchQuery).Extended(kPatchAnswer)
                               .Write({0x01, 0x28, 0x02, 0x6A, 0x01}).Embedded(kSlotOk)
                               .Write({0x01, 0x38, 0x02, 0x40, 0x02, 0x02, 0x00, 0x64, 0x00})  // no answer
                               .Embedded({0x01, 0x00, 0x02, 0x39, 0x00, 0x11})                 // LED data
                               .Fails(g2::utInterrupt, 0x81, -110);                            // idle read
  const TTraceCheck check = CheckTrace(traffic.Capture());
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(check.Problems.empty()) << check.Problems.front();
  // Of the four writes the last expects no answer and counts as the command. The LED data is the
  // fourth message but answers nothing, hence three answers and three round trips.
  EXPECT_EQ(check.Requests, 3);
  EXPECT_EQ(check.Commands, 1);
  EXPECT_EQ(check.Messages, 4);
  EXPECT_EQ(check.Answers, 3);
  EXPECT_EQ(check.RoundTripsMs.size(), 3u);
}

struct TCase {
  const char* Name;
  TTraffic Traffic;
  const char* Problem;  // the start of the first problem
};

TEST(TraceCheck, NamesWhatWasWrong) {
  // Each case breaks one thing in an otherwise plain exchange. In ExtendedCutShort, for example,
  // 00 20 announces 32 bytes, but the next interrupt packet comes before any bulk data.
  const std::vector<TCase> cases = {
      {"NoAnswer", TTraffic().Write(kPatchQuery).Write(kPatchQuery).Extended(kPatchAnswer),
       "Request [01 28 02 3C] got no answer before the next request was written."},
      {"NoAnswerAtTheEnd", TTraffic().Write(kPatchQuery), "Request [01 28 02 3C] got no answer."},
      {"BadCrc", TTraffic().Write({0x01, 0x28, 0x02, 0x6A, 0x01}).Embedded(kSlotOk, 1), "A message has a bad CRC"},
      {"Refused", TTraffic().Write(kPatchQuery).Embedded({0x01, 0x08, 0x02, 0x7E, 0x07}),
       "Request [01 28 02 3C] was refused with the error 07."},
      {"OtherVersion", TTraffic().Write(kPatchQuery).Embedded({0x01, 0x08, 0x05, 0x7F}),
       "Request [01 28 02 3C] was answered with the version 05"},
      {"Unasked", TTraffic().Write(kPatchQuery).Embedded({0x01, 0x08, 0x02, 0x40, 0x02, 0x02, 0x00, 0x10, 0x00})
                      .Extended(kPatchAnswer),
       "A message came unasked: [01 08 02 40 02 02 00 10 00]."},
      {"InPieces", TTraffic().Write(kPatchQuery).Extended(kPatchAnswer, 3),
       "The bulk data of a message of 17 bytes came in 3 reads."},
      {"NeitherKind", TTraffic().Write(kPatchQuery).Packet({0x03, 0x03, 0x97}).Extended(kPatchAnswer),
       "An interrupt packet is neither embedded nor extended: [03 03 97]."},
      {"EmbeddedTooShort", TTraffic().Write(kPatchQuery).Packet({0x22, 0x01, 0x08}), "An embedded message has the length 2"},
      {"ExtendedCutShort", TTraffic().Write(kPatchQuery).Packet({0x01, 0x00, 0x20}).Extended(kPatchAnswer),
       "An extended message of 32 bytes brought only 0 before the next interrupt packet."},
      {"WriteFailed", TTraffic().Fails(g2::utBulk, 0x03, -19).Write(kInit).Extended(kInitAnswer),
       "A bulk write failed with the code -19."},
      {"Nothing", TTraffic(), "The recording holds no write to the G2."},
  };
  for (const TCase& c : cases) {
    const TTraceCheck check = CheckTrace(c.Traffic.Capture());
    // Stops the whole test here, since front() below needs an element.
    ASSERT_FALSE(check.Problems.empty()) << c.Name;
    // rfind from position 0 matches only at the start, so a case may give just the beginning of
    // the text. Problems after the first are not compared.
    EXPECT_EQ(check.Problems.front().rfind(c.Problem, 0), 0u) << c.Name << ": " << check.Problems.front();
  }
}

}  // namespace
