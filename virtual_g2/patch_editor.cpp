#include "patch_editor.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device_error.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "device_strings.h"
#include "global_knob_list.h"
#include "model_bytes.h"
#include "module_kinds.h"
#include "module_labels.h"
#include "module_parameters.h"
#include "parameter_labels.h"
#include "virtual_synth.h"

namespace g2 {

namespace {

constexpr uint8_t kApplied = 0;
constexpr int kKnobs = 120;
constexpr int kKnobsPerPage = 8;
constexpr int kKnobPages = kKnobs / kKnobsPerPage;
constexpr uint8_t kMaxValue = 127;        // parameter values and controller numbers: 7 bits
constexpr uint8_t kMaxModeValue = 63;     // mode values: 6 bits
constexpr uint8_t kMaxGridPlace = 127;    // column and row: 7 bits
constexpr uint8_t kMaxModuleColor = 24;   // the module colours
constexpr uint8_t kMaxCableColor = 6;     // red to white
constexpr int kMaxNegativeRange = 128;    // the amount of a negative morph range
constexpr uint8_t kConnectorBits = 0x3F;  // connector index below the kind's two bits
constexpr size_t kChunkHeader = 3;        // id and 16-bit body length
constexpr size_t kLabelEntryHead = 3;     // a parameter label entry: kind, length, parameter
constexpr size_t kLabelBytes = 7;         // one parameter label

// The bytes of one command, checked for length before each read.
class TCursor {
public:
  TCursor(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool AtEnd() const { return FPosition >= FSize; }
  size_t Left() const { return FSize - FPosition; }
  const uint8_t* Here() const { return FData + FPosition; }
  // The next bytes into fields; false, with nothing read, when fewer remain.
  template <typename... TField>
  bool Read(TField&... fields) {
    if (Left() < sizeof...(TField)) return false;
    ((fields = FData[FPosition++]), ...);
    return true;
  }
  bool ReadString(std::string& value) { return ReadG2String(FData, FSize, FPosition, value); }
  // Moves past count bytes; the caller checked Left.
  void Skip(size_t count) { FPosition += count; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPosition = 0;
};

// One end of a cable: module, connector kind (0 input, 1 output) and connector index.
struct TCableEnd {
  uint8_t Module = 0;
  uint8_t Kind = 0;
  uint8_t Connector = 0;
  bool operator==(const TCableEnd&) const = default;
};

// A cable runs from an input (link type 0) or an output (link type 1) to an input.
TCableEnd FromEnd(const TG2FileCable& cable) { return {cable.ModuleFrom(), cable.LinkType(), cable.ConnectorFrom()}; }
TCableEnd ToEnd(const TG2FileCable& cable) { return {cable.ModuleTo(), 0, cable.ConnectorTo()}; }

// Whether cable joins the two ends, in either direction.
bool Joins(const TG2FileCable& cable, const TCableEnd& a, const TCableEnd& b) {
  return (FromEnd(cable) == a && ToEnd(cable) == b) || (FromEnd(cable) == b && ToEnd(cable) == a);
}

// The cable of list that joins the two ends, other than skip; nullptr when none does.
TG2FileCable* FindJoining(const TCableList& list, const TCableEnd& a, const TCableEnd& b,
                          const TG2FileCable* skip = nullptr) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i) != skip && Joins(*list.Items(i), a, b)) return list.Items(i);
  return nullptr;
}

// A cable end as the cable sub-messages pack it: module, then kind (2 bits) and index (6).
TCableEnd UnpackEnd(uint8_t module, uint8_t packed) {
  return {module, static_cast<uint8_t>(packed >> 6), static_cast<uint8_t>(packed & kConnectorBits)};
}

// The chunks that a command may carry, and which of them name a location in their
// first two bits (and the highest location each takes).
bool IsChunk(uint8_t id) {
  switch (id) {
    case C_PATCH_DESCR:
    case C_MODULE_LIST:
    case C_PARAM_LIST:
    case C_CABLE_LIST:
    case C_MODULE_NAMES:
    case C_PARAM_NAMES:
    case C_CONTROLLERS:
    case C_KNOBS:
    case C_MORPH_PARAM:
    case C_CURRENT_NOTE_2:
    case C_PATCH_NOTES:
      return true;
    default:
      return false;
  }
}

std::optional<uint8_t> HighestChunkLocation(uint8_t id) {
  switch (id) {
    case C_MODULE_LIST:
    case C_CABLE_LIST:
    case C_MODULE_NAMES:
      return LOCATION_VA;
    case C_PARAM_LIST:  // location 2: the patch settings
    case C_PARAM_NAMES:  // location 2: the morph names
      return LOCATION_PATCH_SETTINGS;
    default:
      return std::nullopt;
  }
}

// The parameters of module mod of location loc (0 or 1): those of its value set.
int ParamCount(const TG2FilePatch& patch, uint8_t loc, uint8_t mod) {
  if (loc > LOCATION_VA) return 0;
  const TG2FilePatchPart& part = *patch.GetPatchPart(loc);
  const TParamSet* set = part.FindModule(mod) != nullptr ? part.FindParamSet(mod) : nullptr;
  return set != nullptr ? set->ParameterCount() : 0;
}

// Whether the patch holds the parameter: a patch setting (location 2) or a parameter of
// a module of location 0 or 1.
bool HasParam(const TG2FilePatch& patch, uint8_t loc, uint8_t mod, uint8_t par) {
  if (loc == LOCATION_PATCH_SETTINGS) return patch.GetParameter(mod, par) != nullptr;
  return par < ParamCount(patch, loc, mod);
}

// How many items of one location's lists there were before a chunk was read.
struct TListCounts {
  int Modules = 0;
  int Cables = 0;
  int ValueSets = 0;
  int ModuleLabels = 0;
  int ParamLabels = 0;
};

TListCounts CountLists(const TG2FilePatchPart& part) {
  return {part.ModuleList().Count(), part.CableList().Count(), part.ParameterList().Count(),
          part.ModuleLabels().Count(), part.ParameterLabels().Count()};
}

// One command's sub-messages applied to the model in turn. A sub-message is checked in
// full before it changes anything (a chunk: what its reading added, after it); a later
// one that fails leaves the earlier ones applied, which the editor then takes back.
class TEdit {
public:
  TEdit(TVirtualSynth& synth, uint8_t slot, const uint8_t* data, size_t size)
      : FSynth(synth), FSlot(slot), FPatch(synth.Patch(slot)), FPerformance(synth.Performance()), FIn(data, size) {}

