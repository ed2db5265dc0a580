// The module edits of TG2MessPatch that create and delete modules: a new module from
// its definition, a copy of a group of modules, and the deletion of modules with an undo
// that re-creates them exactly.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cable_list.h"
#include "chunk_fields.h"
#include "controller_list.h"
#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "g2_mess_patch.h"
#include "g2_mess_slot.h"
#include "global_knob_list.h"
#include "message_support.h"
#include "module_labels.h"
#include "module_list.h"
#include "module_parameters.h"
#include "parameter_labels.h"
#include "patch_build.h"
#include "patch_settings.h"
#include "xml_module_def.h"
#include "xml_param_def.h"

namespace g2 {

namespace {

// The variation count that the creation chunks of a location carry when the G2's own
// count is not known (a location without any values yet).
constexpr uint8_t kCreationVariations = 10;
// The module type whose new modules carry fixed parameter labels.
constexpr uint8_t kFixedLabelsType = 121;
constexpr uint8_t kFixedLabels[] = {1, 0, 6, 0, 1, 1, 0, 1, 5};  // byte 1: the module index

// Keeps the low eight bits without a check, so 256 would become 0. A value that can run past a
// byte needs its range check first, as NextModuleIndex does.
uint8_t U8(int aValue) { return static_cast<uint8_t>(aValue); }

// Lets through just the two locations whose module lists are edited here. It throws, so call it
// before anything is appended to a message.
void CheckModuleLocation(int aLocation) {
  if (aLocation != ltFX && aLocation != ltVA)
    throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
}

// One module of a copy: its index in the source, and its index and name in the target.
struct TNewModuleIndexAndName {
  // The key of the table: cables, value sets and labels of the source name their module by this
  // index.
  uint8_t OldModuleIndex = 0;
  // Equal to OldModuleIndex when the copy keeps its numbers.
  uint8_t NewModuleIndex = 0;
  std::string NewModuleName;
};
using TRenumberRenameTable = std::vector<TNewModuleIndexAndName>;

// Returns the first match, or nullptr for an index the copy does not contain. The pointer leads
// into aTable, so it must not be kept across a push_back.
const TNewModuleIndexAndName* FindEntry(const TRenumberRenameTable& aTable, int aOldModuleIndex) {
  for (const TNewModuleIndexAndName& entry : aTable)
    if (entry.OldModuleIndex == aOldModuleIndex) return &entry;
  return nullptr;
}

// Throws when a cable, value set or label refers to a module that is not among the copied ones, so
// no reference to a foreign module gets into the message.
uint8_t GetNewModuleIndex(const TRenumberRenameTable& aTable, int aOldModuleIndex) {
  const TNewModuleIndexAndName* entry = FindEntry(aTable, aOldModuleIndex);
  if (!entry) throw EG2Error("Error renumbering modules.");
  return entry->NewModuleIndex;
}

// The reference leads into aTable and holds only while the table lives and does not grow.
const std::string& GetNewModuleName(const TRenumberRenameTable& aTable, int aOldModuleIndex) {
  const TNewModuleIndexAndName* entry = FindEntry(aTable, aOldModuleIndex);
  if (!entry) throw EG2Error("Error renaming modules.");
  return entry->NewModuleName;
}

// Compares the whole name, case included.
bool HasModuleNamed(const TModuleList& aModules, const std::string& aName) {
  for (int i = 0; i < aModules.Count(); ++i)
    if (aModules.Items(i)->ModuleName() == aName) return true;
  return false;
}

// 0x30: a module's record as the G2 creates it (the colour byte is always 0).
void AddModuleRecord(TG2SendMessage& aMessage, uint8_t aType, TLocationType aLocation, uint8_t aIndex, uint8_t aCol,
                     uint8_t aRow, uint8_t aUprate, uint8_t aLed, const std::vector<uint8_t>& aModes,
                     const std::string& aName) {
  TG2Message sub;
  // The order of these nine bytes is the record layout. The mode values follow with no count of
  // their own, and the name comes last.
  for (uint8_t b : {S_ADD_MODULE, aType, U8(aLocation), aIndex, aCol, aRow, uint8_t{0}, aUprate, aLed})
    sub.WriteMessage(b);
  for (uint8_t mode : aModes) sub.WriteMessage(mode);
  sub.WriteG2String(aName);
  aMessage.Add(sub);
}

std::vector<uint8_t> ModeValues(const TG2FileModule& aModule) {
  std::vector<uint8_t> modes;
  for (int m = 0; m < aModule.ModeCount(); ++m) modes.push_back(aModule.GetModeInfo(m));
  return modes;
}

// The count that the empty value list of a location writes (the count last read): the
// creation chunk of a module without values carries it, so that deleting the module
// again leaves the list as it was.
uint8_t EmptyListVariationCount(TModuleParameters& aList) {
  // The list is written to a scratch stream and the count is picked out of the result at byte 1,
  // behind the byte with the number of sets. Meant for an empty list; a result shorter than two
  // bytes gives 0, which CreationVariationCount replaces.
  TMemoryStream scratch;
  TPatchChunk chunk(scratch);
  aList.Write(chunk, 0);
  chunk.Flush();
  return scratch.Bytes().size() >= 2 ? scratch.Bytes()[1] : 0;
}

// The variation count of new value sets in a location: the count its sets hold.
uint8_t CreationVariationCount(TModuleParameters& aList) {
  // Three sources in order: the sets that exist, then the count the empty list still remembers,
  // then kCreationVariations. With no sets and a remembered 0 the result is 10.
  if (aList.Count() > 0) return aList.VariationCount();
  const uint8_t empty = EmptyListVariationCount(aList);
  return empty > 0 ? empty : kCreationVariations;
}

// Chunk 0x4D: the sets of aSets (each under its new index) with aVariationCount records.
void AddValuesChunk(TG2SendMessage& aMessage, TLocationType aLocation,
                    const std::vector<std::pair<const TParamSet*, uint8_t>>& aSets, uint8_t aVariationCount) {
  AddChunk(aMessage, C_PARAM_LIST, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    WriteField(c, static_cast<uint32_t>(aSets.size()), 8);
    c.WriteBits(aVariationCount, 8);
    for (const auto& [set, index] : aSets) {
      // The source set stays untouched: the new index and the padding go into a copy. Padding
      // brings each set to aVariationCount records, the number the header above announces for all
      // of them.
      std::unique_ptr<TParamSet> copy = TParamSet::Copy(nullptr, *set);
      copy->SetModuleIndex(index);
      copy->PadVariations(aVariationCount);
      copy->Write(c, aVariationCount);
    }
  });
}

// Chunk 0x5B: the label records of aRecords, each under its new index.
void AddParamLabelsChunk(TG2SendMessage& aMessage, TLocationType aLocation,
                         const std::vector<std::pair<const TParamLabelModule*, uint8_t>>& aRecords) {
  // The labels are gathered in a temporary list of deep copies, so the source records keep their
  // own index and the list can write itself in its usual format.
  TParameterLabels labels;
  for (const auto& [record, index] : aRecords) {
    auto copy = std::make_unique<TParamLabelModule>(index);
    for (int e = 0; e < record->Count(); ++e) copy->AddParamLabelParam(record->Items(e).CopyCreate());
    labels.AddParamLabelModule(std::move(copy));
  }
  AddChunk(aMessage, C_PARAM_NAMES, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    labels.Write(c);
  });
}

