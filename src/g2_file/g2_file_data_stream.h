#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g2_consts.h"
#include "g2_object.h"
#include "patch_chunk.h"
#include "stream.h"

namespace g2 {

// The common base of the patch and the performance: the two bytes that precede their
// chunk data (data format version and data kind) and the chunk reader and writer that
// both implement.
class TG2FileDataStream : public TObject {
public:
  // Reads the object from its chunk sequence; nothing in the base.
  virtual void Read(TPatchChunk& aChunk);
  // Writes the object as its chunk sequence with aVariationCount variations; nothing in the base.
  virtual void Write(TPatchChunk& aChunk, int aVariationCount);

  uint8_t Version() const { return FVersion; }
  void SetVersion(uint8_t value) { FVersion = value; }
  uint8_t PatchType() const { return FPatchType; }
  void SetPatchType(uint8_t value) { FPatchType = value; }

  // Brings the object to its new state; nothing in the base.
  virtual void Init() {}

  // --- Patch and performance files: a text header, a zero byte, Version, PatchType,
  // the chunk data and the CRC of everything after the zero byte.

  // The first header line of every file, kept as the bytes the G2's files carry.
  static const std::array<uint8_t, 37> FILE_FORMAT_LINE;
  // Consumes the text header up to and including its zero byte (or to the end of the
  // stream) from position 0, then reads Version and PatchType through aChunk so that they
  // enter its CRC. Returns false.
  bool LoadFileHeader(TStream& aStream, TPatchChunk& aChunk);
  // Loads a file of this object's own kind into it: Init, header, first chunk, Read, then
  // the CRC. Raises "Crc error." when the CRC differs, "The file holds no patch." (or
  // "... no performance.") for a file of the other kind, and the chunk readers' errors;
  // on any error the object gets back what it held before. Returns true.
  bool LoadFromFile(TStream& aStream, std::vector<std::string>* aLogLines = nullptr);
  // Writes the file from position 0 of aStream.
  void SaveToFile(TStream& aStream);

  // Loads a patch or performance file of either kind and returns a new TG2FilePatch or
  // TG2FilePerformance (by the file's data kind), which the caller owns. Raises
  // "Crc error." and the chunk readers' errors.
  static std::unique_ptr<TG2FileDataStream> LoadFileData(TStream& aStream, std::vector<std::string>* aLogLines = nullptr);
  // Loads a MIDI dump likewise; the kind is the dump's data type. The CRC of the carried
  // data is checked too ("Crc error.").
  static std::unique_ptr<TG2FileDataStream> LoadMidiData(TStream& aStream, std::vector<std::string>* aLogLines = nullptr);

  // --- VST 2 preset files: a header (program file "FPCh" for a patch, bank file "FBCh"
  // for a performance) followed by the patch or performance file.

  // Writes a program file of this patch, named aProgramName (28 bytes at most).
  void SaveAsFXP(TStream& aStream, const std::string& aProgramName);
  // Writes a bank file of this performance.
  void SaveAsFXB(TStream& aStream);
  // Loads a bank file (or, LoadFromFXP, a program file) into this object. Raises "Unknown
  // filetype" for another header, "Read error" when the file is shorter than its header
  // says, and the errors of LoadFromFile.
  bool LoadFromFXB(TStream& aStream);
  bool LoadFromFXP(TStream& aStream);

  // --- MIDI system-exclusive dumps: the bytes of a file after its header (with a zero
  // byte in front), cut into blocks of 7-bit data with their own checksums.

  // Writes this object as a dump. Raises "Unknown data type." for a PatchType other than
  // 0 or 1.
  void SaveMidiToStream(TStream& aStream);
  // Decodes every block of a dump into the bytes it carries; PatchType takes the dump's
  // data type. Raises the dump errors ("Invalid MIDI dump, F0 expected but 00 read", ...).
  // With aLogLines, adds one line per block.
  std::unique_ptr<TMemoryStream> CreateFromMidiStream(TStream& aStream, std::vector<std::string>* aLogLines);

  // Reads a G2 string at the stream's position: bytes up to a zero byte (consumed, not
  // part of the name) or 16 characters; the name also ends where the stream ends.
  static std::string ReadG2String(TStream& stream);
  // Writes value as a G2 string: its first 16 characters, and a zero byte when it is
  // shorter. Raises "Write error." when the stream does not take a byte.
  static void WriteG2String(TStream& stream, const std::string& value);

protected:
  // Reads the two CRC bytes after the chunk data; raises "Crc error." when they are
  // missing or differ from aChunk's read CRC.
  static void CheckCrc(TStream& aStream, const TPatchChunk& aChunk);
  // A new object of the kind aPatchType (patch or performance) read from aChunk, whose
  // first chunk is read here.
  static std::unique_ptr<TG2FileDataStream> LoadFileStream(uint8_t aPatchType, TPatchChunk& aChunk);
  // Chunks that precede Write's sequence in a file or dump (the performance's settings).
  virtual void WriteLeadingChunks(TPatchChunk& /*aChunk*/) {}
  // Writes Version, PatchType, the leading chunks, Write with 9 variations and the CRC.
  void WriteData(TStream& aStream);
  // One block of a dump, with the data taken from aChunk's body.
  void CreateMidiBlock(int aBlockNumber, int aBlockCount, TPatchChunk& aChunk, TStream& aMidi);
  void ParseMidiConst(TStream& aStream, uint8_t aExpected);
  uint8_t ParseMidiSeptet(TStream& aStream);
  int ParseMidiInt(TStream& aStream);
  std::string ParseMidiString(TStream& aStream);
  void AddMidiByte(TStream& aStream, uint8_t aValue);
  void AddMidiInt(TStream& aStream, int aValue);
  void AddMidiName(TStream& aStream, const std::string& aName);

  int FChecksum = 0;  // running checksum of the MIDI block being written or read
  uint8_t FVersion = 0;
  uint8_t FPatchType = 0;
};

}  // namespace g2