  // Applies every sub-message; kApplied, or the code of the first one that failed.
  uint8_t Run() {
    if (FIn.AtEnd()) return deBadArgument;
    while (!FIn.AtEnd()) {
      const uint8_t result = Next();
      if (result != kApplied) return result;
    }
    return kApplied;
  }

  using THandler = uint8_t (TEdit::*)();
  // The handler of an editing sub-command (not a chunk), or nullptr.
  static THandler HandlerOf(uint8_t sub) {
    static constexpr std::pair<uint8_t, THandler> kHandlers[] = {
        {S_SET_PARAM, &TEdit::SetParam},
        {S_SET_MORPH_RANGE, &TEdit::SetMorph},
        {S_SET_MODE, &TEdit::SetMode},
        {S_ASSIGN_KNOB, &TEdit::AssignKnob},
        {S_DEASSIGN_KNOB, &TEdit::DeassignKnob},
        {S_SEL_PARAM_PAGE, &TEdit::SelectKnobPage},
        {S_ASSIGN_MIDICC, &TEdit::AssignController},
        {S_DEASSIGN_MIDICC, &TEdit::DeassignController},
        {S_ASS_GLOBAL_KNOB, &TEdit::AssignGlobalKnob},
        {S_DEASS_GLOB_KNOB, &TEdit::DeassignGlobalKnob},
        {S_SEL_GLOBAL_PAGE, &TEdit::SelectGlobalKnobPage},
        {S_SET_UPRATE, &TEdit::SetUprate},
        {S_ADD_MODULE, &TEdit::AddModule},
        {S_SET_MODULE_COLOR, &TEdit::SetModuleColor},
        {S_DEL_MODULE, &TEdit::DeleteModule},
        {S_SET_MODULE_LABEL, &TEdit::SetModuleLabel},
        {S_MOV_MODULE, &TEdit::MoveModule},
        {S_SET_PARAM_LABEL, &TEdit::SetParamLabels},
        {S_ADD_CABLE, &TEdit::AddCable},
        {S_DEL_CABLE, &TEdit::DeleteCable},
        {S_CABLE_COLOR, &TEdit::SetCableColor},
    };
    for (const auto& [id, handler] : kHandlers)
      if (id == sub) return handler;
    return nullptr;
  }

private:
  uint8_t Next() {
    uint8_t sub = 0;
    FIn.Read(sub);
    if (const THandler handler = HandlerOf(sub)) return (this->*handler)();
    return IsChunk(sub) ? Chunk(sub) : static_cast<uint8_t>(deUnknownCommand);
  }

