// The module and cable edits of TG2MessPatch, with the column reflow and the up-rate
// follow-up, and the mode and morph edits.

#include <algorithm>

#include "cable_list.h"
#include "column_reflow.h"
#include "g2_exception.h"
#include "g2_file_cable.h"
#include "g2_file_connector.h"
#include "g2_file_module.h"
#include "g2_file_patch_part.h"
#include "g2_mess_patch.h"
#include "g2_mess_slot.h"
#include "message_support.h"
#include "patch_build.h"
#include "patch_settings.h"

namespace g2 {

namespace {

// Deep enough for any chain of modules; a loop of cables ends long before.
constexpr int kMaxUprateDepth = 256;

// The narrowing is silent: only the low eight bits stay, so 256 becomes 0. Where a larger value
// could reach it, check the range first, as the row check in AddReplaceModulesMessages does.
uint8_t U8(int aValue) { return static_cast<uint8_t>(aValue); }

// The connector of that kind and index, or none.
TG2FileConnector* ConnectorOf(const TG2FileModule* aModule, TConnectorKind aKind, int aIndex) {
  // Accepting a null module lets callers pass the result of GetModule straight in and test only
  // the connector that comes back.
  if (!aModule) return nullptr;
  const int count = aKind == ckOutput ? aModule->OutConnectorCount() : aModule->InConnectorCount();
  for (int i = 0; i < count; ++i) {
    TG2FileConnector* c = aKind == ckOutput ? aModule->OutConnector(i) : aModule->InConnector(i);
    // The match is on the connector's own index, not on its place in the module's list.
    if (c->ConnectorIndex() == aIndex) return c;
  }
  return nullptr;
}

// The kind goes in the top two bits and the index in the low six: kind 1 with index 5 gives 64 + 5
// = 69. An index above 63 loses its high bits.
uint8_t ConnectorByte(const TG2FileConnector& aConnector) {
  return U8(aConnector.ConnectorKind() << 6 | (aConnector.ConnectorIndex() & 0x3F));
}

// Raises unless the location is ltFX or ltVA and the module exists. Builders call it before they
// dereference the result of GetModule, which can be null.
void CheckModuleIndex(const TG2FilePatch& aPatch, TLocationType aLocation, uint8_t aModuleIndex) {
  if (aLocation != ltFX && aLocation != ltVA)
    throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
  if (!aPatch.GetModule(aLocation, aModuleIndex))
    throw EG2Error("Module " + std::to_string(aModuleIndex) + " not found.");
}

}  // namespace

// A cable of link type 1 starts at an output; with any other link type its from end is looked up
// among the inputs. Returns null when the module or the connector is missing, so callers must test
// the result.
TG2FileConnector* TG2MessPatch::CableFromConnector(TLocationType aLocation, const TG2FileCable& aCable) const {
  return ConnectorOf(GetModule(aLocation, aCable.ModuleFrom()), aCable.LinkType() == 1 ? ckOutput : ckInput,
                     aCable.ConnectorFrom());
}

// The to end is always looked up among the inputs, whatever the link type. Null when the module or
// the connector is missing.
TG2FileConnector* TG2MessPatch::CableToConnector(TLocationType aLocation, const TG2FileCable& aCable) const {
  return ConnectorOf(GetModule(aLocation, aCable.ModuleTo()), ckInput, aCable.ConnectorTo());
}

// Collects the cables at either end of the connector by comparing module index, connector index
// and kind. The pointers belong to the patch's cable list, so the result must not be kept across
// changes to that list. A connector without a module gives an empty result.
std::vector<TG2FileCable*> TG2MessPatch::CablesOn(const TG2FileConnector& aConnector) const {
  std::vector<TG2FileCable*> cables;
  const TG2FileModule* module = aConnector.Module();
  if (!module) return cables;
  const TCableList& list = GetCableList(module->Location());
  const int index = aConnector.ConnectorIndex();
  const bool output = aConnector.ConnectorKind() == ckOutput;
  for (int i = 0; i < list.Count(); ++i) {
    TG2FileCable* cable = list.Items(i);
    // Cables listed in FCablesGoing count as already gone, although they are still in the cable
    // list.
    if (std::find(FCablesGoing.begin(), FCablesGoing.end(), cable) != FCablesGoing.end()) continue;
    // Input 3 and output 3 of one module share an index, so the link type has to tell them apart:
    // type 1 matches only an output, another type only an input.
    const bool atFrom = cable->ModuleFrom() == module->ModuleIndex() && cable->ConnectorFrom() == index &&
                        (cable->LinkType() == 1) == output;
    // An output is never matched here, since the to end of a cable is an input.
    const bool atTo = !output && cable->ModuleTo() == module->ModuleIndex() && cable->ConnectorTo() == index;
    if (atFrom || atTo) cables.push_back(cable);
  }
  return cables;
}

// --- Appenders

void TG2MessPatch::AddSetUprateMessage(TG2SendMessage& SendMessage, const TG2FileModule& aModule,
                                       uint8_t aUprateValue) {
  // The value is a parameter, not read from the module, so that one appender serves both the undo
  // (the present up-rate) and the command (the new one).
  AddSubMessage(SendMessage, {S_SET_UPRATE, U8(aModule.Location()), aModule.ModuleIndex(), aUprateValue});
}

void TG2MessPatch::AddSetCableColorMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                           const TG2FileCable& aCable, uint8_t aColor) {
  // The second byte packs the location above three colour bits: location 1 with colour 3 gives 8 +
  // 3 = 11. The link type sits above the from index in the same way as the kind in ConnectorByte;
  // the to end carries its index alone.
  AddSubMessage(SendMessage, {S_CABLE_COLOR, U8(aLocation * 8 + (aColor & 7)), aCable.ModuleFrom(),
                              U8(aCable.LinkType() * 64 + (aCable.ConnectorFrom() & 0x3F)), aCable.ModuleTo(),
                              U8(aCable.ConnectorTo() & 0x3F)});
}