// Chunk 0x5A: the module labels (index and name) of aNames.
void AddModuleNamesChunk(TG2SendMessage& aMessage, TLocationType aLocation, uint8_t aUnknown,
                         const std::vector<std::pair<uint8_t, std::string>>& aNames) {
  AddChunk(aMessage, C_MODULE_NAMES, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    // Together with the two location bits this fills one byte, so the count, the indexes and the
    // names after it start on whole bytes. The value itself is passed through from the location's
    // own list.
    WriteField(c, aUnknown, 6);
    WriteField(c, static_cast<uint32_t>(aNames.size()), 8);
    for (const auto& [index, name] : aNames) {
      c.WriteBits(index, 8);
      c.WriteName(name);
    }
  });
}

// Chunk 0x52: aCables (records of the cable list), their ends renumbered by aNewIndex.
void AddCablesChunk(TG2SendMessage& aMessage, TLocationType aLocation, uint16_t aUnknown,
                    const std::vector<const TG2FileCable*>& aCables, const std::function<uint8_t(int)>& aNewIndex) {
  // The header takes 2 + 12 + 10 = 24 bits and each cable 3 + 8 + 6 + 1 + 8 + 6 = 32 bits. A cable
  // is thus four bytes, and changing one width shifts everything behind it. aNewIndex may throw
  // for a module outside the copy.
  AddChunk(aMessage, C_CABLE_LIST, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    WriteField(c, aUnknown, 12);
    WriteField(c, static_cast<uint32_t>(aCables.size()), 10);
    for (const TG2FileCable* cable : aCables) {
      WriteField(c, cable->CableColor(), 3);
      c.WriteBits(aNewIndex(cable->ModuleFrom()), 8);
      WriteField(c, cable->ConnectorFrom(), 6);
      WriteField(c, cable->LinkType(), 1);
      c.WriteBits(aNewIndex(cable->ModuleTo()), 8);
      WriteField(c, cable->ConnectorTo(), 6);
    }
  });
}

