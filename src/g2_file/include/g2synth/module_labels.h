#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/index_check.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

// The user's label of one module.
struct G2SYNTH_EXPORT TModuleLabel final : TPooled {
  uint8_t ModuleIndex = 0;
  std::string ModuleLabel;  // at most 16 characters in the chunk
};

// The module labels of one location of a patch (module-label chunk 0x5A).
class G2SYNTH_EXPORT TModuleLabels {
public:
  // Empty; location, unknown field and count 0.
  void Init();
  // A copy holding the labels of the source's modules that isCopied accepts.
  void CopySelected(const TModuleLabels& source, const std::function<bool(uint8_t moduleIndex)>& isCopied);
  // The label of the first entry for the module, or empty text.
  std::string FindModuleLabel(uint8_t aModuleIndex) const;
  // Renames the module's first label, or appends one.
  void AddNewModuleLabel(uint8_t aModuleIndex, const std::string& aName);
  void DeleteModuleLabel(uint8_t aModuleIndex);
  // Appends the chunk's labels to the list.
  void Read(TPatchChunk& aChunk);
  // The 6-bit field as read (0 for new labels), the count and the labels. Raises "Module
  // label count N out of range." for more labels than the 8-bit count holds.
  void Write(TPatchChunk& aChunk);
  int AddModuleLabel(std::unique_ptr<TModuleLabel> aValue);

  uint8_t Location() const { return FLocation; }
  void SetLocation(uint8_t value) { FLocation = value; }
  // The 6-bit field after the location, kept as read and written back; 0 after Init.
  uint8_t Unknown() const { return FUnknown; }
  void SetUnknown(uint8_t value) { FUnknown = value; }
  int Count() const { return static_cast<int>(FLabels.size()); }
  TModuleLabel& Items(int index) const { return *CheckedItem(FLabels, index, "Module label"); }

private:
  struct TFields;  // the chunk's header fields and the label record, listed once (in the source)

  uint8_t FLocation = 0;
  uint8_t FUnknown = 0;
  uint8_t FNameCount = 0;
  std::vector<std::unique_ptr<TModuleLabel>> FLabels;
};

}  // namespace g2