void TG2MessPatch::AddMoveModuleMessage(TG2SendMessage& SendMessage, const TG2FileModule& aModule, uint8_t aCol,
                                        uint8_t aRow) {
  AddSubMessage(SendMessage, {S_MOV_MODULE, U8(aModule.Location()), aModule.ModuleIndex(), aCol, aRow});
}

// Puts the output end first when the caller passed it second. With two inputs nothing is swapped
// and the first one given is the from end. Both connectors must have a module, as it is
// dereferenced here without a test.
void TG2MessPatch::AddConnectionMessage(TG2SendMessage& SendMessage, const TG2FileConnector& aFromConnector,
                                        const TG2FileConnector& aToConnector) {
  const bool swap = aToConnector.ConnectorKind() == ckOutput;
  const TG2FileConnector& from = swap ? aToConnector : aFromConnector;
  const TG2FileConnector& to = swap ? aFromConnector : aToConnector;
  // The new cable takes the colour of its from connector. Location 1 with colour 2 gives 0x10 +
  // 0x08 + 0x02 = 0x1A.
  AddSubMessage(SendMessage, {S_ADD_CABLE, U8(0x10 | (from.Location() & 1) << 3 | (from.GetConnectorColor() & 7)),
                              from.Module()->ModuleIndex(), ConnectorByte(from), to.Module()->ModuleIndex(),
                              ConnectorByte(to)});
}

void TG2MessPatch::AddDeleteConnectionMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                              uint8_t aFromModuleIndex, uint8_t aFromConnectorKind,
                                              uint8_t aFromConnectorIndex, uint8_t aToModuleIndex,
                                              uint8_t aToConnectorKind, uint8_t aToConnectorIndex) {
  // Location 0 gives 0x02 and location 1 gives 0x03. Unlike in AddConnectionMessage the ends go
  // out in the order given, without a swap.
  AddSubMessage(SendMessage, {S_DEL_CABLE, U8(0x02 | (aLocation & 1)), aFromModuleIndex,
                              U8(aFromConnectorKind << 6 | (aFromConnectorIndex & 0x3F)), aToModuleIndex,
                              U8(aToConnectorKind << 6 | (aToConnectorIndex & 0x3F))});
}

void TG2MessPatch::AddDeleteCableMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                         const TG2FileCable& aCable) {
  // The cable's link type takes the place of the from connector's kind, and the to end goes out as
  // an input.
  AddDeleteConnectionMessage(SendMessage, aLocation, aCable.ModuleFrom(), aCable.LinkType(), aCable.ConnectorFrom(),
                             aCable.ModuleTo(), ckInput, aCable.ConnectorTo());
}

void TG2MessPatch::AddDeleteModuleMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                          uint8_t aModuleIndex) {
  AddSubMessage(SendMessage, {S_DEL_MODULE, U8(aLocation), aModuleIndex});
}

void TG2MessPatch::AddSetModuleColorMessage(TG2SendMessage& SendMessage, TLocationType aLocation,
                                            uint8_t aModuleIndex, uint8_t aColor) {
  AddSubMessage(SendMessage, {S_SET_MODULE_COLOR, U8(aLocation), aModuleIndex, aColor});
}