  int Variations() const { return OwnVariationCount(FPatch); }
  TG2FilePatchPart* Part(uint8_t loc) const { return loc <= LOCATION_VA ? FPatch.GetPatchPart(loc) : nullptr; }
  TG2FileModule* Module(uint8_t loc, uint8_t mod) const {
    TG2FilePatchPart* part = Part(loc);
    return part != nullptr ? part->FindModule(mod) : nullptr;
  }
  // How many parameters may carry labels on module mod of location loc (0 or 1): its
  // type's, else its value set's; any 7-bit index for a type the device does not know
  // and a module without values. Labels may come before the values (an undone delete
  // brings the labels first).
  int LabelledParams(uint8_t loc, uint8_t mod) const {
    const TG2FileModule* module = Module(loc, mod);
    if (module == nullptr) return 0;
    if (const std::optional<TModuleShape> shape = FindModuleShape(FSynth.Component(), module->TypeID())) return shape->Params;
    const TParamSet* set = Part(loc)->FindParamSet(mod);
    return set != nullptr ? set->ParameterCount() : kMaxValue + 1;
  }

  // --- Values, modes, morphs.

  uint8_t SetParam() {
    uint8_t loc = 0, mod = 0, par = 0, value = 0, variation = 0;
    if (!FIn.Read(loc, mod, par, value, variation) || !HasParam(FPatch, loc, mod, par) || value > kMaxValue ||
        variation >= Variations())
      return deBadArgument;
    FPatch.SetParamInPatch(static_cast<TLocationType>(loc), mod, par, variation, value);
    return kApplied;
  }

  uint8_t SetMorph() {
    uint8_t loc = 0, mod = 0, par = 0, morph = 0, value = 0, negative = 0, variation = 0;
    if (!FIn.Read(loc, mod, par, morph, value, negative, variation) || !HasParam(FPatch, loc, mod, par) ||
        morph >= NMORPHS || variation >= Variations())
      return deBadArgument;
    // A negative range travels as its amount with the flag set; the patch keeps the range
    // as a two's complement byte.
    const bool valid = negative == 0 ? value <= kMaxValue : negative == 1 && value >= 1 && value <= kMaxNegativeRange;
    if (!valid) return deBadArgument;
    const auto range = static_cast<uint8_t>(negative != 0 ? 256 - value : value);
    FPatch.SetMorphValue(static_cast<TLocationType>(loc), mod, par, morph, range, variation);
    return kApplied;
  }

  uint8_t SetMode() {
    uint8_t loc = 0, mod = 0, mode = 0, value = 0;
    const TG2FileModule* module = FIn.Read(loc, mod, mode, value) ? Module(loc, mod) : nullptr;
    if (module == nullptr || mode >= module->ModeCount() || value > kMaxModeValue) return deBadArgument;
    FPatch.SetModeValue(static_cast<TLocationType>(loc), mod, mode, value);
    return kApplied;
  }

  // --- Knobs, controllers, global knobs.

  uint8_t AssignKnob() {
    uint8_t mod = 0, par = 0, locBits = 0, unused = 0, knob = 0;
    if (!FIn.Read(mod, par, locBits, unused, knob)) return deBadArgument;
    const auto loc = static_cast<uint8_t>(locBits >> 6);
    if (!HasParam(FPatch, loc, mod, par) || knob >= kKnobs) return deBadArgument;
    FPatch.AssignKnobInPatch(knob, static_cast<TLocationType>(loc), mod, par);
    return kApplied;
  }

  uint8_t DeassignKnob() {
    uint8_t unused = 0, knob = 0;
    if (!FIn.Read(unused, knob) || knob >= kKnobs) return deBadArgument;
    FPatch.DeassignKnobInPatch(knob);
    return kApplied;
  }

