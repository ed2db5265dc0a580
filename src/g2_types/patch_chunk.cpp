/*
 * Reads and writes chunks made of an id byte, a two-byte length and a body. On the way in,
 * ReadChunk takes the header and ReadBuffer fills FReadBody, which the bit reader then serves to
 * ReadName and ReadPadding. On the way out, bits gather in FBitWriter until WriteBody or Flush
 * sends them to the stream. FReadCrc and FWriteCrc run on from chunk to chunk, so WriteCrc belongs
 * after the last chunk it is to cover.
 */
#include "patch_chunk.h"

#include <algorithm>
#include <cstring>

#include "crc_g2.h"
#include "g2_exception.h"
#include "g2_string.h"
#include "hex_dump.h"

namespace g2 {

namespace {
constexpr size_t kMaxBodySize = 0xFFFF;
constexpr size_t kHeaderSize = 3;  // id, then the body length high byte first

// Both xor-shifts and the odd multiplier are reversible, so two different inputs never mix to the
// same value.
uint64_t Mix(uint64_t aValue) {
  aValue ^= aValue >> 32;
  aValue *= 0xD6E8FEB86659FD93u;
  return aValue ^ aValue >> 32;
}

// A digest of the body aData[0, aSize) followed by the byte aLast: the same body gives
// the same digest; another body almost surely another.
uint64_t BodyDigest(const uint8_t* aData, size_t aSize, uint8_t aLast) {
  // The size enters the seed, so bodies that differ only in their length start from different
  // states.
  uint64_t digest = Mix(0x9E3779B97F4A7C15u ^ aSize);
  size_t i = 0;
  for (; i + 8 <= aSize; i += 8) {
    uint64_t word;
    // Copied rather than cast, because aData + i need not be aligned for a 64-bit read.
    std::memcpy(&word, aData + i, sizeof word);
    digest = Mix(digest ^ word);
  }
  uint64_t tail = aLast;
  // At most seven bytes are left here, so with aLast they fit 64 bits and nothing is shifted out.
  // For size 10 one word is taken above and the tail becomes aLast, aData[8], aData[9].
  for (; i < aSize; ++i) tail = tail << 8 | aData[i];
  return Mix(digest ^ tail);
}
}  // namespace

// Hops from header to header without reading bodies. A chunk that starts before aLimit counts
// whole: from 0 with limit 10, lengths 4 and 5 lead to 7 and then 15, and 15 is returned if the
// stream is that long.
int64_t TPatchChunk::SequenceEnd(TStream& aStream, int64_t aFrom, int64_t aLimit) {
  const int64_t position = aStream.Position();
  const int64_t size = aStream.Size();
  int64_t at = aFrom;
  while (at < aLimit) {
    uint8_t header[kHeaderSize];
    aStream.SetPosition(at);
    if (aStream.Read(header, kHeaderSize) != kHeaderSize) break;
    at += static_cast<int64_t>(kHeaderSize) + (header[1] << 8 | header[2]);
  }
  aStream.SetPosition(position);
  // Still below aLimit means that a header was cut short, so the sequence is taken to run to the
  // stream's end.
  return at < aLimit ? size : std::min(at, size);
}

// The stream is borrowed and must outlive this object.
TPatchChunk::TPatchChunk(TStream& stream) : FStream(&stream) {}

// Returns 0 to 255, or -1 at the end of the stream, and leaves the position where it was.
int TPatchChunk::PeekID() {
  uint8_t id;
  if (!FStream->ReadByte(id)) return -1;
  FStream->Seek(-1, TSeekOrigin::soCurrent);
  return id;
}

void TPatchChunk::ReadChunk() {
  uint8_t header[kHeaderSize];
  for (uint8_t& b : header)
    if (!FStream->ReadByte(b)) throw EG2EndOfData("Error reading chunk.");
  FId = header[0];
  FSize = static_cast<uint16_t>(header[1] << 8 | header[2]);
  if (FLogLines) {
    FLogLines->push_back("Chunk id: " + HexText(FId, 2) + ", size: " + std::to_string(FSize));
    // The dump needs FSize set and the stream at the body's first byte; it restores the position
    // for ReadBuffer.
    DumpChunkData(*FStream);
  }
  FReadCrc = CrcG2(FReadCrc, header, sizeof header);
  ReadBuffer(FSize);
}

void TPatchChunk::ReadBuffer(uint32_t size) {
  // Never allocate more than the stream can give: a length field is outside input.
  if (FStream->Remaining() < static_cast<int64_t>(size)) throw EG2EndOfData("Read error");
  FReadBody.resize(size);
  if (FStream->Read(FReadBody.data(), size) != size) throw EG2EndOfData("Read error");
  // The running CRC takes the body after the header, the same order as in WriteBody. The logged
  // CRC below starts from zero and covers this body alone.
  FReadCrc = CrcG2(FReadCrc, FReadBody.data(), size);
  if (FLogLines) {
    // "Caluclated" is the G2 log's own spelling, kept on purpose: do not correct it.
    FLogLines->push_back("Caluclated Crc : " + HexText(CrcG2(0, FReadBody.data(), size), 4));
    FLogLines->push_back("");
  }
  // Attached only after the resize, which may move the bytes.
  FBitReader.Attach(FReadBody.data(), size);
}

std::string TPatchChunk::ReadName() {
  // A body that ends inside the name raises "Read error." (ReadBits).
  return ReadG2StringFrom([this](uint8_t& b) {
    b = static_cast<uint8_t>(ReadBits(8));
    return true;
  });
}

// The bytes only join FBitWriter here; the stream gets them with the next WriteChunk or Flush.
void TPatchChunk::WriteName(const std::string& value) {
  const std::string bytes = G2StringBytes(value);
  FBitWriter.AppendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void TPatchChunk::WriteToStream(const uint8_t* data, size_t size) {
  if (size > 0 && FStream->Write(data, size) != size) throw EG2Error("Write error");
}

// Captures non-zero bits left over in the last byte, so that WriteChunk can write them again. Zero
// bits need no record, as zero is the default fill.
TChunkPadding TPatchChunk::ReadPadding() const {
  const int64_t bits = FBitReader.BitsLeft();
  if (bits <= 0 || bits >= 8) return {};
  // With 3 bits left and a last byte of 0xAD the mask is 0x07: the value kept is 5, and 0xA8 goes
  // into the digest.
  const auto mask = static_cast<uint8_t>((1u << bits) - 1);
  const size_t size = FReadBody.size();
  const uint8_t last = FReadBody[size - 1];
  if ((last & mask) == 0) return {};
  return {BodyDigest(FReadBody.data(), size - 1, static_cast<uint8_t>(last & ~mask)), static_cast<uint16_t>(size),
          static_cast<uint8_t>(bits), static_cast<uint8_t>(last & mask)};
}

void TPatchChunk::WriteChunk(uint8_t aId, const TChunkPadding& aKept) {
  uint8_t fill = 0;
  if (aKept.Bits != 0 && FBitWriter.GetWriteBufferBitsLeft() == aKept.Bits) {
    const std::vector<uint8_t>& whole = FBitWriter.Bytes();
    // The last byte is still pending, so a kept Size of 20 matches 19 whole bytes. The old padding
    // returns only if the rest of the body is unchanged.
    if (whole.size() + 1 == aKept.Size &&
        BodyDigest(whole.data(), whole.size(), FBitWriter.PendingByte()) == aKept.Digest)
      fill = aKept.Value;
  }
  WriteBody(aId, fill);
}

void TPatchChunk::WriteChunk(uint8_t aId) { WriteBody(aId, 0); }

void TPatchChunk::WriteBody(uint8_t aId, uint8_t aFill) {
  // Flushed first, so that the size and the CRC include the last partial byte.
  FBitWriter.FlushPending(aFill);
  const size_t size = FBitWriter.Bytes().size();
  // A longer body cannot be described by the 16-bit length; writing it would corrupt
  // every chunk after it.
  if (size > kMaxBodySize) throw EG2Error("Write error");
  // A size of 300 (0x012C) gives the length bytes 0x01 and 0x2C.
  const uint8_t header[3] = {aId, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  FWriteCrc = CrcG2(FWriteCrc, header, sizeof header);
  FWriteCrc = CrcG2(FWriteCrc, FBitWriter.Bytes().data(), size);
  WriteToStream(header, sizeof header);
  WriteToStream(FBitWriter.Bytes().data(), size);
  FBitWriter.Clear();
}

// Writes the gathered bytes bare, without id or length, but still counts them in FWriteCrc.
void TPatchChunk::Flush() {
  FBitWriter.FlushPending();
  const size_t size = FBitWriter.Bytes().size();
  FWriteCrc = CrcG2(FWriteCrc, FBitWriter.Bytes().data(), size);
  WriteToStream(FBitWriter.Bytes().data(), size);
  FBitWriter.Clear();
}

// Goes to aStream, high byte first, and is not itself counted in FWriteCrc.
void TPatchChunk::WriteCrc(TStream& aStream) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(FWriteCrc >> 8), static_cast<uint8_t>(FWriteCrc)};
  if (aStream.Write(bytes, 2) != 2) throw EG2Error("Write error");
}

// Right-aligns to three characters: 5, 127 and 1000 give "  5 127 1000". Longer numbers are not
// cut.
std::string TPatchChunk::LogColumns(std::initializer_list<int> values) {
  std::string line;
  for (int value : values) {
    if (!line.empty()) line += ' ';
    const std::string digits = std::to_string(value);
    if (digits.size() < 3) line.append(3 - digits.size(), ' ');
    line += digits;
  }
  return line;
}

void TPatchChunk::DumpChunkData(TStream& aStream) {
  if (!FLogLines) return;
  const int64_t position = aStream.Position();
  // The bytes there are: none for a stream whose position is past its end.
  const size_t size = static_cast<size_t>(std::clamp<int64_t>(aStream.Remaining(), 0, FSize));
  std::vector<uint8_t> bytes(size);
  bytes.resize(aStream.Read(bytes.data(), size));
  aStream.SetPosition(position);
  HexDump(bytes.data(), bytes.size(), [this](const std::string& line) { FLogLines->push_back(line); });
}

}  // namespace g2