// Lets ReflowColumns work out the rows, then adds move messages only for staying modules that get
// a new row. For the moved modules it just stores the row with SetNewRow; the caller adds their
// messages afterwards. Their NewCol and NewRow must be set before the call.
void TG2MessPatch::AddReplaceModulesMessages(TG2SendMessage& SendMessage,
                                             const std::vector<TG2FileModule*>& aModulesToReplace,
                                             const std::vector<TG2FileModule*>& aModulesMoved) {
  // The modules that stay first, then the moved ones at the places they go to.
  std::vector<TG2FileModule*> modules(aModulesToReplace);
  modules.insert(modules.end(), aModulesMoved.begin(), aModulesMoved.end());
  // The records must be filled in the same order as the modules vector, because r.Position indexes
  // both.
  std::vector<TReflowModule> records;
  records.reserve(modules.size());
  for (const TG2FileModule* m : aModulesToReplace) records.push_back({m->ModuleIndex(), m->Col(), m->Row(), m->HeightUnits(), false});
  for (const TG2FileModule* m : aModulesMoved)
    records.push_back({m->ModuleIndex(), m->NewCol(), m->NewRow(), m->HeightUnits(), true});
  for (const TReflowRow& r : ReflowColumns(records)) {
    TG2FileModule& m = *modules[r.Position];
    if (records[r.Position].Moved) {
      m.SetNewRow(r.Row);
      continue;
    }
    if (r.Row == m.Row()) continue;
    // The row travels as one byte: 255 still fits, while 256 would be sent as row 0.
    if (r.Row > 255) throw EG2Error("Row " + std::to_string(r.Row) + " out of range.");
    AddMoveModuleMessage(Undo(), m, m.Col(), m.Row());
    AddMoveModuleMessage(SendMessage, m, m.Col(), U8(r.Row));
  }
}

// --- Up-rate follow-up

void TG2MessPatch::ResetUprateValues(TLocationType aLocation) {
  // NewUprate is a working value that CheckUprate writes while a command is being built. Setting
  // it back to the present up-rate first keeps the result of an earlier build out of the next one.
  const TModuleList& modules = GetModuleList(aLocation);
  for (int i = 0; i < modules.Count(); ++i) modules.Items(i)->SetNewUprate(modules.Items(i)->Uprate());
}

// Starts the follow-up at depth 0. The new up-rates of the location must have been reset with
// ResetUprateValues beforehand, as both callers here do.
void TG2MessPatch::CheckUprateChange(TG2SendMessage& aStream, uint8_t aUprateValue,
                                     const TG2FileConnector& aToConnector, TG2FileModule& aToModule) {
  CheckUprate(aStream, aUprateValue, aToConnector, aToModule, 0);
}

// Gives the module the new up-rate, recolours the cables on its outputs whose rate changes, and
// repeats this for the modules they feed. Each change adds its old value to the undo message and
// its new value to aStream; in the model itself only NewUprate is written.
void TG2MessPatch::CheckUprate(TG2SendMessage& aStream, uint8_t aUprateValue, const TG2FileConnector& aToConnector,
                               TG2FileModule& aToModule, int aDepth) {
  // Depths 0 to 256 are handled; beyond that the chain is cut without an error, which also ends
  // the recursion on a loop of cables.
  if (aDepth > kMaxUprateDepth) return;
  if (aUprateValue == aToModule.Uprate() || aUprateValue == aToConnector.GetNewRate()) return;
  const TLocationType location = aToModule.Location();
  // Going down to 0 has a condition: if another input of the module still receives rate 1, the
  // module keeps its up-rate and nothing further along is visited.
  if (aUprateValue == 0) {
    for (int i = 0; i < aToModule.InConnectorCount(); ++i) {
      const TG2FileConnector* input = aToModule.InConnector(i);
      if (input == &aToConnector) continue;
      for (const TG2FileCable* cable : CablesOn(*input)) {
        // The other end of the cable feeds this input.
        const TG2FileConnector* other = CableFromConnector(location, *cable);
        // On a cable between two inputs, this input can itself be the from end; the feeding end is
        // then the other one.
        if (other == input) other = CableToConnector(location, *cable);
        if (other && other->GetNewRate() == 1) return;
      }
    }
  }
  // Must come before the command message, which reads NewUprate back. Uprate still holds the old
  // value for the undo.
  aToModule.SetNewUprate(aUprateValue);
  AddSetUprateMessage(Undo(), aToModule, aToModule.Uprate());
  AddSetUprateMessage(aStream, aToModule, aToModule.NewUprate());
  for (int o = 0; o < aToModule.OutConnectorCount(); ++o) {
    const TG2FileConnector& output = *aToModule.OutConnector(o);
    for (const TG2FileCable* cable : CablesOn(output)) {
      const TG2FileConnector* from = CableFromConnector(location, *cable);
      TG2FileConnector* to = CableToConnector(location, *cable);
      // A cable is left alone when an end is missing, when both ends already agree on the rate, or
      // when the input is not btDynamic; the modules behind it are then not visited through this
      // cable.
      if (!from || !to || from->GetNewRate() == to->GetNewRate() || to->BandWidth() != btDynamic) continue;
      AddSetCableColorMessage(Undo(), location, *cable, cable->CableColor());
      AddSetCableColorMessage(aStream, location, *cable, output.GetNewConnectorColor());
      // A cable that leads back into the same module is recoloured but not followed.
      if (to->Module() && to->Module() != &aToModule) CheckUprate(aStream, aUprateValue, *to, *to->Module(), aDepth + 1);
    }
  }
}