  // The knob page of the patch, kept for the patch answer.
  uint8_t SelectKnobPage() {
    uint8_t page = 0;
    if (!FIn.Read(page) || page >= kKnobPages) return deBadArgument;
    FSynth.ParamPage[FSlot] = page;
    return kApplied;
  }

  // The global knob page: checked, not kept.
  uint8_t SelectGlobalKnobPage() {
    uint8_t page = 0;
    return FIn.Read(page) && page < kKnobPages ? kApplied : static_cast<uint8_t>(deBadArgument);
  }

  uint8_t AssignController() {
    uint8_t loc = 0, mod = 0, par = 0, controller = 0;
    if (!FIn.Read(loc, mod, par, controller) || !HasParam(FPatch, loc, mod, par) || controller > kMaxValue)
      return deBadArgument;
    FPatch.AssignMidiCCInPatchX(controller, static_cast<TLocationType>(loc), mod, par);
    return kApplied;
  }

  uint8_t DeassignController() {
    uint8_t controller = 0;
    if (!FIn.Read(controller) || controller > kMaxValue) return deBadArgument;
    FPatch.DeassignMidiCCInPatchX(controller);
    return kApplied;
  }

  // The slot field may name another slot than the command's: the knob goes to a
  // parameter of that slot's patch.
  uint8_t AssignGlobalKnob() {
    uint8_t slotBits = 0, mod = 0, par = 0, unused = 0, knob = 0;
    if (!FIn.Read(slotBits, mod, par, unused, knob)) return deBadArgument;
    const auto slot = static_cast<uint8_t>(slotBits >> 4);
    const auto loc = static_cast<uint8_t>((slotBits >> 2) & 0x03);
    if (slot >= NSLOTS || !HasParam(FSynth.Patch(slot), loc, mod, par) || knob >= kKnobs) return deBadArgument;
    FPerformance.AssignGlobalKnobInPerf(knob, slot, static_cast<TLocationType>(loc), mod, par);
    return kApplied;
  }

  uint8_t DeassignGlobalKnob() {
    uint8_t unused = 0, knob = 0;
    if (!FIn.Read(unused, knob) || knob >= kKnobs) return deBadArgument;
    FPerformance.DeassignGlobalKnobInPerf(knob);
    return kApplied;
  }

  // --- Modules.

  uint8_t SetUprate() {
    uint8_t loc = 0, mod = 0, uprate = 0;
    TG2FileModule* module = FIn.Read(loc, mod, uprate) ? Module(loc, mod) : nullptr;
    if (module == nullptr || uprate > 1) return deBadArgument;
    module->SetUprate(uprate);
    return kApplied;
  }

  uint8_t AddModule() {
    uint8_t type = 0, loc = 0, mod = 0, col = 0, row = 0, color = 0, uprate = 0, led = 0;
    if (!FIn.Read(type, loc, mod, col, row, color, uprate, led) || loc > LOCATION_VA) return deBadArgument;
    // The type tells how many mode values follow.
    const std::optional<TModuleShape> shape = FindModuleShape(FSynth.Component(), type);
    if (!shape || mod == 0 || Module(loc, mod) != nullptr || col > kMaxGridPlace || row > kMaxGridPlace ||
        color > kMaxModuleColor || uprate > 1 || led > 1)
      return deBadArgument;
    std::vector<uint8_t> modes(static_cast<size_t>(shape->Modes));
    for (uint8_t& mode : modes)
      if (!FIn.Read(mode) || mode > kMaxModeValue) return deBadArgument;
    std::string name;
    if (!FIn.ReadString(name)) return deBadArgument;

    const auto location = static_cast<TLocationType>(loc);
    std::unique_ptr<TG2FileModule> module = FPatch.CreateModule(location, mod, type);
    // The fields after type and index, as the module list chunk holds them.
    const TBytes record = OneChunk(C_MODULE_LIST, [&](TPatchChunk& c) {
      c.WriteBits(col, 7);
      c.WriteBits(row, 7);
      c.WriteBits(color, 8);
      c.WriteBits(uprate, 1);
      c.WriteBits(led, 1);
      c.WriteBits(0, 6);
      c.WriteBits(static_cast<uint32_t>(modes.size()), 4);
      for (uint8_t mode : modes) c.WriteBits(mode, 6);
    });
    TMemoryStream stream(record);
    TPatchChunk chunk(stream);
    chunk.ReadChunk();
    module->Read(chunk);
    module->SetModuleName(name);
    FPatch.AddModuleToPatch(location, std::move(module));
    FPatch.SortLeds();
    return kApplied;
  }

