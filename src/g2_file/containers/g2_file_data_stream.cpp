#include "g2_file_data_stream.h"

#include <algorithm>
#include <cstring>

#include "container_format.h"
#include "g2_exception.h"

namespace g2 {

void TG2FileDataStream::Read(TPatchChunk& /*aChunk*/) {}

void TG2FileDataStream::Write(TPatchChunk& /*aChunk*/, int /*aVariationCount*/) {}

// "Version=" and the G2's file format name, as the first line of every file.
const std::array<uint8_t, 37> TG2FileDataStream::FILE_FORMAT_LINE = {
    0x56, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x3D, 0x4E, 0x6F, 0x72, 0x64, 0x20, 0x4D, 0x6F, 0x64, 0x75, 0x6C, 0x61,
    0x72, 0x20, 0x47, 0x32, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x20, 0x46, 0x6F, 0x72, 0x6D, 0x61, 0x74, 0x20, 0x31};

namespace {

constexpr uint32_t kDataHeaderSize = 2;  // Version and PatchType

// Moves to position 0 and past the text header: up to and including its zero byte, or to
// the end of the stream.
void SkipFileHeader(TStream& aStream) {
  aStream.SetPosition(0);
  // In blocks: the text lines are some hundred bytes.
  std::array<uint8_t, 128> block;
  int64_t blockStart = 0;
  while (const size_t got = aStream.Read(block.data(), block.size())) {
    if (const void* zero = std::memchr(block.data(), 0, got)) {
      aStream.SetPosition(blockStart + (static_cast<const uint8_t*>(zero) - block.data()) + 1);
      return;
    }
    blockStart += static_cast<int64_t>(got);
  }
}

void WriteBytes(TStream& stream, const void* data, size_t size) {
  if (stream.Write(data, size) != size) throw EG2Error("Write error");
}

void WriteLine(TStream& stream, const std::string& line) { WriteBytes(stream, (line + "\r\n").data(), line.size() + 2); }

}  // namespace

TBoundedStream TG2FileDataStream::DataBeforeCrc(TStream& aStream) {
  const int64_t position = aStream.Position();
  SkipFileHeader(aStream);
  const int64_t chunksStart = aStream.Position() + kDataHeaderSize;
  aStream.SetPosition(position);
  const int64_t crcStart = aStream.Size() - static_cast<int64_t>(container_format::kFileCrcSize);
  return {aStream, 0, TPatchChunk::SequenceEnd(aStream, chunksStart, crcStart)};
}

void TG2FileDataStream::CheckCrc(TStream& aStream, const TPatchChunk& aChunk) {
  uint8_t crc[2];
  if (aStream.Read(crc, 2) != 2) throw EG2EndOfData("Crc error.");  // the file ends before its CRC
  if ((crc[0] << 8 | crc[1]) != aChunk.FReadCrc) throw EG2Error("Crc error.");
}

bool TG2FileDataStream::LoadFileHeader(TStream& aStream, TPatchChunk& aChunk) {
  SkipFileHeader(aStream);
  aChunk.ReadBuffer(kDataHeaderSize);
  FVersion = static_cast<uint8_t>(aChunk.ReadBits(8));
  FPatchType = static_cast<uint8_t>(aChunk.ReadBits(8));
  return false;
}

void TG2FileDataStream::WriteData(TStream& aStream) {
  TPatchChunk chunk(aStream);
  chunk.WriteBits(FVersion, 8);
  chunk.WriteBits(FPatchType, 8);
  chunk.Flush();
  WriteLeadingChunks(chunk);
  Write(chunk, NVARIATIONS);
  chunk.WriteCrc(aStream);
}

void TG2FileDataStream::SaveToFile(TStream& aStream) {
  aStream.SetPosition(0);
  WriteBytes(aStream, FILE_FORMAT_LINE.data(), FILE_FORMAT_LINE.size());
  WriteBytes(aStream, "\r\n", 2);
  WriteLine(aStream, FPatchType == PERF_DATA ? "Type=Performance" : "Type=Patch");
  WriteLine(aStream, "Version=23");
  WriteLine(aStream, "Info=BUILD 320");
  WriteBytes(aStream, "", 1);
  WriteData(aStream);
}

std::unique_ptr<TG2FileDataStream> TG2FileDataStream::CreateLoadTarget() const {
  return std::make_unique<TG2FileDataStream>();
}

void TG2FileDataStream::TakeContents(TG2FileDataStream& aLoaded) {
  std::swap(FVersion, aLoaded.FVersion);
  std::swap(FPatchType, aLoaded.FPatchType);
  std::swap(FMidiName, aLoaded.FMidiName);
  std::swap(FMidiSlot, aLoaded.FMidiSlot);
}

bool TG2FileDataStream::LoadFromFile(TStream& aStream, std::vector<std::string>* aLogLines) {
  // Everything is read into a fresh object, so a failed load leaves this one untouched
  // and nothing this object holds has to be written or read back.
  std::unique_ptr<TG2FileDataStream> loaded = CreateLoadTarget();
  loaded->LoadNewFromFile(aStream, aLogLines);
  TakeContents(*loaded);
  FUnreadBytes = loaded->FUnreadBytes;
  return true;
}

bool TG2FileDataStream::LoadNewFromFile(TStream& aStream, std::vector<std::string>* aLogLines) {
  const uint8_t expectedType = FPatchType;
  TBoundedStream data = DataBeforeCrc(aStream);
  TPatchChunk chunk(data);
  chunk.FLogLines = aLogLines;
  LoadFileHeader(aStream, chunk);
  // A file of the other kind would be read as this one and then saved with the wrong
  // header; it is refused.
  if (FPatchType != expectedType)
    throw EG2Error(expectedType == PERF_DATA ? "The file holds no performance." : "The file holds no patch.");
  chunk.ReadChunk();
  Read(chunk);
  CheckCrc(aStream, chunk);
  FUnreadBytes = aStream.Remaining();
  return true;
}

}  // namespace g2
