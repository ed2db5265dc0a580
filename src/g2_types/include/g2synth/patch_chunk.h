#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <g2synth/bit_stream.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/stream.h>

namespace g2 {

// The bits after the last field of a chunk as read, when they are not all zero: the G2's
// own files leave values there. Digest and Size describe the body without them, so that
// a writer puts them back only onto the same body; a new or changed body gets zero bits.
struct G2SYNTH_EXPORT TChunkPadding {
  uint64_t Digest = 0;
  uint16_t Size = 0;  // body bytes
  uint8_t Bits = 0;   // 1 to 7; 0 when nothing is kept
  uint8_t Value = 0;  // in the Bits low bits
};

// Reads and writes chunks: an id byte, a 16-bit big-endian body length and a body of
// bit-packed fields. One object serves one stream and one pass; it keeps a running CRC
// of everything it read from and wrote to the stream, never reset.
class G2SYNTH_EXPORT TPatchChunk {
public:
  // stream is not owned and must outlive this object.
  explicit TPatchChunk(TStream& stream);
  TPatchChunk(const TPatchChunk&) = delete;
  TPatchChunk& operator=(const TPatchChunk&) = delete;

  // The next byte of the stream without consuming it, or -1 at its end.
  int PeekID();
  // Whether the stream has no byte left: the end of the chunk data it holds.
  bool AtEnd() { return FStream->Remaining() <= 0; }
  // The end of the chunks of aStream that start at aFrom and after it but before aLimit,
  // found by their headers' lengths: where the next one would start, or the end of the
  // stream when one is cut short there (its reader reports it). aStream's position stays.
  static int64_t SequenceEnd(TStream& aStream, int64_t aFrom, int64_t aLimit);
  // Reads the next chunk header and body; raises "Error reading chunk." for a short
  // header and "Read error" for a short body.
  void ReadChunk();
  // Reads size bytes of the stream as the body to read fields from; "Read error" if short.
  void ReadBuffer(uint32_t size);
  // The next field of the body; raises "Read error." past its end.
  uint32_t ReadBits(uint8_t noOffBits) { return FBitReader.ReadBits(noOffBits); }
  // A field of up to TBitReader::kMaxWideBits bits (several fields at once).
  uint64_t ReadWideBits(uint8_t noOffBits) { return FBitReader.ReadWideBits(noOffBits); }
  // The next aCount fields of aBits bits (1 to 8) each into aValues; raises "Read error."
  // (reading nothing) when the body ends inside them.
  void ReadSmallFields(uint8_t* aValues, size_t aCount, uint8_t aBits) {
    FBitReader.ReadSmallFields(aValues, aCount, aBits);
  }
  // Bits of the body not yet read.
  int64_t GetReadBufferBitsLeft() const { return FBitReader.BitsLeft(); }
  // A name of at most 16 characters, ended by a zero byte when shorter.
  std::string ReadName();
  // After the reader of the chunk last read took its fields: the bits after them when
  // fewer than 8 are left and they are not all zero; otherwise nothing kept.
  TChunkPadding ReadPadding() const;

  // Appends a field to the pending body.
  void WriteBits(uint32_t value, uint8_t noOffBits) { FBitWriter.WriteBits(value, noOffBits); }
  // A field of up to 64 bits (several fields at once).
  void WriteWideBits(uint64_t value, uint8_t noOffBits) { FBitWriter.WriteWideBits(value, noOffBits); }
  // Appends the aBits (1 to 8) low bits of each of aValues[0, aCount).
  void WriteSmallFields(const uint8_t* aValues, size_t aCount, uint8_t aBits) {
    FBitWriter.WriteSmallFields(aValues, aCount, aBits);
  }
  int GetWriteBufferBitsLeft() const { return FBitWriter.GetWriteBufferBitsLeft(); }
  // Appends a name as whole bytes: its first 16 characters, and a zero byte when shorter.
  void WriteName(const std::string& value);
  // Writes the pending body as a chunk with id aId; raises "Write error" when the stream
  // does not take it or the body is longer than a chunk can hold.
  void WriteChunk(uint8_t aId);
  // The same, with the padding bits aKept instead of zero bits when the body is the one
  // they were read with.
  void WriteChunk(uint8_t aId, const TChunkPadding& aKept);
  // Writes the pending body without a chunk header.
  void Flush();
  // Writes FWriteCrc to aStream, high byte first.
  void WriteCrc(TStream& aStream);
  // Adds a hex dump of the next FSize bytes of aStream to FLogLines; keeps its position.
  void DumpChunkData(TStream& aStream);
  // Whether a chunk log is attached: readers build their log lines only then.
  bool Logging() const { return FLogLines != nullptr; }
  // Adds line to the chunk log, when there is one.
  void Log(std::string line) {
    if (FLogLines) FLogLines->push_back(std::move(line));
  }
  // The same for a fixed text, which makes no string without a chunk log.
  void Log(const char* line) {
    if (FLogLines) FLogLines->emplace_back(line);
  }
  // The values as columns of the chunk log: each right-aligned in three characters
  // ("%3d"), separated by one blank.
  static std::string LogColumns(std::initializer_list<int> values);

  TStream* FStream;
  uint8_t FId = 0;        // id of the chunk last read
  uint16_t FSize = 0;     // body length of the chunk last read
  std::vector<std::string>* FLogLines = nullptr;  // optional chunk log, not owned
  uint16_t FWriteCrc = 0;
  uint16_t FReadCrc = 0;

private:
  void WriteToStream(const uint8_t* data, size_t size);
  // Writes the body (its pending partial byte completed with aFill) as chunk aId.
  void WriteBody(uint8_t aId, uint8_t aFill);

  TBitReader FBitReader;  // reads FReadBody
  TBitWriter FBitWriter;  // holds the pending body
  std::vector<uint8_t> FReadBody;
};

}  // namespace g2