  uint8_t SetModuleColor() {
    uint8_t loc = 0, mod = 0, color = 0;
    TG2FileModule* module = FIn.Read(loc, mod, color) ? Module(loc, mod) : nullptr;
    if (module == nullptr || color > kMaxModuleColor) return deBadArgument;
    module->SetModuleColor(color);
    return kApplied;
  }

  // A module goes only without cables: the host deletes them first, in the same command.
  uint8_t DeleteModule() {
    uint8_t loc = 0, mod = 0;
    TG2FileModule* module = FIn.Read(loc, mod) ? Module(loc, mod) : nullptr;
    if (module == nullptr) return deBadArgument;
    const TCableList& cables = Part(loc)->CableList();
    for (int i = 0; i < cables.Count(); ++i)
      if (cables.Items(i)->ModuleFrom() == mod || cables.Items(i)->ModuleTo() == mod) return deBadArgument;
    FPatch.DeleteModuleFromPatch(static_cast<TLocationType>(loc), module);
    return kApplied;
  }

  uint8_t SetModuleLabel() {
    uint8_t loc = 0, mod = 0;
    std::string name;
    if (!FIn.Read(loc, mod) || Module(loc, mod) == nullptr || !FIn.ReadString(name)) return deBadArgument;
    FPatch.SetModuleLabel(static_cast<TLocationType>(loc), mod, name);
    return kApplied;
  }

  uint8_t MoveModule() {
    uint8_t loc = 0, mod = 0, col = 0, row = 0;
    TG2FileModule* module = FIn.Read(loc, mod, col, row) ? Module(loc, mod) : nullptr;
    if (module == nullptr || col > kMaxGridPlace || row > kMaxGridPlace) return deBadArgument;
    module->SetCol(col);
    module->SetRow(row);
    return kApplied;
  }

  // Location, then a module's label record: module index, length, and that many bytes of
  // entries (kind, entry length, parameter index, then 7 bytes per label).
  uint8_t SetParamLabels() {
    uint8_t loc = 0, mod = 0, length = 0;
    if (!FIn.Read(loc, mod, length) || Module(loc, mod) == nullptr || FIn.Left() < length) return deBadArgument;
    struct TLabel {
      uint8_t Param;
      uint8_t Index;
      std::string Text;
    };
    std::vector<TLabel> labels;
    const int params = LabelledParams(loc, mod);
    TCursor record(FIn.Here(), length);
    while (!record.AtEnd()) {
      uint8_t kind = 0, entryLength = 0, param = 0;
      if (!record.Read(kind, entryLength, param) || param >= params) return deBadArgument;
      // The entry length counts one byte more than its labels.
      if (entryLength > 1 && (entryLength - 1) % kLabelBytes != 0) return deBadArgument;
      const size_t count = entryLength > 1 ? (entryLength - 1) / kLabelBytes : 0;
      if (record.Left() < count * kLabelBytes) return deBadArgument;
      for (size_t j = 0; j < count; ++j) {
        std::string text;
        for (size_t b = 0; b < kLabelBytes && record.Here()[b] != 0; ++b) text += static_cast<char>(record.Here()[b]);
        labels.push_back({param, static_cast<uint8_t>(j), text});
        record.Skip(kLabelBytes);
      }
    }
    FIn.Skip(length);
    for (const TLabel& label : labels)
      FPatch.SetParameterLabel(static_cast<TLocationType>(loc), mod, label.Param, label.Index, label.Text);
    return kApplied;
  }

  // --- Cables.

  // Whether end is a connector of a module of part: the kind's connector count comes from
  // the module's type (any index of 6 bits for a type the device does not know).
  bool IsConnector(const TG2FilePatchPart& part, const TCableEnd& end) const {
    const TG2FileModule* module = part.FindModule(end.Module);
    if (module == nullptr || end.Kind > 1) return false;
    const std::optional<TModuleShape> shape = FindModuleShape(FSynth.Component(), module->TypeID());
    return !shape || end.Connector < (end.Kind == 1 ? shape->Outputs : shape->Inputs);
  }