// 0x50 that puts aCable back as it is stored, in its own colour.
void AddCableBackMessage(TG2SendMessage& aMessage, TLocationType aLocation, const TG2FileCable& aCable) {
  // The second byte packs the location in bit 3 and the colour in bits 0 to 2: location 1 with
  // colour 2 gives 0x10 | 0x08 | 0x02 = 0x1A. The link type sits in bit 6 of the source connector
  // byte, so link 1 on connector 3 is 0x43. The target end carries no such bit.
  AddSubMessage(aMessage, {S_ADD_CABLE, U8(0x10 | (aLocation & 1) << 3 | (aCable.CableColor() & 7)),
                           aCable.ModuleFrom(), U8(aCable.LinkType() << 6 | (aCable.ConnectorFrom() & 0x3F)),
                           aCable.ModuleTo(), U8(aCable.ConnectorTo() & 0x3F)});
}

// The connector of that kind and index of aModule, or none (a module without definition).
const TG2FileConnector* FindConnector(const TG2FileModule* aModule, bool aOutput, int aIndex) {
  // A null module is accepted, so callers can pass the result of a lookup directly. The match is
  // on ConnectorIndex, not on the position in the list. The connector still belongs to the module.
  if (!aModule) return nullptr;
  const int count = aOutput ? aModule->OutConnectorCount() : aModule->InConnectorCount();
  for (int i = 0; i < count; ++i) {
    const TG2FileConnector* c = aOutput ? aModule->OutConnector(i) : aModule->InConnector(i);
    if (c->ConnectorIndex() == aIndex) return c;
  }
  return nullptr;
}

}  // namespace

// Gives the first index of a run of aCount free ones above the highest in use; gaps below it are
// not filled. With a highest index of 5 and aCount 3 the run is 6 to 8 and 6 is returned. The
// whole run must fit, else it throws. An aCount below 1 counts as 1.
uint8_t TG2MessPatch::NextModuleIndex(TLocationType aLocation, int aCount) const {
  CheckModuleLocation(aLocation);
  const int first = GetMaxModuleIndex(aLocation) + 1;
  const int last = first + std::max(aCount, 1) - 1;
  if (last > MAX_MODULE_INDEX) throw EG2Error("Module index " + std::to_string(last) + " out of range.");
  return U8(first);
}

// --- Appenders

void TG2MessPatch::AddCopyModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                        const TG2FileModule& aModule) {
  // Uses the module's present index, Col and Row, as the undo of a deletion needs. The record has
  // no room for the colour, which AddDeleteModulesMessages therefore sends separately.
  AddModuleRecord(SendMessage, aModule.TypeID(), aLocation, aModule.ModuleIndex(), aModule.Col(), aModule.Row(),
                  aModule.Uprate(), aModule.IsLed(), ModeValues(aModule), aModule.ModuleName());
}

void TG2MessPatch::AddCopyModuleParametersMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                                  const TG2FileModule& aModule) {
  TModuleParameters& values = GetParameterList(aLocation);
  const TParamSet* set = values.FindParamSet(aModule.ModuleIndex());
  // A module without values adds no chunk at all, which is not an error.
  if (!set) return;
  AddValuesChunk(SendMessage, aLocation, {{set, aModule.ModuleIndex()}}, CreationVariationCount(values));
}

