// MIDI system-exclusive dumps of patches and performances.
#include <array>
#include <cstdio>

#include "container_format.h"
#include "g2_exception.h"
#include "g2_file_data_stream.h"
#include "g2_protocol.h"
#include "hex_dump.h"

namespace g2 {

namespace {

using container_format::kSysExEnd;
// A reference, since a plain auto would turn the array into a pointer; kHeadFields takes its first
// four fixed bytes from it.
constexpr const auto& kHead = container_format::kSysExHead;
constexpr uint8_t kPatchDataType = container_format::kSysExPatchType;
constexpr uint8_t kPerformanceDataType = container_format::kSysExPerformanceType;
constexpr size_t kNameLength = container_format::kSysExNameSize;

std::string Hex2(uint8_t value) { return HexText(value, 2); }

// Running out of bytes raises EG2EndOfData rather than a plain EG2Error, which lets
// LoadContainerOrSayWhat report a cut-off dump as truncated.
uint8_t NextByte(TStream& aStream) {
  uint8_t b;
  if (!aStream.ReadByte(b)) throw EG2EndOfData("Invalid MIDI dump, unexpected end of data.");
  return b;
}

}  // namespace

// The fields of a block's head that vary; the fixed bytes are in the field list.
struct TMidiBlockHead {
  uint8_t DataType = 0;
  uint8_t Slot = 0;
  // Blocks are numbered from 0, and BlockCount is the same total in each block of a dump.
  int Block = 0;
  int BlockCount = 0;
  std::array<uint8_t, kNameLength> Name{};
  int DataCount = 0;  // the data bytes that follow the head
};

namespace {

// One field of a block's head: a fixed byte, a septet, a number in two septets (high
// first) or the name (16 septets and a zero byte).
struct TMidiHeadField {
  // Kind decides which of the members below is used. The helpers that follow fill them by
  // position, so their order matters.
  enum TKind { hkConst, hkSeptet, hkInt, hkName } Kind;
  uint8_t Const = 0;
  uint8_t TMidiBlockHead::*Septet = nullptr;
  int TMidiBlockHead::*Int = nullptr;
};

constexpr TMidiHeadField HeadConst(uint8_t aValue) { return {TMidiHeadField::hkConst, aValue}; }
constexpr TMidiHeadField HeadSeptet(uint8_t TMidiBlockHead::*aField) { return {TMidiHeadField::hkSeptet, 0, aField}; }
constexpr TMidiHeadField HeadInt(int TMidiBlockHead::*aField) { return {TMidiHeadField::hkInt, 0, nullptr, aField}; }

// The head of every block, in order, written down once for writing and reading.
constexpr TMidiHeadField kHeadFields[] = {
    HeadConst(kHead[0]),
    HeadConst(kHead[1]),
    HeadConst(kHead[2]),
    HeadConst(kHead[3]),
    HeadSeptet(&TMidiBlockHead::DataType),
    HeadConst(0),
    HeadSeptet(&TMidiBlockHead::Slot),
    HeadConst(0),
    HeadInt(&TMidiBlockHead::Block),
    HeadInt(&TMidiBlockHead::BlockCount),
    {TMidiHeadField::hkName},
    HeadInt(&TMidiBlockHead::DataCount),
};

}  // namespace

// Writes 31 bytes: 8 single ones, two for each of the three numbers, and 17 for the name. With 479
// data bytes, the checksum and the end byte, a full block is 512 bytes long.
void TG2FileDataStream::AddMidiHead(TStream& aStream, const TMidiBlockHead& aHead) {
  for (const TMidiHeadField& field : kHeadFields) {
    switch (field.Kind) {
      case TMidiHeadField::hkConst:
        AddMidiByte(aStream, field.Const);
        break;
      case TMidiHeadField::hkSeptet:
        AddMidiByte(aStream, aHead.*field.Septet);
        break;
      case TMidiHeadField::hkInt:
        AddMidiInt(aStream, aHead.*field.Int);
        break;
      case TMidiHeadField::hkName:
        AddMidiName(aStream, aHead.Name);
        break;
    }
  }
}

// Throws at the first byte that does not fit, which leaves aHead partly filled.
void TG2FileDataStream::ParseMidiHead(TStream& aStream, TMidiBlockHead& aHead) {
  for (const TMidiHeadField& field : kHeadFields) {
    switch (field.Kind) {
      case TMidiHeadField::hkConst:
        ParseMidiConst(aStream, field.Const);
        break;
      case TMidiHeadField::hkSeptet:
        aHead.*field.Septet = ParseMidiSeptet(aStream);
        break;
      case TMidiHeadField::hkInt:
        aHead.*field.Int = ParseMidiInt(aStream);
        break;
      case TMidiHeadField::hkName:
        // Only the raw septets are kept here; the returned text is dropped.
        ParseMidiString(aStream, &aHead.Name);
        break;
    }
  }
}

// Every byte of a block goes through here, so FChecksum is the sum, modulo 128, of what was
// written since it was last set to 0, the start byte included.
void TG2FileDataStream::AddMidiByte(TStream& aStream, uint8_t aValue) {
  if (!aStream.WriteByte(aValue)) throw EG2Error("Write error");
  FChecksum = (FChecksum + aValue) & 0x7F;
}

// Holds 0 to 16383; higher bits are lost. For example, 479 is written as 3 and 95 (3 * 128 + 95).
void TG2FileDataStream::AddMidiInt(TStream& aStream, int aValue) {
  AddMidiByte(aStream, static_cast<uint8_t>((aValue >> 7) & 0x7F));
  AddMidiByte(aStream, static_cast<uint8_t>(aValue & 0x7F));
}

// A name over 16 characters is cut, and a shorter one is padded with zeros.
void TG2FileDataStream::AddMidiName(TStream& aStream, const std::string& aName) {
  std::array<uint8_t, kNameLength> raw{};
  for (size_t i = 0; i < raw.size() && i < aName.size(); ++i) raw[i] = static_cast<uint8_t>(aName[i]);
  AddMidiName(aStream, raw);
}

// The closing zero comes on top of the 16 bytes, so a name that fills them all is still ended by
// one.
void TG2FileDataStream::AddMidiName(TStream& aStream, const std::array<uint8_t, 16>& aRaw) {
  for (uint8_t c : aRaw) AddMidiByte(aStream, static_cast<uint8_t>(c & 0x7F));
  AddMidiByte(aStream, 0);
}

// Unlike ParseMidiSeptet, this accepts bytes from 0x80 up, as the start and end bytes of a block
// need.
void TG2FileDataStream::ParseMidiConst(TStream& aStream, uint8_t aExpected) {
  const uint8_t b = NextByte(aStream);
  if (b != aExpected) throw EG2Error("Invalid MIDI dump, " + Hex2(aExpected) + " expected but " + Hex2(b) + " read");
  FChecksum = (FChecksum + b) & 0x7F;
}

uint8_t TG2FileDataStream::ParseMidiSeptet(TStream& aStream) {
  const uint8_t b = NextByte(aStream);
  if (b >= 0x80) throw EG2Error("Invalid MIDI dump, " + Hex2(b) + " is not MIDI data");
  FChecksum = (FChecksum + b) & 0x7F;
  return b;
}

int TG2FileDataStream::ParseMidiInt(TStream& aStream) {
  // Read in a statement of its own because C++ does not fix the order in which the operands of +
  // are evaluated, and the high septet comes first.
  const int high = ParseMidiSeptet(aStream);
  return high * 128 + ParseMidiSeptet(aStream);
}

// Always consumes 17 bytes. Zeros are left out of the text wherever they stand, while aRaw, which
// may be null, receives all 16 septets unchanged.
std::string TG2FileDataStream::ParseMidiString(TStream& aStream, std::array<uint8_t, 16>* aRaw) {
  std::string name;
  for (size_t i = 0; i < kNameLength; ++i) {
    const uint8_t c = ParseMidiSeptet(aStream);
    if (aRaw) (*aRaw)[i] = c;
    if (c != 0) name += static_cast<char>(c);
  }
  ParseMidiConst(aStream, 0);
  return name;
}

// Needs unread bits in aChunk, starting at a byte boundary: the final data byte is written even
// for a count of 0. SaveMidiToStream's loop condition sees to that.
void TG2FileDataStream::CreateMidiBlock(int aBlockNumber, int aBlockCount, TPatchChunk& aChunk, TStream& aMidi) {
  FChecksum = 0;
  uint8_t dataType;
  if (FPatchType == PATCH_DATA)
    dataType = kPatchDataType;
  else if (FPatchType == PERF_DATA)
    dataType = kPerformanceDataType;
  else
    throw EG2Error("Unknown data type.");
  const int64_t bitsLeft = aChunk.GetReadBufferBitsLeft();
  // Rounds up to whole septets: 2 bytes are 16 bits and give (16 + 6) / 7 = 3 data bytes.
  const int count = static_cast<int>(std::min<int64_t>((bitsLeft + 6) / 7, MIDI_BLOCK_SIZE));
  TMidiBlockHead head;
  head.DataType = dataType;
  head.Slot = static_cast<uint8_t>(FMidiSlot & 0x7F);  // slot index, as read (0 for a new object)
  head.Block = aBlockNumber;
  head.BlockCount = aBlockCount;
  head.Name = FMidiName;  // as read; "No name" for a new object (AddMidiName keeps 7 bits)
  head.DataCount = count;
  AddMidiHead(aMidi, head);
  for (int i = 0; i < count - 1; ++i) AddMidiByte(aMidi, static_cast<uint8_t>(aChunk.ReadBits(7)));
  // The last byte takes the bits up to the next byte boundary, at the high end of its 7 bits.
  const int k = static_cast<int>(aChunk.GetReadBufferBitsLeft() % 8);
  // For those 2 bytes, two septets take 14 bits, so k is 2 and the last two bits are shifted left
  // by 5. In a full block k is 6.
  AddMidiByte(aMidi, static_cast<uint8_t>(aChunk.ReadBits(static_cast<uint8_t>(k)) << (7 - k)));
  const uint8_t checksum = static_cast<uint8_t>(FChecksum & 0x7F);
  AddMidiByte(aMidi, checksum);
  AddMidiByte(aMidi, kSysExEnd);
}

void TG2FileDataStream::SaveMidiToStream(TStream& aStream) {
  if (FPatchType != PATCH_DATA && FPatchType != PERF_DATA) throw EG2Error("Unknown data type.");
  TMemoryStream data;
  // Stands for an empty text header: the loader skips everything up to the first zero byte, so the
  // carried bytes can be loaded like a file.
  data.WriteByte(0);
  WriteData(data);
  data.SetPosition(0);
  TPatchChunk chunk(data);
  chunk.ReadBuffer(static_cast<uint32_t>(data.Size()));
  // A full block carries 478 septets and 6 bits, up to a byte boundary. The count is that
  // of the blocks written: counting 7 bits for every septet would give one block too few
  // when the last block holds only the final byte or so.
  constexpr int64_t kBitsPerBlock = (MIDI_BLOCK_SIZE - 1) * 7 + 6;
  const int64_t bits = chunk.GetReadBufferBitsLeft();
  // Rounds up. For 3353 bytes, 26824 bits at 3352 a block make 9 blocks; at 7 bits for all 479
  // septets it would come to exactly 8.
  const int blockCount = static_cast<int>((bits + kBitsPerBlock - 1) / kBitsPerBlock);
  for (int block = 0; chunk.GetReadBufferBitsLeft() > 0; ++block) CreateMidiBlock(block, blockCount, chunk, aStream);
}

// Returns the carried bytes, rewound to the start, with their leading zero byte and CRC; the CRC
// is left for the file loader to check. The type, slot and name go into this object and may
// already have changed when an error is thrown. An empty stream gives an empty result.
std::unique_ptr<TMemoryStream> TG2FileDataStream::CreateFromMidiStream(TStream& aStream,
                                                                        std::vector<std::string>* aLogLines) {
  auto output = std::make_unique<TMemoryStream>();
  uint8_t pending = 0;  // bits of the output byte being completed
  int pendingBits = 0;
  // Appends the low bits of value, highest first, and writes out each byte as it fills up.
  auto appendBits = [&](uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      pending = static_cast<uint8_t>(pending << 1 | ((value >> i) & 1));
      if (++pendingBits == 8) {
        output->WriteByte(pending);
        pending = 0;
        pendingBits = 0;
      }
    }
  };