  // A cable sub-message after its sub-command: the location and colour, then both ends.
  struct TCableFields {
    uint8_t Location = 0;
    uint8_t Color = 0;
    TCableEnd From;
    TCableEnd To;
  };

  // The first byte holds the location in bit 3 and the colour in bits 0-2, or (withColor
  // false) the location in bit 0; then come module and packed connector of each end.
  bool ReadCable(TCableFields& cable, bool withColor) {
    uint8_t first = 0, fromModule = 0, fromPacked = 0, toModule = 0, toPacked = 0;
    if (!FIn.Read(first, fromModule, fromPacked, toModule, toPacked)) return false;
    cable.Location = static_cast<uint8_t>(withColor ? (first >> 3) & 0x01 : first & 0x01);
    cable.Color = static_cast<uint8_t>(withColor ? first & 0x07 : 0);
    cable.From = UnpackEnd(fromModule, fromPacked);
    cable.To = UnpackEnd(toModule, toPacked);
    return cable.Color <= kMaxCableColor;
  }

  // The cable that joins the two ends of the sub-message, or nullptr.
  TG2FileCable* Find(const TCableFields& cable) const {
    return FindJoining(Part(cable.Location)->CableList(), cable.From, cable.To);
  }

  uint8_t AddCable() {
    TCableFields cable;
    if (!ReadCable(cable, true)) return deBadArgument;
    const TG2FilePatchPart& part = *Part(cable.Location);
    const TCableEnd& from = cable.From;
    const TCableEnd& to = cable.To;
    // A cable ends at an input; it starts at an output or at another input.
    if (to.Kind != 0 || from == to || !IsConnector(part, from) || !IsConnector(part, to) || Find(cable) != nullptr)
      return deBadArgument;
    const auto location = static_cast<TLocationType>(cable.Location);
    FPatch.AddCableToPatch(location, FPatch.CreateCable(location, cable.Color, from.Module, from.Connector, from.Kind,
                                                        to.Module, to.Connector));
    return kApplied;
  }

  uint8_t DeleteCable() {
    TCableFields fields;
    TG2FileCable* cable = ReadCable(fields, false) ? Find(fields) : nullptr;
    if (cable == nullptr) return deBadArgument;
    FPatch.DeleteCableFromPatch(static_cast<TLocationType>(fields.Location), cable);
    return kApplied;
  }

  uint8_t SetCableColor() {
    TCableFields fields;
    TG2FileCable* cable = ReadCable(fields, true) ? Find(fields) : nullptr;
    if (cable == nullptr) return deBadArgument;
    cable->SetCableColor(fields.Color);
    return kApplied;
  }

  // --- Chunks.

  // A chunk read by the patch as a patch's chunk: the lists that come with new modules
  // add to the location's lists, the others replace what the patch held.
  uint8_t Chunk(uint8_t id) {
    const uint8_t* start = FIn.Here() - 1;
    uint8_t high = 0, low = 0;
    if (!FIn.Read(high, low)) return deBadData;
    const size_t size = static_cast<size_t>(high << 8 | low);
    if (FIn.Left() < size) return deBadData;
    FIn.Skip(size);
    uint8_t loc = LOCATION_PATCH_SETTINGS;
    if (const std::optional<uint8_t> highest = HighestChunkLocation(id)) {
      if (size == 0) return deBadData;
      loc = static_cast<uint8_t>(start[kChunkHeader] >> 6);
      if (loc > *highest) return deBadData;
    }
    const TG2FilePatchPart* part = Part(loc);
    const TListCounts before = part != nullptr ? CountLists(*part) : TListCounts{};
    TMemoryStream stream(TBytes(start, start + kChunkHeader + size));
    TPatchChunk chunk(stream);
    chunk.ReadChunk();
    if (!FPatch.ReadChunk(chunk)) return deBadData;
    return part == nullptr || FitsPart(*part, before) ? kApplied : static_cast<uint8_t>(deBadData);
  }

