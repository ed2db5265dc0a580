/*
 * Keeps a list of module names keyed by module index and converts it to and from its chunk form: a
 * 6-bit field, an 8-bit count, then an index and a name per entry. The editing methods change
 * FLabels and then refresh FNameCount, so the count follows the list. Searches run from the front,
 * so the first entry with an index is the one found, renamed or deleted. Write derives the count
 * from the list again before using it.
 */
#include "module_labels.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_exception.h"

namespace g2 {

void TModuleLabels::Init() {
  FLabels.clear();
  FLocation = FUnknown = FNameCount = 0;
}

void TModuleLabels::CopySelected(const TModuleLabels& source, const std::function<bool(uint8_t moduleIndex)>& isCopied) {
  FLabels.clear();
  FLocation = source.FLocation;
  FUnknown = source.FUnknown;
  // FNameCount is capped at 255 while the list may be longer, so both bound the loop: with 300
  // labels and a count of 255, the first 255 are considered.
  const int count = std::min<int>(source.FNameCount, source.Count());
  for (int i = 0; i < count; ++i)
    if (isCopied(source.Items(i).ModuleIndex)) AddModuleLabel(std::make_unique<TModuleLabel>(source.Items(i)));
  FNameCount = static_cast<uint8_t>(Count());
}

std::string TModuleLabels::FindModuleLabel(uint8_t aModuleIndex) const {
  for (const auto& label : FLabels)
    if (label->ModuleIndex == aModuleIndex) return label->ModuleLabel;
  return "";
}

void TModuleLabels::AddNewModuleLabel(uint8_t aModuleIndex, const std::string& aName) {
  // An existing entry is renamed in place, which keeps its position and avoids a second entry for
  // the same module.
  auto it = std::find_if(FLabels.begin(), FLabels.end(), [&](const auto& l) { return l->ModuleIndex == aModuleIndex; });
  if (it != FLabels.end())
    (*it)->ModuleLabel = aName;
  else
    AddModuleLabel(std::make_unique<TModuleLabel>(TModuleLabel{aModuleIndex, aName}));
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TModuleLabels::DeleteModuleLabel(uint8_t aModuleIndex) {
  auto it = std::find_if(FLabels.begin(), FLabels.end(), [&](const auto& l) { return l->ModuleIndex == aModuleIndex; });
  if (it != FLabels.end()) FLabels.erase(it);
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TModuleLabels::Read(TPatchChunk& aChunk) {
  FUnknown = static_cast<uint8_t>(aChunk.ReadBits(6));
  const int count = static_cast<int>(aChunk.ReadBits(8));
  aChunk.Log("Module labels, count = " + std::to_string(count));
  aChunk.Log("Mod Label");
  // Entries are appended to whatever the list already holds; call Init first to start from an
  // empty one.
  for (int i = 0; i < count; ++i) {
    auto label = std::make_unique<TModuleLabel>();
    label->ModuleIndex = static_cast<uint8_t>(aChunk.ReadBits(8));
    label->ModuleLabel = aChunk.ReadName();
    if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({label->ModuleIndex}) + " " + label->ModuleLabel);
    AddModuleLabel(std::move(label));
  }
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TModuleLabels::Write(TPatchChunk& aChunk) {
  // Raised before anything is written, because the count field has 8 bits.
  if (Count() > 255) throw EG2Error("Module label count " + std::to_string(Count()) + " out of range.");
  FNameCount = static_cast<uint8_t>(Count());
  WriteField(aChunk, FUnknown, 6);  // kept as read: real files hold 0x12, 0x16, 0x35 and others
  aChunk.WriteBits(FNameCount, 8);
  for (const auto& label : FLabels) {
    aChunk.WriteBits(label->ModuleIndex, 8);
    aChunk.WriteName(label->ModuleLabel);
  }
}

int TModuleLabels::AddModuleLabel(std::unique_ptr<TModuleLabel> aValue) {
  FLabels.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
