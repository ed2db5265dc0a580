#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/bounded_stream.h>
#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/stream.h>

namespace g2 {

struct TMidiBlockHead;

// The common base of the patch and the performance: the two bytes that precede their
// chunk data (data format version and data kind) and the chunk reader and writer that
// both implement.
class G2SYNTH_EXPORT TG2FileDataStream : public TObject {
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
  // stream) from position 0, then reads Version and PatchType through aChunk (which reads
  // aStream or a window of it that shares its position) so that they enter its CRC.
  // Returns false.
  bool LoadFileHeader(TStream& aStream, TPatchChunk& aChunk);
  // Loads a file of this object's own kind: header, first chunk, Read and CRC go into a
  // fresh object (CreateLoadTarget), whose contents this object takes over only when
  // all of it succeeded (TakeContents). Raises "Crc error." when the CRC differs, "The
  // file holds no patch." (or "... no performance.") for a file of the other kind, and
  // the chunk readers' errors; on any error the object keeps what it held. Returns true.
  bool LoadFromFile(TStream& aStream, std::vector<std::string>* aLogLines = nullptr);
  // Loads a file of this object's own kind straight into this object, which must be in
  // the state Construct left it in (LoadFromFile reads through it into its fresh
  // object): no second object is made. Raises as LoadFromFile; after an error the object
  // holds what was read before it and is to be discarded. Returns true.
  bool LoadNewFromFile(TStream& aStream, std::vector<std::string>* aLogLines = nullptr);
  // Writes the file from position 0 of aStream.
  void SaveToFile(TStream& aStream);
  // The number of bytes after the data (after the CRC, or after the file that a preset
  // holds) that the last successful LoadFromFile, LoadFromFXB or LoadFromFXP did not
  // read; 0 for an object that was not loaded so.
  int64_t UnreadBytes() const { return FUnreadBytes; }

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
  // data type, and the name and slot fields of the first block are kept (see
  // MidiName). Raises the dump errors ("Invalid MIDI dump, F0 expected but 00 read",
  // ...). With aLogLines, adds one line per block.
  std::unique_ptr<TMemoryStream> CreateFromMidiStream(TStream& aStream, std::vector<std::string>* aLogLines);
  // The name field (16 septets, zero-padded) and the slot field of a dump's blocks: as
  // the dump this object was loaded from holds them, else "No name" and 0. Written back
  // by SaveMidiToStream.
  const std::array<uint8_t, 16>& MidiName() const { return FMidiName; }
  uint8_t MidiSlot() const { return FMidiSlot; }
  // Takes the name and slot fields of aDump (an object that decoded a dump).
  void TakeMidiFields(const TG2FileDataStream& aDump) {
    FMidiName = aDump.FMidiName;
    FMidiSlot = aDump.FMidiSlot;
  }

protected:
  // The window of aStream (a file, or the bytes a dump carries) that its readers read:
  // the text header up to its zero byte, Version, PatchType and the chunks that start
  // before the last two bytes (the CRC). The CRC lies beyond it, so a reader ends where
  // the data does. aStream's position stays.
  static TBoundedStream DataBeforeCrc(TStream& aStream);
  // Reads the two CRC bytes after the chunk data; raises "Crc error." when they are
  // missing or differ from aChunk's read CRC.
  static void CheckCrc(TStream& aStream, const TPatchChunk& aChunk);
  // A new object of the kind aPatchType (patch or performance) read from aChunk, whose
  // first chunk is read here.
  static std::unique_ptr<TG2FileDataStream> LoadFileStream(uint8_t aPatchType, TPatchChunk& aChunk);
  // A new object of this object's own class, in its new state, for LoadFromFile to read
  // into; the base makes a plain data stream. A derived class overrides it to make its
  // own class.
  virtual std::unique_ptr<TG2FileDataStream> CreateLoadTarget() const;
  // Takes over the contents of aLoaded, an object made by CreateLoadTarget that has read
  // a file, and leaves this object's former contents in it (to be freed with it). The
  // base swaps Version and PatchType; a derived class swaps its own contents as well.
  virtual void TakeContents(TG2FileDataStream& aLoaded);
  // Chunks that precede Write's sequence in a file or dump (the performance's settings).
  virtual void WriteLeadingChunks(TPatchChunk& /*aChunk*/) {}
  // Writes Version, PatchType, the leading chunks, Write with 9 variations and the CRC.
  void WriteData(TStream& aStream);
  // One block of a dump, with the data taken from aChunk's body.
  void CreateMidiBlock(int aBlockNumber, int aBlockCount, TPatchChunk& aChunk, TStream& aMidi);
  // Writes the head of a block (every field before its data) from aHead, and reads one
  // into aHead, raising the dump errors; both walk the head's one field list.
  void AddMidiHead(TStream& aStream, const TMidiBlockHead& aHead);
  void ParseMidiHead(TStream& aStream, TMidiBlockHead& aHead);
  void ParseMidiConst(TStream& aStream, uint8_t aExpected);
  uint8_t ParseMidiSeptet(TStream& aStream);
  int ParseMidiInt(TStream& aStream);
  // The non-zero septets of the 16; aRaw (when given) receives all 16.
  std::string ParseMidiString(TStream& aStream, std::array<uint8_t, 16>* aRaw = nullptr);
  void AddMidiByte(TStream& aStream, uint8_t aValue);
  void AddMidiInt(TStream& aStream, int aValue);
  void AddMidiName(TStream& aStream, const std::string& aName);
  void AddMidiName(TStream& aStream, const std::array<uint8_t, 16>& aRaw);

  int FChecksum = 0;  // running checksum of the MIDI block being written or read
  uint8_t FVersion = 0;
  uint8_t FPatchType = 0;
  int64_t FUnreadBytes = 0;
  std::array<uint8_t, 16> FMidiName{'N', 'o', ' ', 'n', 'a', 'm', 'e'};
  uint8_t FMidiSlot = 0;
};

}  // namespace g2
