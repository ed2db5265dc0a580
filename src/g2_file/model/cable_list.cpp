/*
 * Owns a list of cables and converts it to and from a patch chunk. Read takes a header, then turns
 * each record into a cable through the patch part's factory; Write puts out the same layout from
 * the list as it stands. CopySelected builds a second list with copies of the cables that run
 * between given modules.
 */
#include "cable_list.h"

#include <algorithm>

#include "chunk_fields.h"
#include "g2_exception.h"
#include "g2_file_patch_part.h"
#include "module_list.h"

namespace g2 {

TCableList::TCableList(TG2FilePatchPart* aPatchPart) : FPatchPart(aPatchPart) {}

std::unique_ptr<TCableList> TCableList::CopySelected(TG2FilePatchPart* aPatchPart, const TModuleList& aModuleList,
                                                     const TCableList& aCableList) {
  auto list = std::make_unique<TCableList>(aPatchPart);
  list->FLocation = aCableList.FLocation;
  list->FUnknown = aCableList.FUnknown;
  // Both ends must be found: a cable from module 3 to module 5 is dropped when just 3 is in
  // aModuleList.
  for (const std::unique_ptr<TG2FileCable>& cable : aCableList.FItems)
    if (aModuleList.FindModule(cable->ModuleFrom()) && aModuleList.FindModule(cable->ModuleTo()))
      list->AddCable(TG2FileCable::CopyCreate(*cable));
  return list;
}

void TCableList::Init() {
  FItems.clear();
  FLocation = 0;
  FUnknown = 0;
  FCableCount = 0;
}

int TCableList::AddCable(std::unique_ptr<TG2FileCable> aValue) {
  FItems.push_back(std::move(aValue));
  return Count() - 1;
}

void TCableList::DeleteCable(TG2FileCable* aCable) {
  // Compares addresses, so another cable with equal fields is not taken for it; a cable not in the
  // list is ignored.
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [aCable](const std::unique_ptr<TG2FileCable>& c) { return c.get() == aCable; });
  if (it != FItems.end()) FItems.erase(it);
}

TG2FileCable* TCableList::FindCable(uint8_t FromModule, uint8_t FromConnector, uint8_t ToModule,
                                    uint8_t ToConnector) const {
  for (const std::unique_ptr<TG2FileCable>& cable : FItems)
    if (cable->ModuleFrom() == FromModule && cable->ConnectorFrom() == FromConnector &&
        cable->ModuleTo() == ToModule && cable->ConnectorTo() == ToConnector)
      return cable.get();
  return nullptr;
}

void TCableList::Read(TPatchChunk& aChunk) {
  FUnknown = static_cast<uint16_t>(aChunk.ReadBits(12));
  const int count = static_cast<int>(aChunk.ReadBits(10));
  if (aChunk.Logging()) aChunk.Log("Num Cables = " + std::to_string(count));
  aChunk.Log("Col MFr CFr Lkp MTo CTo");
  // Done before the reserve, so a wrong count fails early: 100 cables of 32 bits need 3200 unread
  // bits.
  CheckRecordsFit(aChunk, count, TG2FileCable::RecordBits());
  FItems.reserve(FItems.size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Read into a plain record first, because CreateCable needs the field values to make the
    // cable.
    TG2FileCable record;
    record.Read(aChunk);
    if (!FPatchPart) throw EG2Error("Patch not assigned to patchpart");
    if (aChunk.Logging()) aChunk.Log(TPatchChunk::LogColumns({record.CableColor(), record.ModuleFrom(), record.ConnectorFrom(),
                                       record.LinkType(), record.ModuleTo(), record.ConnectorTo()}));
    AddCable(FPatchPart->CreateCable(record.CableColor(), record.ModuleFrom(), record.ConnectorFrom(),
                                     record.LinkType(), record.ModuleTo(), record.ConnectorTo()));
  }
  // Read appends, so this count also covers cables held before it.
  FCableCount = static_cast<uint16_t>(Count());
}

void TCableList::Write(TPatchChunk& aChunk) {
  WriteField(aChunk, FUnknown, 12);
  // The 10-bit count holds up to 1023; a longer list raises the error before a cable is written.
  WriteField(aChunk, static_cast<uint32_t>(FItems.size()), 10);
  FCableCount = static_cast<uint16_t>(FItems.size());
  for (const std::unique_ptr<TG2FileCable>& cable : FItems) cable->Write(aChunk);
}

}  // namespace g2