// Makes every check before the first append, so a refused module leaves both messages as they
// were. The command then holds the moves of other modules, the module record, and its cable,
// value, parameter label and name chunks, in that order.
void TG2MessPatch::AddNewModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                       uint8_t aNewModuleIndex, uint8_t aModuleType, uint8_t aCol, uint8_t aRow) {
  CheckModuleLocation(aLocation);
  const TG2File* g2 = G2();
  if (!g2 || !g2->ModuleDefList() || !g2->ParamDefList()) throw EG2Error("Module database not loaded.");
  const std::optional<TXMLModuleDefType> def = g2->ModuleDefList()->FindModuleDef(aModuleType);
  if (!def) throw EG2Error("Module type " + std::to_string(aModuleType) + " not found.");
  // Index 0 is never given to a module; valid ones run from 1 to MAX_MODULE_INDEX.
  if (aNewModuleIndex == 0 || aNewModuleIndex > MAX_MODULE_INDEX)
    throw EG2Error("Module index " + std::to_string(aNewModuleIndex) + " out of range.");
  if (GetModule(aLocation, aNewModuleIndex))
    throw EG2Error("Module index " + std::to_string(aNewModuleIndex) + " already exists.");

  // The new module makes room for itself in its column.
  TG2FileModule placed(nullptr);
  // A temporary module carries the definition and the wished position into the placement, which
  // works on module objects. It is gone when the method returns; the model itself is not changed
  // here.
  placed.InitModule(aLocation, *def, *g2->ParamDefList());
  placed.SetModuleIndex(aNewModuleIndex);
  placed.SetNewCol(aCol);
  placed.SetNewRow(aRow);
  const TModuleList& modules = GetModuleList(aLocation);
  std::vector<TG2FileModule*> others;
  for (int i = 0; i < modules.Count(); ++i) others.push_back(modules.Items(i));
  AddReplaceModulesMessages(SendMessage, others, {&placed});
  // Appended after whatever the placement put into the undo. As the undo is written backwards, the
  // new module is deleted first, and only then do the others return to the space it took.
  AddDeleteModuleMessage(Undo(), aLocation, aNewModuleIndex);

  const TG2FilePatchPart& part = *GetPatchPart(aLocation);
  // The short name plus a sequence number that is unique in this patch part: "Abc" with number 2
  // becomes "Abc2". The same string goes into the record and into the name chunk below.
  const std::string name = def->ShortName() + std::to_string(part.GetUniqueModuleNameSeqNr(def->ShortName()));
  std::vector<uint8_t> modes;
  std::vector<uint8_t> defaults;
  std::vector<std::string> labels;
  if (const auto list = def->Modes())
    for (int m = 0; m < list->Count(); ++m) modes.push_back(U8(list->Get_Param(m)->DefaultValue()));
  if (const auto list = def->Params())
    for (int p = 0; p < list->Count(); ++p) {
      // One entry goes into both vectors for each parameter, so labels[p] and defaults[p] describe
      // the same parameter p.
      defaults.push_back(U8(list->Get_Param(p)->DefaultValue()));
      labels.push_back(list->Get_Param(p)->ParamLabel());
    }
  // The row comes from placed and not from aRow, so the record carries the row that the placement
  // above has left in it. This line must stay behind AddReplaceModulesMessages.
  AddModuleRecord(SendMessage, aModuleType, aLocation, aNewModuleIndex, aCol, placed.NewRow(), U8(def->Uprate()),
                  U8(def->IsLed()), modes, name);

  // A new module has no cables, but the chunk still goes out with a count of 0; the renumbering
  // function is not called.
  AddCablesChunk(SendMessage, aLocation, GetCableList(aLocation).Unknown(), {}, [](int i) { return U8(i); });
  TModuleParameters& values = GetParameterList(aLocation);
  const uint8_t variations = CreationVariationCount(values);
  AddChunk(SendMessage, C_PARAM_LIST, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    // The set count is 1, or 0 for a module type without parameters. In that case the chunk ends
    // after the variation count.
    c.WriteBits(defaults.empty() ? 0 : 1, 8);
    c.WriteBits(variations, 8);
    if (defaults.empty()) return;
    c.WriteBits(aNewModuleIndex, 8);
    WriteField(c, static_cast<uint32_t>(defaults.size()), 7);
    // Each variation starts with the same defaults, behind its own number. With 2 parameters and
    // 10 variations this writes 10 * (8 + 14) = 220 bits.
    for (int v = 0; v < variations; ++v) {
      c.WriteBits(U8(v), 8);
      for (uint8_t value : defaults) WriteField(c, value, 7);
    }
  });
  AddChunk(SendMessage, C_PARAM_NAMES, [&](TPatchChunk& c) {
    c.WriteBits(aLocation, 2);
    if (aModuleType == kFixedLabelsType) {
      // The table goes out byte by byte as it is, except position 1, which takes the index of the
      // new module. Labels from the definition are not used for this type.
      for (size_t i = 0; i < sizeof kFixedLabels; ++i) c.WriteBits(i == 1 ? aNewModuleIndex : kFixedLabels[i], 8);
      return;
    }
    TParameterLabels defLabels;
    // Parameters without a label are left out, but p still counts them: with labels "" and "A" the
    // only record is for parameter 1.
    for (size_t p = 0; p < labels.size(); ++p)
      if (!labels[p].empty()) defLabels.AddParamLabels(aNewModuleIndex, U8(p), labels[p]);
    defLabels.Write(c);
  });
  AddModuleNamesChunk(SendMessage, aLocation, GetModuleLabels(aLocation).Unknown(), {{aNewModuleIndex, name}});
}

