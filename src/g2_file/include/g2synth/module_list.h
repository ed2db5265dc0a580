#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

class TG2FileModule;
class TG2FilePatchPart;

// The ordered modules of one location. An owning list (a patch part's module list) frees
// its modules; a list that does not own them (the part's selection) only refers to them.
class G2SYNTH_EXPORT TModuleList {
public:
  // aPatchPart (not owned, may be null) creates the modules that Read meets.
  TModuleList(bool AOwnsObjects, TG2FilePatchPart* aPatchPart);
  ~TModuleList();
  TModuleList(const TModuleList&) = delete;
  TModuleList& operator=(const TModuleList&) = delete;

  // A list holding CreateCopy(aPatchPart) of every module of aModuleList, in order;
  // ModuleCount is the number of selected modules of aModuleList. The copies are new
  // modules, so AOwnsObjects false raises "Module list does not own its modules.".
  static std::unique_ptr<TModuleList> CopySelected(bool AOwnsObjects, TG2FilePatchPart* aPatchPart,
                                                   const TModuleList& aModuleList);

  // Empties the list (freeing owned modules); Location becomes 0.
  void Init();
  // Appends a module to an owning list and returns its position. Raises "Module list
  // does not own its modules." on a list that does not own.
  int AddModule(std::unique_ptr<TG2FileModule> aValue);
  // Appends a module that stays owned elsewhere to a list that does not own its modules;
  // returns its position. Raises "Module list owns its modules." on an owning list.
  int AddModuleLink(TG2FileModule* aValue);
  // Takes aValue itself out of the list (freeing it when owned); nothing if absent.
  void RemoveModule(TG2FileModule* aValue);
  int Count() const { return static_cast<int>(FItems.size()); }
  // The module at aPosition (0..Count-1).
  TG2FileModule* Items(int aPosition) const { return CheckedItem(FItems, aPosition, "Module").get(); }

  // The first module with that index, or nullptr.
  TG2FileModule* FindModule(int aModuleIndex) const;
  // Takes out (and, when owned, frees) the first module with that index; nothing if none.
  void DeleteModule(uint8_t aModuleIndex);
  // The highest module index; 0 for an empty list.
  int GetMaxModuleIndex() const;
  int GetSelectedCount() const;
  // The nearest module with parameters above (under, left of, right of) the module with
  // index aModuleIndex, by grid distance; ties go to the earlier one. The module itself
  // when none qualifies; nullptr when no module has that index.
  TG2FileModule* GetModuleAbove(uint8_t aModuleIndex) const;
  TG2FileModule* GetModuleUnder(uint8_t aModuleIndex) const;
  TG2FileModule* GetModuleLeft(uint8_t aModuleIndex) const;
  TG2FileModule* GetModuleRight(uint8_t aModuleIndex) const;

  // The module list chunk after its location: the count in 8 bits and the module
  // records. Reading appends modules made by the patch part's CreateModule (raising its
  // errors, "Unknown module type <t>" among them) and the chunk's "Read error."; the
  // modules read before an error stay. Raises "Patch not assigned to patchpart" for a record
  // when there is no patch part. Write raises "Value <v> does not fit in <n> bits." for more than 255
  // modules or a field wider than its record allows.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk);

  TG2FilePatchPart* PatchPart() const { return FPatchPart; }
  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  // The count last read or written.
  uint8_t ModuleCount() const { return FModuleCount; }

private:
  // Frees the module only when the list owns its items.
  struct TItemDeleter {
    bool FOwns = true;
    void operator()(TG2FileModule* aModule) const;
  };
  using TItem = std::unique_ptr<TG2FileModule, TItemDeleter>;
  template <class TInDirection>
  TG2FileModule* Neighbour(uint8_t aModuleIndex, TInDirection inDirection) const;

  bool FOwnsObjects;
  TG2FilePatchPart* FPatchPart;
  uint8_t FLocation = 0;
  uint8_t FModuleCount = 0;
  std::vector<TItem> FItems;
};

}  // namespace g2