// --- Builders

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateMoveModulesMessage(TLocationType aLocation) {
  // Splits the modules of the location into selected and staying ones, since only the staying ones
  // may be pushed to other rows by the reflow. Each selected module must already have its target
  // in NewCol and NewRow.
  const TModuleList& modules = GetModuleList(aLocation);
  const TModuleList& selected = GetPatchPart(aLocation)->SelectedModuleList();
  std::vector<TG2FileModule*> moved, others;
  for (int i = 0; i < modules.Count(); ++i) {
    TG2FileModule* m = modules.Items(i);
    bool isSelected = false;
    for (int j = 0; j < selected.Count() && !isSelected; ++j) isSelected = selected.Items(j) == m;
    (isSelected ? moved : others).push_back(m);
  }
  TBuild build(*this);
  // Has to run before the loop below, because it may change NewRow of the moved modules and the
  // loop sends that value. The undo message is filled back to front, so on undo the moved modules
  // leave first and the pushed ones return after them.
  AddReplaceModulesMessages(build.Command(), others, moved);
  for (const TG2FileModule* m : moved) {
    AddMoveModuleMessage(build.Undo(), *m, m->Col(), m->Row());
    AddMoveModuleMessage(build.Command(), *m, m->NewCol(), m->NewRow());
  }
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetModuleColorMessage(TLocationType aLocation,
                                                                          uint8_t aModuleIndex, uint8_t aColor) {
  CheckModuleIndex(*this, aLocation, aModuleIndex);
  TBuild build(*this);
  // The old colour is read from the model, which building the command does not change.
  AddSetModuleColorMessage(build.Undo(), aLocation, aModuleIndex, GetModule(aLocation, aModuleIndex)->ModuleColor());
  AddSetModuleColorMessage(build.Command(), aLocation, aModuleIndex, aColor);
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateAddConnectionMessage(const TG2FileConnector& aFromConnector,
                                                                         const TG2FileConnector& aToConnector) {
  // The modules are tested for null first, so the comparison of locations can dereference them.
  if (!aFromConnector.Module() || !aToConnector.Module() ||
      aFromConnector.Module()->Location() != aToConnector.Module()->Location())
    throw EG2Error("Modules are in different patch locations.");
  // Only two outputs are refused; a cable between two inputs is allowed.
  if (aFromConnector.ConnectorKind() == ckOutput && aToConnector.ConnectorKind() == ckOutput)
    throw EG2Error("Cannot connect an output to an output.");
  const TLocationType location = aFromConnector.Module()->Location();
  TBuild build(*this);
  AddDeleteConnectionMessage(build.Undo(), location, aFromConnector.Module()->ModuleIndex(),
                             aFromConnector.ConnectorKind(), aFromConnector.ConnectorIndex(),
                             aToConnector.Module()->ModuleIndex(), aToConnector.ConnectorKind(),
                             aToConnector.ConnectorIndex());
  AddConnectionMessage(build.Command(), aFromConnector, aToConnector);
  // The rate that now reaches the input end.
  const bool swap = aToConnector.ConnectorKind() == ckOutput;
  const TG2FileConnector& from = swap ? aToConnector : aFromConnector;
  const TG2FileConnector& to = swap ? aFromConnector : aToConnector;
  // The reset must precede the check, and the follow-up goes into the same command as the cable,
  // so that one undo reverts both.
  ResetUprateValues(location);
  CheckUprateChange(build.Command(), from.GetRate(), to, *to.Module());
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateDeleteConnectionMessage(TLocationType aLocation,
                                                                            const TG2FileCable& aCable) {
  if (aLocation != ltFX && aLocation != ltVA)
    throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
  // The location is checked before these lookups. Both ends must exist, because the undo has to
  // rebuild the cable from its connectors.
  const TG2FileConnector* from = CableFromConnector(aLocation, aCable);
  TG2FileConnector* to = CableToConnector(aLocation, aCable);
  if (!from || !to) throw EG2Error("Cable not found.");
  TBuild build(*this);
  // Undone: the cable comes back, then gets its own colour again.
  if (aCable.CableColor() != from->GetConnectorColor())
    AddSetCableColorMessage(build.Undo(), aLocation, aCable, aCable.CableColor());
  // The rebuilt cable gets the colour of its from connector, which is why a cable of another
  // colour needs the extra message above. That one is added first because the undo message runs in
  // reverse order of adding.
  AddConnectionMessage(build.Undo(), *from, *to);
  AddDeleteCableMessage(build.Command(), aLocation, aCable);
  ResetUprateValues(aLocation);
  // With the cable gone the input falls back to its default rate, and that is the rate passed on
  // to the module.
  CheckUprateChange(build.Command(), to->GetDefRate(), *to, *to->Module());
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetModeMessage(TLocationType aLocation, uint8_t aModule,
                                                                   uint8_t aParam, uint8_t aValue) {
  // This check must come first, since the next line dereferences the module. Valid mode indexes
  // run from 0 to ModeCount() - 1.
  CheckModuleIndex(*this, aLocation, aModule);
  if (aParam >= GetModule(aLocation, aModule)->ModeCount())
    throw EG2Error("Mode index " + std::to_string(aParam) + " out of range.");
  TBuild build(*this);
  AddSubMessage(build.Undo(), {S_SET_MODE, U8(aLocation), aModule, aParam, GetModeValue(aLocation, aModule, aParam)});
  AddSubMessage(build.Command(), {S_SET_MODE, U8(aLocation), aModule, aParam, aValue});
  return build.Finish();
}

std::unique_ptr<TG2SendMessage> TG2MessPatch::CreateSetMorphMessage(TLocationType aLocation, uint8_t aModule,
                                                                    uint8_t aParam, uint8_t aMorph, uint8_t aRange,
                                                                    uint8_t aVariation) {
  // Locations up to and including ltPatch are accepted here, unlike in CheckModuleIndex, which
  // takes only ltFX and ltVA.
  if (aLocation > ltPatch) throw EG2Error("Location index " + std::to_string(aLocation) + " out of range.");
  if (aMorph >= NMORPHS) throw EG2Error("Morph index " + std::to_string(aMorph) + " out of range.");
  if (aVariation >= PatchSettings().VariationCount())
    throw EG2Error("Variation index " + std::to_string(aVariation) + " out of range.");
  const TMorphParameter* morph = GetMorph(aLocation, aModule, aParam, aMorph, aVariation);
  // A parameter without this morph counts as range 0, so undoing a first assignment sets the range
  // back to 0.
  const uint8_t old = morph ? morph->Range() : 0;
  // A signed range goes as its size and a negative flag.
  const auto add = [&](TG2SendMessage& aMessage, uint8_t aValue) {
    // The byte is read as two's complement: 10 goes out as 10 with flag 0, while 246 stands for
    // -10 and goes out as 10 with flag 1. The limit case 128 becomes 128 with flag 1.
    AddSetMorphMessage(aMessage, aLocation, aModule, aParam, aMorph, U8(aValue >= 128 ? 256 - aValue : aValue),
                       aValue >= 128 ? 1 : 0, aVariation);
  };
  TBuild build(*this);
  add(build.Undo(), old);
  add(build.Command(), aRange);
  return build.Finish();
}

void TG2MessPatch::AddSetMorphMessage(TG2SendMessage& SendMessage, TLocationType aLocation, uint8_t aModule,
                                      uint8_t aParam, uint8_t aMorph, uint8_t aValue, uint8_t aNegative,
                                      uint8_t aVariation) {
  // Expects the size and the sign already separated, as the lambda in CreateSetMorphMessage does;
  // a signed byte passed as aValue would go out unchanged.
  AddSubMessage(SendMessage, {S_SET_MORPH_RANGE, U8(aLocation), aModule, aParam, aMorph, aValue, aNegative, aVariation});
}

}  // namespace g2