// Copies all modules of aSrcePatch with the cables, values and labels that belong to them. The
// table built first maps old indexes to new ones, and everything after it goes through that table.
// With RenumberModules the copies get fresh indexes and names; without it they keep both, and each
// index must be free in the target.
void TG2MessPatch::AddCopyModulesMessage(TG2SendMessage& SendMessage, const TG2FilePatchPart& aSrcePatch,
                                         TLocationType /*aFromLocation*/, TLocationType aToLocation,
                                         bool RenumberModules) {
  CheckModuleLocation(aToLocation);
  const TModuleList& source = aSrcePatch.ModuleList();
  const TG2FilePatchPart& target = *GetPatchPart(aToLocation);
  // Every index is checked before anything is built.
  TRenumberRenameTable table;
  // Reserves one unbroken run for all copies and throws if it does not fit. Without renumbering
  // the value is not used.
  const int fromModuleIndex = RenumberModules ? NextModuleIndex(aToLocation, source.Count()) : 0;
  for (int i = 0; i < source.Count(); ++i) {
    const TG2FileModule& module = *source.Items(i);
    TNewModuleIndexAndName entry{module.ModuleIndex(), module.ModuleIndex(), module.ModuleName()};
    if (RenumberModules) {
      // Copies are numbered in source order: if the run starts at 6, three modules become 6, 7 and
      // 8.
      entry.NewModuleIndex = U8(fromModuleIndex + i);
      const std::string& base = module.ModuleFileName();
      // The starting number knows only the names in the target, so two copies with the same base
      // start alike. If both start at 3, the first takes 3 and the second finds that name in the
      // table and goes on to 4.
      for (int n = target.GetUniqueModuleNameSeqNr(base);; ++n) {
        entry.NewModuleName = base + std::to_string(n);
        const bool inTable = std::any_of(table.begin(), table.end(), [&](const TNewModuleIndexAndName& e) {
          return e.NewModuleName == entry.NewModuleName;
        });
        if (!inTable && !HasModuleNamed(target.ModuleList(), entry.NewModuleName)) break;
      }
    } else if (entry.NewModuleIndex == 0 || target.FindModule(entry.NewModuleIndex)) {
      // Index 0 ends here too, although the text speaks of an existing module.
      throw EG2Error("Module index " + std::to_string(entry.NewModuleIndex) + " already exists.");
    }
    table.push_back(entry);
  }

  // The copies make room for themselves in the columns they go to.
  std::vector<TG2FileModule*> moved, others;
  // These are the source's own module objects, not copies, so a new position that the placement
  // gives them is seen again when the records are written below.
  for (int i = 0; i < source.Count(); ++i) moved.push_back(source.Items(i));
  for (int i = 0; i < target.ModuleList().Count(); ++i) others.push_back(target.ModuleList().Items(i));
  AddReplaceModulesMessages(SendMessage, others, moved);

  for (int i = 0; i < source.Count(); ++i) {
    const TG2FileModule& module = *source.Items(i);
    const uint8_t index = GetNewModuleIndex(table, module.ModuleIndex());
    // One deletion per copy is the undo of the record that follows. The cable removals are
    // appended later and so, in an undo written backwards, run before these.
    AddDeleteModuleMessage(Undo(), aToLocation, index);
    // The position is NewCol and NewRow, not Col and Row, so the source modules must have these
    // set before the call.
    AddModuleRecord(SendMessage, module.TypeID(), aToLocation, index, module.NewCol(), module.NewRow(),
                    module.Uprate(), module.IsLed(), ModeValues(module), GetNewModuleName(table, module.ModuleIndex()));
  }

  const auto newIndex = [&](int aOld) { return GetNewModuleIndex(table, aOld); };
  const TCableList& cableList = aSrcePatch.CableList();
  std::vector<const TG2FileCable*> cables;
  for (int i = 0; i < cableList.Count(); ++i) {
    const TG2FileCable& cable = *cableList.Items(i);
    cables.push_back(&cable);
    // The From end may be an output or an input, told apart by the link type (1 or 0), while the
    // To end is always an input. Both indexes are the new ones, as the undo acts on the target.
    AddDeleteConnectionMessage(Undo(), aToLocation, newIndex(cable.ModuleFrom()), cable.LinkType() == 1 ? 1 : 0,
                               cable.ConnectorFrom(), newIndex(cable.ModuleTo()), ckInput, cable.ConnectorTo());
  }
  AddCablesChunk(SendMessage, aToLocation, GetCableList(aToLocation).Unknown(), cables, newIndex);

  const TModuleParameters& values = aSrcePatch.ParameterList();
  std::vector<std::pair<const TParamSet*, uint8_t>> sets;
  for (int i = 0; i < values.Count(); ++i)
    sets.emplace_back(values.Items(i), newIndex(values.Items(i)->ModuleIndex()));
  // The source's own variation count goes with its sets. A source without values still sends the
  // chunk, empty, with the count that suits the target location.
  AddValuesChunk(SendMessage, aToLocation, sets,
                 values.Count() > 0 ? values.VariationCount() : CreationVariationCount(GetParameterList(aToLocation)));

  const TParameterLabels& paramLabels = aSrcePatch.ParameterLabels();
  std::vector<std::pair<const TParamLabelModule*, uint8_t>> records;
  for (int i = 0; i < paramLabels.Count(); ++i)
    records.emplace_back(&paramLabels.Items(i), newIndex(paramLabels.Items(i).ModuleIndex()));
  AddParamLabelsChunk(SendMessage, aToLocation, records);

  // The labels of the copies are their new names.
  const TModuleLabels& moduleLabels = aSrcePatch.ModuleLabels();
  std::vector<std::pair<uint8_t, std::string>> names;
  // Only modules that have a label in the source get one here. A label of a module outside the
  // copy makes newIndex throw.
  for (int i = 0; i < moduleLabels.Count(); ++i) {
    const uint8_t old = moduleLabels.Items(i).ModuleIndex;
    names.emplace_back(newIndex(old), GetNewModuleName(table, old));
  }
  AddModuleNamesChunk(SendMessage, aToLocation, GetModuleLabels(aToLocation).Unknown(), names);
}

