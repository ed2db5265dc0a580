/*
 * Keeps the names given to modules, as a list of records with a module index and a text. Reading
 * adds records to the list, and editing looks them up by module index. FNameCount mirrors the list
 * size in the 8 bits the chunk has for it, so the methods that change the list set it again.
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

// The source must be a different list, since this one's labels are cleared before the source is
// read.
void TModuleLabels::CopySelected(const TModuleLabels& source, const std::function<bool(uint8_t moduleIndex)>& isCopied) {
  FLabels.clear();
  FLocation = source.FLocation;
  FUnknown = source.FUnknown;
  // The smaller number is used so that a count above the real list size cannot index past its end.
  // It also keeps the result within 255.
  const int count = std::min<int>(source.FNameCount, source.Count());
  for (int i = 0; i < count; ++i)
    if (isCopied(source.Items(i).ModuleIndex)) AddModuleLabel(std::make_unique<TModuleLabel>(source.Items(i)));
  FNameCount = static_cast<uint8_t>(Count());
}

std::string TModuleLabels::FindModuleLabel(uint8_t aModuleIndex) const {
  for (const auto& label : FLabels)
    if (label->ModuleIndex == aModuleIndex) return label->ModuleLabel;
  // No label and an empty label look the same to the caller.
  return "";
}

// A module that already has a label gets the new text in place, so this adds no second record for
// it.
void TModuleLabels::AddNewModuleLabel(uint8_t aModuleIndex, const std::string& aName) {
  auto it = std::find_if(FLabels.begin(), FLabels.end(), [&](const auto& l) { return l->ModuleIndex == aModuleIndex; });
  if (it != FLabels.end())
    (*it)->ModuleLabel = aName;
  else {
    auto label = std::make_unique<TModuleLabel>();
    label->ModuleIndex = aModuleIndex;
    label->ModuleLabel = aName;
    AddModuleLabel(std::move(label));
  }
  // Capped, as a plain cast would wrap: 300 labels would give 44. Write does not accept the capped
  // list but throws on more than 255.
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TModuleLabels::DeleteModuleLabel(uint8_t aModuleIndex) {
  auto it = std::find_if(FLabels.begin(), FLabels.end(), [&](const auto& l) { return l->ModuleIndex == aModuleIndex; });
  // Only the first record for the module goes; a chunk that was read may hold more than one.
  if (it != FLabels.end()) FLabels.erase(it);
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

// The header is 6 + 8 = 14 bits. FLocation is not part of it.
struct TModuleLabels::TFields {
  static constexpr TRecordLayout<TModuleLabels, 2> kHeader{
      {{&TModuleLabels::FUnknown, 6}, {&TModuleLabels::FNameCount, 8}}};
  // A label record: these fields, then the label as a name.
  static constexpr TRecordLayout<TModuleLabel, 1> kLabel{{{&TModuleLabel::ModuleIndex, 8}}};
};

void TModuleLabels::Read(TPatchChunk& aChunk) {
  TFields::kHeader.Read(aChunk, *this);
  const int count = FNameCount;
  aChunk.Log("Module labels, count = " + std::to_string(count));
  aChunk.Log("Mod Label");
  for (int i = 0; i < count; ++i) {
    auto label = std::make_unique<TModuleLabel>();
    TFields::kLabel.Read(aChunk, *label);
    label->ModuleLabel = aChunk.ReadName();
    if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({label->ModuleIndex}) + " " + label->ModuleLabel);
    AddModuleLabel(std::move(label));
  }
  // Counted again from the list, because labels that were there before the read stay in it.
  FNameCount = static_cast<uint8_t>(std::min(Count(), 255));
}

void TModuleLabels::Write(TPatchChunk& aChunk) {
  if (Count() > 255) throw EG2Error("Module label count " + std::to_string(Count()) + " out of range.");
  FNameCount = static_cast<uint8_t>(Count());
  // FUnknown is kept as read: real files hold 0x12, 0x16, 0x35 and others.
  TFields::kHeader.Write(aChunk, *this);
  for (const auto& label : FLabels) {
    TFields::kLabel.Write(aChunk, *label);
    aChunk.WriteName(label->ModuleLabel);
  }
}

int TModuleLabels::AddModuleLabel(std::unique_ptr<TModuleLabel> aValue) {
  FLabels.push_back(std::move(aValue));
  return Count() - 1;
}

}  // namespace g2
