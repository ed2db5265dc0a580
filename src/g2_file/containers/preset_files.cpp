// Loading files of either kind, and the VST 2 program and bank files.
#include <cstring>

#include "container_format.h"
#include "g2_exception.h"
#include "g2_file_data_stream.h"
#include "g2_file_patch.h"
#include "g2_file_performance.h"

namespace g2 {

namespace {

namespace cf = container_format;

void PutMagic(std::vector<uint8_t>& out, const char* magic) { out.insert(out.end(), magic, magic + cf::kMagicSize); }

// Writes the high byte first, so 0x01020304 becomes 01 02 03 04. ReadInt is its inverse, and both
// sides have to keep the same byte order.
void PutInt(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The preset header, then the file itself.
void WritePreset(TStream& aStream, TG2FileDataStream& aData, bool aBank, const std::string& aProgramName) {
  // The file is rendered into memory first because its size goes into the header twice, ahead of
  // the data itself.
  TMemoryStream file;
  aData.SaveToFile(file);
  const auto fileSize = static_cast<uint32_t>(file.Size());
  const size_t headerSize = aBank ? cf::kBankHeaderSize : cf::kProgramHeaderSize;
  std::vector<uint8_t> header;
  header.reserve(headerSize);
  PutMagic(header, cf::kPresetMagic);
  // The outer size counts everything from kPresetSizeFieldStart on: the rest of the header plus
  // the file.
  PutInt(header, fileSize + static_cast<uint32_t>(headerSize - cf::kPresetSizeFieldStart));
  PutMagic(header, aBank ? cf::kBankMagic : cf::kProgramMagic);
  PutInt(header, cf::kPresetVersion);
  PutMagic(header, cf::kPluginId);
  PutInt(header, cf::kPresetVersion);  // the plug-in's version
  PutInt(header, cf::kProgramCount);
  if (aBank) {
    header.insert(header.end(), cf::kBankReservedSize, 0);
  } else {
    // A longer name is cut and a shorter one filled up with zeros, so the header length does not
    // depend on the name. A name that fills the field has no zero after it.
    const size_t length = std::min(aProgramName.size(), cf::kProgramNameSize);
    header.insert(header.end(), aProgramName.begin(), aProgramName.begin() + static_cast<long>(length));
    header.insert(header.end(), cf::kProgramNameSize - length, 0);
  }
  // The file's size forms the last four header bytes, which is where ReadPreset looks for it.
  PutInt(header, fileSize);
  if (aStream.Write(header.data(), header.size()) != header.size()) throw EG2Error("Write error");
  file.SaveToStream(aStream);
}

uint32_t ReadInt(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Checks the preset header at the stream's start and copies the file it holds to aFile.
void ReadPreset(TStream& aStream, bool aBank, TMemoryStream& aFile) {
  const size_t headerSize = aBank ? cf::kBankHeaderSize : cf::kProgramHeaderSize;
  std::vector<uint8_t> header(headerSize);
  aStream.SetPosition(0);
  const size_t got = aStream.Read(header.data(), headerSize);
  // Compares only bytes that were really read. Without the check on got, a short stream would be
  // compared with the zeros the vector was filled with.
  const auto magicAt = [&](size_t offset, const char* magic) {
    return got >= offset + cf::kMagicSize && std::memcmp(header.data() + offset, magic, cf::kMagicSize) == 0;
  };
  // The magics are tested before the header's length: a foreign or very short stream is an unknown
  // file type, while one that breaks off after the plug-in id is an end of data.
  if (!magicAt(0, cf::kPresetMagic) || !magicAt(cf::kKindOffset, aBank ? cf::kBankMagic : cf::kProgramMagic) ||
      !magicAt(cf::kPluginIdOffset, cf::kPluginId))
    throw EG2Error("Unknown filetype");
  if (got < headerSize) throw EG2EndOfData("Read error");
  const uint32_t chunkSize = ReadInt(header.data() + headerSize - 4);
  // The size comes from the file, so it is held against what the stream still has before anything
  // is copied.
  if (aStream.Remaining() < chunkSize) throw EG2EndOfData("Read error");
  aFile.CopyFrom(aStream, chunkSize);
  aFile.SetPosition(0);
}

}  // namespace

// Any type other than PATCH_DATA is built as a performance. The first chunk is read here, before
// the new object's Read gets it.
std::unique_ptr<TG2FileDataStream> TG2FileDataStream::LoadFileStream(uint8_t aPatchType, TPatchChunk& aChunk) {
  std::unique_ptr<TG2FileDataStream> result;
  if (aPatchType != PATCH_DATA)
    result = Construct<TG2FilePerformance>();
  else
    result = Construct<TG2FilePatch>();
  aChunk.ReadChunk();
  result->Read(aChunk);
  return result;
}

std::unique_ptr<TG2FileDataStream> TG2FileDataStream::LoadFileData(TStream& aStream,
                                                                   std::vector<std::string>* aLogLines) {
  TBoundedStream data = DataBeforeCrc(aStream);
  TPatchChunk chunk(data);
  chunk.FLogLines = aLogLines;
  // The class to create depends on the type in the header, so a temporary object reads the header
  // first and its version and type are copied to the result afterwards.
  TG2FileDataStream header;
  header.LoadFileHeader(aStream, chunk);
  std::unique_ptr<TG2FileDataStream> result = LoadFileStream(header.FPatchType, chunk);
  result->FVersion = header.FVersion;
  result->FPatchType = header.FPatchType;
  // Checked once the contents have been parsed; if it throws, the unique_ptr frees the result.
  CheckCrc(aStream, chunk);
  return result;
}

std::unique_ptr<TG2FileDataStream> TG2FileDataStream::LoadMidiData(TStream& aStream,
                                                                   std::vector<std::string>* aLogLines) {
  TG2FileDataStream decoder;
  std::unique_ptr<TMemoryStream> data = decoder.CreateFromMidiStream(aStream, aLogLines);
  uint8_t zero;
  // One byte ahead of the file data is taken off before DataBeforeCrc gets the stream. Its value
  // is not looked at, but its absence is an error.
  if (!data->ReadByte(zero)) throw EG2Error("Read error");
  TBoundedStream chunkData = DataBeforeCrc(*data);
  TPatchChunk chunk(chunkData);
  chunk.FLogLines = aLogLines;
  chunk.ReadBuffer(2);  // version and type, which the CRC covers
  // Takes the first of the two bytes; the type is already known from the decoder.
  const auto version = static_cast<uint8_t>(chunk.ReadBits(8));
  std::unique_ptr<TG2FileDataStream> result = LoadFileStream(decoder.FPatchType, chunk);
  result->FVersion = version;
  result->FPatchType = decoder.FPatchType;
  result->TakeMidiFields(decoder);
  // The block checksums are seven bits each; the CRC of the carried file data is
  // checked as well, so that a damaged dump is not taken for a patch.
  CheckCrc(*data, chunk);
  return result;
}

void TG2FileDataStream::SaveAsFXP(TStream& aStream, const std::string& aProgramName) {
  WritePreset(aStream, *this, false, aProgramName);
}

void TG2FileDataStream::SaveAsFXB(TStream& aStream) { WritePreset(aStream, *this, true, ""); }

// Failures arrive as exceptions, so the return value is true whenever the call returns. Bytes left
// in aStream behind the embedded file are added to FUnreadBytes.
bool TG2FileDataStream::LoadFromFXB(TStream& aStream) {
  TMemoryStream file;
  ReadPreset(aStream, true, file);
  LoadFromFile(file);
  FUnreadBytes += aStream.Remaining();
  return true;
}

bool TG2FileDataStream::LoadFromFXP(TStream& aStream) {
  TMemoryStream file;
  ReadPreset(aStream, false, file);
  LoadFromFile(file);
  FUnreadBytes += aStream.Remaining();
  return true;
}

}  // namespace g2