// Fills the command and its undo side by side. The command removes cables, then for each module
// its assignments, morphs and finally the module. Each step puts its opposite into the undo, which
// takes effect from its end to its start; that is why the loops run backwards. A new step must
// keep this pairing.
void TG2MessPatch::AddDeleteModulesMessages(TG2SendMessage& aCommand, TLocationType aLocation,
                                            const std::vector<TG2FileModule*>& aModules) {
  TG2SendMessage& undo = Undo();
  const auto going = [&](int aModuleIndex) {
    return std::any_of(aModules.begin(), aModules.end(),
                       [&](const TG2FileModule* m) { return m->ModuleIndex() == aModuleIndex; });
  };
  // The cables on the modules, which go first: the G2 deletes a module only without
  // cables. The undo puts them back last, in their order, each in its own colour.
  const TCableList& cableList = GetCableList(aLocation);
  // Each cable is listed once, also when both of its modules go.
  std::vector<const TG2FileCable*> cables;
  for (int i = 0; i < cableList.Count(); ++i)
    if (going(cableList.Items(i)->ModuleFrom()) || going(cableList.Items(i)->ModuleTo()))
      cables.push_back(cableList.Items(i));
  FCablesGoing = cables;
  // Empties FCablesGoing on every way out, exceptions included, so that no pointer to a cable
  // outlives this call in the member.
  struct TForget {
    std::vector<const TG2FileCable*>& List;
    ~TForget() { List.clear(); }
  } forget{FCablesGoing};
  ResetUprateValues(aLocation);
  // For cables A and B the undo receives B, then A; taken from its end, it restores A before B.
  for (auto it = cables.rbegin(); it != cables.rend(); ++it) {
    const TG2FileCable& cable = **it;
    AddCableBackMessage(undo, aLocation, cable);
    AddDeleteCableMessage(aCommand, aLocation, cable);
    // A module that stays gets the rate its input has without the cable.
    if (going(cable.ModuleTo())) continue;
    TG2FileModule* to = GetModule(aLocation, cable.ModuleTo());
    // A module that was not found gives no connector here, so the dereference of to in the next
    // line happens only for an existing module.
    const TG2FileConnector* input = FindConnector(to, false, cable.ConnectorTo());
    if (input) CheckUprateChange(aCommand, input->GetDefRate(), *input, *to);
  }

  const TParameterLabels& paramLabels = GetParameterLabels(aLocation);
  const TModuleLabels& moduleLabels = GetModuleLabels(aLocation);
  const TG2FilePerformance* performance = Performance();
  const int slot = GetSlot().SlotIndex();
  // The undo re-creates the modules in their order, each before its values, labels,
  // morphs and assignments; it is written backwards.
  for (auto it = aModules.rbegin(); it != aModules.rend(); ++it) {
    const TG2FileModule& module = **it;
    const uint8_t index = module.ModuleIndex();
    // Both parts are needed, since the same module index can occur in the FX and in the VA
    // location.
    const auto mine = [&](int aLocationOf, int aModuleIndex) { return aLocationOf == aLocation && aModuleIndex == index; };
    // A patch outside a performance has no global knobs to release.
    if (performance) {
      const TGlobalKnobList& globals = performance->GlobalKnobList();
      for (int k = globals.Count() - 1; k >= 0; --k) {
        const TGlobalKnob& g = globals.Items(k);
        // Global knobs are shared by the slots of the performance, so the slot must match as well;
        // otherwise an equal index in another slot's patch would lose its knob.
        if (!g.IsAssigned() || g.SlotIndex() != slot || !mine(g.Location(), g.ModuleIndex())) continue;
        AddAssignGlobalKnobMessage(undo, aLocation, index, g.ParamIndex(), U8(k), slot);
        AddDeassignGlobalKnobMessage(aCommand, U8(k));
      }
    }
    const TControllerList& controllers = ControllerList();
    for (int c = controllers.Count() - 1; c >= 0; --c) {
      const TController& cc = controllers.Items(c);
      // Controllers have no unassigned state to test, unlike the knobs: the list is searched by
      // location and module alone.
      if (!mine(cc.Location(), cc.ModuleIndex())) continue;
      AddAssignMidiCCMessage(undo, aLocation, index, cc.ParamIndex(), cc.MidiCC());
      AddDeassignMidiCCMessage(aCommand, cc.MidiCC());
    }
    for (int k = KnobList().Count() - 1; k >= 0; --k) {
      const TKnob& knob = KnobList().Items(k);
      if (!knob.IsAssigned() || !mine(knob.Location(), knob.ModuleIndex())) continue;
      AddAssignKnobMessage(undo, aLocation, index, knob.ParamIndex(), U8(k));
      AddDeAssignKnobMessage(aCommand, U8(k));
    }
    // Morphs are kept per variation, so one parameter can need a message for several of them.
    for (int v = PatchSettings().VariationCount() - 1; v >= 0; --v) {
      const TVariation& variation = *PatchSettings().GetVariation(v);
      for (int m = variation.Count() - 1; m >= 0; --m) {
        const TMorphParameter& morph = *variation.Items(m);
        if (!mine(morph.Location(), morph.ModuleIndex())) continue;
        // The byte holds a signed range in two's complement, while the message takes size and sign
        // apart. 200 becomes 256 - 200 = 56 with sign 1; 100 stays 100 with sign 0. The command
        // clears the morph by setting its range to 0.
        const uint8_t range = morph.Range();
        AddSetMorphMessage(undo, aLocation, index, morph.ParamIndex(), morph.Morph(),
                           U8(range >= 128 ? 256 - range : range), range >= 128 ? 1 : 0, U8(v));
        AddSetMorphMessage(aCommand, aLocation, index, morph.ParamIndex(), morph.Morph(), 0, 0, U8(v));
      }
    }
    // From here on the undo receives the values, labels, name and colour, with the module record
    // last, so that the module exists before anything refers to it.
    AddCopyModuleParametersMessage(undo, aLocation, module);
    if (const TParamLabelModule* record = paramLabels.FindParamLabelModule(index))
      AddParamLabelsChunk(undo, aLocation, {{record, index}});
    for (int l = 0; l < moduleLabels.Count(); ++l)
      if (moduleLabels.Items(l).ModuleIndex == index) {
        AddSetModuleLabelMessage(undo, aLocation, index, moduleLabels.Items(l).ModuleLabel);
        break;
      }
    // Needed because the creation record always writes colour 0.
    AddSetModuleColorMessage(undo, aLocation, index, module.ModuleColor());
    AddCopyModuleMessage(undo, aLocation, module);
    // Comes after the cable and assignment removals for this module, which all went into the
    // command earlier.
    AddDeleteModuleMessage(aCommand, aLocation, index);
  }
}