  // Whether what a chunk added to part (past the counts before) fits what the part
  // held: modules under new indices, cables between connectors that are there, one value
  // set and one label record of each kind per module, labels of parameters it has.
  bool FitsPart(const TG2FilePatchPart& part, const TListCounts& before) const {
    const uint8_t loc = part.Location();
    const TModuleList& modules = part.ModuleList();
    for (int i = before.Modules; i < modules.Count(); ++i) {
      const uint8_t mod = modules.Items(i)->ModuleIndex();
      if (mod == 0 || modules.FindModule(mod) != modules.Items(i)) return false;
    }
    const TCableList& cables = part.CableList();
    for (int i = before.Cables; i < cables.Count(); ++i) {
      const TG2FileCable& cable = *cables.Items(i);
      if (FromEnd(cable) == ToEnd(cable) || !IsConnector(part, FromEnd(cable)) || !IsConnector(part, ToEnd(cable)) ||
          FindJoining(cables, FromEnd(cable), ToEnd(cable), &cable) != nullptr)
        return false;
    }
    const TModuleParameters& values = part.ParameterList();
    for (int i = before.ValueSets; i < values.Count(); ++i) {
      const TParamSet& set = *values.Items(i);
      const TG2FileModule* module = part.FindModule(set.ModuleIndex());
      if (module == nullptr || values.FindParamSet(set.ModuleIndex()) != &set) return false;
      const std::optional<TModuleShape> shape = FindModuleShape(FSynth.Component(), module->TypeID());
      if (shape && set.ParameterCount() != shape->Params) return false;
    }
    const TModuleLabels& names = part.ModuleLabels();
    for (int i = before.ModuleLabels; i < names.Count(); ++i) {
      const uint8_t mod = names.Items(i).ModuleIndex;
      if (part.FindModule(mod) == nullptr) return false;
      for (int j = 0; j < names.Count(); ++j)
        if (j != i && names.Items(j).ModuleIndex == mod) return false;
    }
    const TParameterLabels& labels = part.ParameterLabels();
    for (int i = before.ParamLabels; i < labels.Count(); ++i) {
      const TParamLabelModule& record = labels.Items(i);
      if (part.FindModule(record.ModuleIndex()) == nullptr ||
          labels.FindParamLabelModule(record.ModuleIndex()) != &record)
        return false;
      for (int j = 0; j < record.Count(); ++j)
        if (record.Items(j).ParamIndex() >= LabelledParams(loc, record.ModuleIndex())) return false;
    }
    return true;
  }

  TVirtualSynth& FSynth;
  uint8_t FSlot;
  TG2FilePatch& FPatch;
  TG2FilePerformance& FPerformance;
  TCursor FIn;
};

// What an edit may change, as bytes: the slot's patch, the performance's global knobs
// (which may name any slot) and the slot's knob page.
struct TSavedState {
  TBytes Patch;
  TBytes GlobalKnobs;
  uint8_t ParamPage = 0;
};

TSavedState Save(TVirtualSynth& synth, uint8_t slot) {
  TG2FilePatch& patch = synth.Patch(slot);
  return {PatchChunks(patch, OwnVariationCount(patch)), GlobalKnobsChunk(synth.Performance()), synth.ParamPage[slot]};
}

// Reading the patch anew resets the global knobs of its slot, so they are read after it
// and linked to the new parameter objects.
void Restore(TVirtualSynth& synth, uint8_t slot, const TSavedState& saved) {
  LoadChunks(synth.Patch(slot), saved.Patch);
  TG2FilePerformance& performance = synth.Performance();
  TMemoryStream stream(saved.GlobalKnobs);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  performance.GlobalKnobList().Read(chunk);
  performance.InitKnobs();
  synth.ParamPage[slot] = saved.ParamPage;
}

}  // namespace

bool TPatchEditor::IsEditing(uint8_t sub) { return TEdit::HandlerOf(sub) != nullptr || IsChunk(sub); }

uint8_t TPatchEditor::Apply(const uint8_t* data, size_t size) {
  TSavedState saved;
  try {
    saved = Save(FSynth, FSlot);
  } catch (const std::exception&) {
    return deBadData;
  }
  uint8_t result = kApplied;
  try {
    result = TEdit(FSynth, FSlot, data, size).Run();
    // The patch must still write, as every answer and dump writes it.
    if (result == kApplied) Save(FSynth, FSlot);
  } catch (const std::exception&) {
    result = deBadData;
  }
  if (result != kApplied) Restore(FSynth, FSlot, saved);
  return result;
}

}  // namespace g2
