#pragma once

#include <cstdint>
#include <string>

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

  // Reads a G2 string at the stream's position: bytes up to a zero byte (consumed, not
  // part of the name) or 16 characters; the name also ends where the stream ends.
  static std::string ReadG2String(TStream& stream);
  // Writes value as a G2 string: its first 16 characters, and a zero byte when it is
  // shorter. Raises "Write error." when the stream does not take a byte.
  static void WriteG2String(TStream& stream, const std::string& value);

protected:
  int FChecksum = 0;  // running checksum of the MIDI block being written or read
  uint8_t FVersion = 0;
  uint8_t FPatchType = 0;
};

}  // namespace g2