// --- Builders

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateAddNewModuleMessage(TLocationType aLocation,
                                                                        uint8_t aNewModuleIndex, uint8_t aModuleType,
                                                                        uint8_t aCol, uint8_t aRow) {
  // If the appender throws, Finish is not reached and the caller gets no message.
  TBuild build(*this);
  AddNewModuleMessage(build.Command(), aLocation, aNewModuleIndex, aModuleType, aCol, aRow);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateCopyModulesMessage(const TG2FilePatchPart& aSrcePatch,
                                                                       TLocationType aFromLocation,
                                                                       TLocationType aToLocation,
                                                                       bool RenumberModules) {
  // An empty source gives nullptr, not an empty message, and callers must expect that. The target
  // location is not checked in this case.
  if (aSrcePatch.ModuleList().Count() == 0) return nullptr;
  TBuild build(*this);
  AddCopyModulesMessage(build.Command(), aSrcePatch, aFromLocation, aToLocation, RenumberModules);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeleteModuleMessage(TLocationType aLocation,
                                                                        uint8_t aModuleIndex) {
  CheckModuleLocation(aLocation);
  TG2FileModule* module = GetModule(aLocation, aModuleIndex);
  // A single missing module is an error, whereas CreateDeleteModulesMessage answers an empty
  // selection with nullptr.
  if (!module) throw EG2Error("Module " + std::to_string(aModuleIndex) + " not found.");
  TBuild build(*this);
  AddDeleteModulesMessages(build.Command(), aLocation, {module});
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeleteModulesMessage(TLocationType aLocation) {
  CheckModuleLocation(aLocation);
  const TModuleList& modules = GetModuleList(aLocation);
  const TModuleList& selection = GetPatchPart(aLocation)->SelectedModuleList();
  std::vector<TG2FileModule*> selected;
  // Walks the module list, so the modules go in list order whatever the order of selection. The
  // pointer comparison makes sure that the selected entry is this very module and not just one
  // with the same index.
  for (int i = 0; i < modules.Count(); ++i)
    if (selection.FindModule(modules.Items(i)->ModuleIndex()) == modules.Items(i)) selected.push_back(modules.Items(i));
  if (selected.empty()) return nullptr;
  TBuild build(*this);
  AddDeleteModulesMessages(build.Command(), aLocation, selected);
  add_log_line("Undo message:", LOGCMD_NUL);
  // The undo is dumped through build, so this has to happen before Finish ends the build.
  if (TG2File* g2 = G2()) g2->dump_buffer(build.Undo().Bytes().data(), build.Undo().Bytes().size());
  return build.Finish();
}

}  // namespace g2