  aStream.SetPosition(0);
  int expectedBlock = 0;
  // -1 means that no block has been read yet; a count from a head cannot be negative.
  int blockCount = -1;
  while (aStream.Remaining() > 0) {
    FChecksum = 0;
    TMidiBlockHead head;
    ParseMidiHead(aStream, head);
    if (head.DataType == kPatchDataType)
      FPatchType = PATCH_DATA;
    else if (head.DataType == kPerformanceDataType)
      FPatchType = PERF_DATA;
    else
      throw EG2Error("Invalid MIDI, data type changed during load");
    const int block = head.Block;
    if (block != expectedBlock)
      throw EG2Error("Invalid MIDI, block " + std::to_string(expectedBlock) + " expected but block " +
                     std::to_string(block) + " seen");
    const int count = head.BlockCount;
    if (blockCount < 0)
      blockCount = count;
    else if (count != blockCount)
      throw EG2Error("Block count changed during MIDI load (" + std::to_string(blockCount) + " -> " +
                     std::to_string(count) + ")");
    if (expectedBlock == 0) {
      FMidiSlot = head.Slot;
      FMidiName = head.Name;
    }
    const int n = head.DataCount;
    const int64_t outputStart = output->Size();
    // Each block starts with no bits pending, because the last septet of the one before completed
    // its byte.
    for (int i = 0; i < n - 1; ++i) appendBits(ParseMidiSeptet(aStream), 7);
    if (n > 0) {
      // Only the high bits that complete the byte count. With 3 data bytes, 6 bits are pending
      // after two septets, so the last is shifted right by 5 and gives 2 bits. With none pending
      // the shift would be by -1, hence the separate case.
      const uint8_t last = ParseMidiSeptet(aStream);
      if (pendingBits == 0)
        output->WriteByte(0);
      else
        appendBits(static_cast<uint32_t>(last >> (7 - (8 - pendingBits))), 8 - pendingBits);
    }
    // Copied first, because reading the checksum byte adds it to FChecksum as well.
    const int checksum = FChecksum;
    if (ParseMidiSeptet(aStream) != checksum)
      throw EG2Error("Invalid MIDI data, checksum error in block " + std::to_string(block));
    ParseMidiConst(aStream, kSysExEnd);
    if (aLogLines) {
      std::string name;
      for (uint8_t c : head.Name)
        if (c != 0) name += static_cast<char>(c);
      std::string line = "Block : " + std::to_string(block) + " Count : " + std::to_string(count) + " Name : " + name +
                         " Data : ";
      for (int64_t i = outputStart; i < output->Size(); ++i) line += Hex2(output->Memory()[i]) + " ";
      aLogLines->push_back(line);
    }
    ++expectedBlock;
  }
  output->SetPosition(0);
  return output;
}

}  // namespace g2
