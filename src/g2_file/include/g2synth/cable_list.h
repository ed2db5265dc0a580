#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <g2synth/g2_file_cable.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2FilePatchPart;
class TModuleList;

// The cables of one location; owns them.
class G2SYNTH_EXPORT TCableList {
public:
  // aPatchPart (not owned, may be null) creates the cables that Read meets.
  explicit TCableList(TG2FilePatchPart* aPatchPart);
  TCableList(const TCableList&) = delete;
  TCableList& operator=(const TCableList&) = delete;

  // A list with Location and Unknown of aCableList and a copy of each of its cables whose
  // from and to modules both are in aModuleList.
  static std::unique_ptr<TCableList> CopySelected(TG2FilePatchPart* aPatchPart, const TModuleList& aModuleList,
                                                  const TCableList& aCableList);

  // Frees every cable; Location, Unknown and CableCount become 0.
  void Init();
  // Appends aValue and returns its position.
  int AddCable(std::unique_ptr<TG2FileCable> aValue);
  // Takes out and frees that very cable; nothing when the list does not hold it.
  void DeleteCable(TG2FileCable* aCable);
  // The first cable with these four ends (in this direction only), or nullptr.
  TG2FileCable* FindCable(uint8_t FromModule, uint8_t FromConnector, uint8_t ToModule, uint8_t ToConnector) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // The cable at aPosition (0..Count-1).
  TG2FileCable* Items(int aPosition) const { return CheckedItem(FItems, aPosition, "Cable").get(); }

  // The cable list chunk after its location: the unknown field in 12 bits, the count in
  // 10 bits and the cable records. Reading appends cables made by the patch part's
  // CreateCable; it raises "Patch not assigned to patchpart" without a patch part and the
  // chunk's "Read error." (the cables read before stay). Write raises "Value <v> does
  // not fit in <n> bits." for more than 1023 cables or a field wider than its record.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk);

  TG2FilePatchPart* PatchPart() const { return FPatchPart; }
  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  // The 12-bit field before the cable count, kept and written back.
  uint16_t Unknown() const { return FUnknown; }
  void SetUnknown(uint16_t value) { FUnknown = value; }
  // The count last read or written.
  uint16_t CableCount() const { return FCableCount; }

private:
  TG2FilePatchPart* FPatchPart;
  uint8_t FLocation = 0;
  uint16_t FUnknown = 0;
  uint16_t FCableCount = 0;
  std::vector<std::unique_ptr<TG2FileCable>> FItems;
};

}  // namespace g2
