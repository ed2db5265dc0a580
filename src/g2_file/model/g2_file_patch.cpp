/*
 * Holds a whole patch: the FX and VA parts with their modules, cables, values and labels, next to
 * the patch settings, morphs, knobs, controllers and notes. Reading passes chunk after chunk to
 * these objects and afterwards links them, building parameter objects and attaching knobs,
 * controllers and names; Write puts the chunks out in a fixed order. Loading can fill a separate
 * patch from CreateLoadTarget, whose contents TakeContents then swaps in. Later calls address
 * values by location, module index and parameter index, and a deleted module has to leave the
 * lists that name it.
 */
#include "g2_file_patch.h"

#include <algorithm>
#include <array>

#include "event_scope.h"
#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "g2_protocol.h"
#include "index_check.h"
#include "module_labels.h"
#include "module_template.h"
#include "xml_module_def.h"

namespace g2 {

namespace {

constexpr uint8_t kPatchVersion = 23;
// The morph chunk numbers variations in 4 bits.
constexpr int kMaxVariationCount = 16;
// A chunk id met in patch data whose meaning is unknown: nothing is read from it, and
// the reader steps back one byte before it goes on.
constexpr uint8_t kStepBackChunk = 0x2D;

// One patch-settings parameter object: its section, names, index, range and button texts.
struct TPatchParamDef {
  uint8_t ModuleIndex;
  const char* ModuleName;
  uint8_t ParamIndex;
  const char* ParamName;
  uint8_t LowValue;
  uint8_t HighValue;
  uint8_t DefaultValue;
  const char* ButtonText;
};

// Module and parameter index together are the key by which GetParameter finds the object, so a
// pair must not occur twice. The place of a button text is its value: with Auto;Normal;Off, 0 is
// Auto and 2 is Off, which makes the high value one less than the number of texts. Rows without
// texts have a plain numeric value.
constexpr TPatchParamDef kPatchParams[] = {
    {PATCH_VOLUME, "Vol", VOLUME_LEVEL, "VolLevel", 0, 127, 100, ""},
    {PATCH_VOLUME, "Vol", VOLUME_MUTE, "VolMute", 0, 1, 0, "Off;On"},
    {PATCH_GLIDE, "Glide", GLIDE_TYPE, "GlideType", 0, 2, 0, "Auto;Normal;Off"},
    {PATCH_GLIDE, "Glide", GLIDE_SPEED, "GlideSpeed", 0, 127, 0, ""},
    {PATCH_BEND, "Bend", BEND_ON_OFF, "BendOnOff", 0, 1, 0, "Off;On"},
    {PATCH_BEND, "Bend", BEND_RANGE, "BendRange", 0, 127, 0, ""},
    {PATCH_VIBRATO, "Vibrato", VIBRATO_MOD, "VibrMod", 0, 2, 0, "Wheel;AfTouch;Off"},
    {PATCH_VIBRATO, "Vibrato", VIBRATO_DEPTH, "VibrDepth", 0, 127, 0, ""},
    {PATCH_VIBRATO, "Vibrato", VIBRATO_RATE, "VibrRate", 0, 127, 0, ""},
    {PATCH_ARPEGGIATOR, "Arp", ARP_ON_OFF, "ArpOnOff", 0, 1, 0, "Off;On"},
    {PATCH_ARPEGGIATOR, "Arp", ARP_SPEED, "ArpSpeed", 0, 3, 0, "1/8;1/8T;1/16;1/16T"},
    {PATCH_ARPEGGIATOR, "Arp", ARP_DIRECTION, "ArpDir", 0, 3, 0, "Up;Dn;UpDn;Rnd"},
    {PATCH_ARPEGGIATOR, "Arp", ARP_OCTAVES, "ArpOct", 0, 3, 0, "1;2;3;4"},
    {PATCH_SUSTAIN, "Sustain", SUSTAIN_PEDAL, "Sustain", 0, 1, 0, "Off;On"},
    {PATCH_SUSTAIN, "Oct Shft", OCTAVE_SHIFT, "Oct.Shft", 0, 4, 0, "-2;-1;0;1;2"},
};

// The morph dials (parameters 0-7 of the morph section) and modes (8-15) share these names.
constexpr const char* kMorphParamNames[NMORPHS] = {"Wheel",   "Vel",     "Keyb",    "Aft.Tch",
                                                   "Sust.Pd", "Ctrl.Pd", "P.Stick", "G.Wh2"};

}  // namespace

// --- Life

TG2FilePatch::TG2FilePatch() {
  // Both parts exist from here on, so the other methods use them without a null test. Init gives
  // them their locations.
  for (std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) part = std::make_unique<TG2FilePatchPart>(this);
}

std::unique_ptr<TG2FilePatch> TG2FilePatch::CopyModules(const TG2FilePatch& aPatch, const TModuleList& aModuleList) {
  return std::unique_ptr<TG2FilePatch>(new TG2FilePatch(aPatch, aModuleList));
}

// Copies through the parts alone: the knobs, controllers, notes and other objects that the source
// patch holds beside its parts are not read.
TG2FilePatch::TG2FilePatch(const TG2FilePatch& aPatch, const TModuleList& aModuleList) {
  for (int location = ltFX; location <= ltVA; ++location) {
    const TG2FilePatchPart& source = *aPatch.FPatchPart[static_cast<size_t>(location)];
    // Each part copies only the modules of its own location: the list names modules of
    // one part, and the other part must not receive copies of them.
    TModuleList ofSource(false, nullptr);
    for (int i = 0; i < aModuleList.Count(); ++i)
      if (aModuleList.Items(i)->PatchPart() == &source) ofSource.AddModuleLink(aModuleList.Items(i));
    FPatchPart[static_cast<size_t>(location)] = std::make_unique<TG2FilePatchPart>(this, source, ofSource);
  }
}

// Defined here, where the includes complete the types of the owned objects, as std::unique_ptr
// needs to delete them.
TG2FilePatch::~TG2FilePatch() = default;

// Returns the patch to its empty state in place. The global knobs of the performance lie outside
// the patch and may refer to its slot, so they are reset before the modules and parameters go.
void TG2FilePatch::Init() {
  FVersion = kPatchVersion;
  FPatchType = PATCH_DATA;
  if (FPerformance && FSlot) ResetGlobalKnobsOfSlot();
  FPatchDescription->Init();
  for (int location = ltFX; location <= ltVA; ++location) {
    FPatchPart[static_cast<size_t>(location)]->Init();
    FPatchPart[static_cast<size_t>(location)]->SetLocation(static_cast<TLocationType>(location));
  }
  FCurrentNote->Init();
  FPatchSettings->Init();
  FPatchSettings->SetLocation(LOCATION_PATCH_SETTINGS);
  FMorphParameters->Init();
  FKnobList->Init();
  FControllerList->Init();
  FMorphNames->Init();
  FMorphNames->SetLocation(LOCATION_PATCH_SETTINGS);
  FPatchNotes->Init();
  // The objects for the patch settings are not remade here: GetParameter finds none until
  // InitParameters has run.
  ClearParams();
  FPadding = {};
  FEditAllVariations = false;
}

// The slot makes the patch when there is one, so that its class suits the slot. The new patch
// needs FG2 before it reads, since CreateModule looks up the module definitions there.
std::unique_ptr<TG2FileDataStream> TG2FilePatch::CreateLoadTarget() const {
  std::unique_ptr<TG2FilePatch> patch = FSlot ? FSlot->CreatePatch() : Construct<TG2FilePatch>();
  patch->SetG2(FG2);
  return patch;
}

// Swaps instead of copying: the objects stay where they are, so the links between knobs,
// controllers and parameters made in loading remain valid, and the old contents end up in aLoaded.
// An argument that is not a patch makes the reference cast throw std::bad_cast before anything has
// changed.
void TG2FilePatch::TakeContents(TG2FileDataStream& aLoaded) {
  auto& loaded = dynamic_cast<TG2FilePatch&>(aLoaded);
  if (FPerformance && FSlot) ResetGlobalKnobsOfSlot();
  TG2FileDataStream::TakeContents(loaded);
  std::swap(FPatchSettings, loaded.FPatchSettings);
  std::swap(FPatchDescription, loaded.FPatchDescription);
  std::swap(FMorphParameters, loaded.FMorphParameters);
  std::swap(FKnobList, loaded.FKnobList);
  std::swap(FControllerList, loaded.FControllerList);
  std::swap(FMorphNames, loaded.FMorphNames);
  std::swap(FCurrentNote, loaded.FCurrentNote);
  std::swap(FPatchNotes, loaded.FPatchNotes);
  std::swap(FParams, loaded.FParams);
  std::swap(FPatchPart, loaded.FPatchPart);
  std::swap(FPadding, loaded.FPadding);
  FEditAllVariations = false;
  // After the swap the objects on both sides still point at the patch they came from. The loaded
  // patch is rebound as well, because it now owns the old objects.
  RebindOwnedObjects();
  loaded.RebindOwnedObjects();
  SortLeds();
}

// A new owned object that keeps a pointer to its patch has to be added here, or it would go on
// using the other patch after a swap.
void TG2FilePatch::RebindOwnedObjects() {
  FMorphParameters->SetPatch(this);
  FMorphNames->SetPatch(this);
  for (const std::unique_ptr<TG2FileParameter>& param : FParams) param->SetPatch(this);
  for (const std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) part->RebindPatch(this);
}

// The four grow together so that a variation number means the same in the values, the settings and
// the morphs.
void TG2FilePatch::AddVariation() {
  FPatchPart[ltFX]->AddNewVariation();
  FPatchPart[ltVA]->AddNewVariation();
  FPatchSettings->AddNewVariation();
  FMorphParameters->AddNewVariation();
}

// --- Chunks

void TG2FilePatch::Read(TPatchChunk& aChunk) {
  // The caller has already read the first chunk, so the loop handles the current chunk and then
  // fetches the next. Leaving before that fetch keeps the stream at the start of a following
  // patch.
  while (true) {
    if (!ReadChunk(aChunk)) throw EG2Error("Error parsing patch data.");
    // The notes chunk ends a patch (the next patch of a performance may follow it).
    if (aChunk.FId == C_PATCH_NOTES || aChunk.AtEnd()) break;
    aChunk.ReadChunk();
  }
  // Order counts: the modules get their final number of parameters first, because InitParameters
  // ends in InitKnobs, which asks the modules for parameter objects to link.
  FitFactsModules();
  InitParameters();
  InitNames();
  SortLeds();
}

// Corrects modules that are described by the built-in facts and not by a loaded definition: the
// number of values read decides the number of parameters. A module for which no set was read is
// passed its own count.
void TG2FilePatch::FitFactsModules() {
  for (const std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) {
    // The first set of each module index (as FindParamSet finds it), gathered in one walk.
    const TModuleParameters& sets = part->ParameterList();
    std::array<const TParamSet*, 256> firstSet{};
    // Walking backwards lets the earlier entry overwrite the later one. With module indexes 3, 5,
    // 3 the last set fills place 3 and the first then replaces it. The 256 places cover the full
    // range of a byte index, and a place left null means no set.
    for (int i = sets.Count() - 1; i >= 0; --i) firstSet[sets.Items(i)->ModuleIndex()] = sets.Items(i);
    const TModuleList& modules = part->ModuleList();
    for (int i = 0; i < modules.Count(); ++i) {
      TG2FileModule* module = modules.Items(i);
      if (!module->DescribedByFacts()) continue;
      const TParamSet* set = firstSet[module->ModuleIndex()];
      module->FitFactsCounts(set ? set->ParameterCount() : module->ParameterCount());
    }
  }
}

// Passes the current chunk to the object that its id names, and to the right part by the 2-bit
// location that begins some chunks. False stands for an unknown id or a module, cable or name list
// outside the two parts; Read turns it into an exception.
bool TG2FilePatch::ReadChunk(TPatchChunk& aChunk) {
  const auto readLocation = [&aChunk] { return static_cast<int>(aChunk.ReadBits(2)); };
  // The place of the chunk in Write's order, for its padding bits; a location's place
  // is that of the VA list, or the one after it for the FX list.
  const auto ofLocation = [](int aVaPlace, int aLocation) { return aVaPlace + (aLocation == ltFX ? 1 : 0); };
  int place = -1;
  switch (aChunk.FId) {
    case C_PATCH_DESCR:
      FPatchDescription->Read(aChunk);
      place = kDescriptionChunk;
      break;
    case kStepBackChunk:
      aChunk.FStream->Seek(-1, TSeekOrigin::soCurrent);
      return true;
    case C_MODULE_LIST:
    case C_CABLE_LIST:
    case C_MODULE_NAMES: {
      // Only the two module locations have these lists; another location is bad data.
      const int location = readLocation();
      TG2FilePatchPart* part = PartOrNone(location);
      if (!part) return false;
      if (aChunk.FId == C_MODULE_LIST) {
        part->ModuleList().Read(aChunk);
        place = ofLocation(kVaModuleChunk, location);
      } else if (aChunk.FId == C_CABLE_LIST) {
        part->CableList().Read(aChunk);
        place = ofLocation(kVaCableChunk, location);
      } else {
        part->ModuleLabels().Read(aChunk);
        place = ofLocation(kVaModuleLabelChunk, location);
      }
      break;
    }
    // The same id serves both parts and the patch settings. The fourth location that 2 bits can
    // express is accepted: nothing is read from it and place stays -1.
    case C_PARAM_LIST: {
      const int location = readLocation();
      if (TG2FilePatchPart* part = PartOrNone(location)) {
        part->ParameterList().Read(aChunk);
        place = ofLocation(kVaValueChunk, location);
      } else if (location == ltPatch) {
        FPatchSettings->Read(aChunk);
        place = kSettingsChunk;
      }
      break;
    }
    case C_PARAM_NAMES: {
      const int location = readLocation();
      if (TG2FilePatchPart* part = PartOrNone(location)) {
        part->ParameterLabels().Read(aChunk);
        place = ofLocation(kVaParamLabelChunk, location);
      } else if (location == ltPatch) {
        FMorphNames->Read(aChunk);
        place = kMorphNameChunk;
      }
      break;
    }
    case C_CONTROLLERS:
      FControllerList->Read(aChunk);
      place = kControllerChunk;
      break;
    case C_KNOBS:
      FKnobList->Read(aChunk);
      place = kKnobChunk;
      break;
    case C_MORPH_PARAM:
      FMorphParameters->Read(aChunk);
      place = kMorphChunk;
      break;
    case C_CURRENT_NOTE_2:
      FCurrentNote->Read(aChunk);
      place = kCurrentNoteChunk;
      break;
    case C_PATCH_NOTES:
      FPatchNotes->Read(aChunk);
      place = kNotesChunk;
      break;
    default:
      return false;
  }
  // The padding bits left behind the object are kept by place, so that Write can put the same bits
  // back.
  if (place >= 0) FPadding[static_cast<size_t>(place)] = aChunk.ReadPadding();
  return true;
}

void TG2FilePatch::Write(TPatchChunk& aChunk, int aVariationCount) {
  // Writing can change the patch: missing variations are added first, so with 8 in the settings
  // and a count of 10, AddVariation runs twice. The range test precedes that loop and the cast to
  // a byte.
  if (aVariationCount < 0 || aVariationCount > kMaxVariationCount)
    throw EG2Error("Variation count " + std::to_string(aVariationCount) + " out of range.");
  while (FPatchSettings->VariationCount() < aVariationCount) AddVariation();
  // Each location on its own as well: a location read with fewer variations than the
  // patch settings would otherwise load and never save.
  for (const std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) part->ParameterList().PadVariations(aVariationCount);
  const auto variations = static_cast<uint8_t>(aVariationCount);
  // The 2-bit location (when the chunk has one), the object's part, and the chunk header
  // with the padding bits of the chunk in that place as read.
  size_t place = 0;
  // The place rises by one with each call, so the calls below must keep the order of the chunk
  // constants that ReadChunk uses. Leaving one out or moving it would give later chunks the
  // padding of their neighbours.
  const auto chunk = [&](uint8_t aId, int aLocation, const auto& aWriteObject) {
    if (aLocation >= 0) aChunk.WriteBits(static_cast<uint32_t>(aLocation), 2);
    aWriteObject();
    aChunk.WriteChunk(aId, FPadding[place++]);
  };
  constexpr int kNone = -1;
  TG2FilePatchPart& fx = *FPatchPart[ltFX];
  TG2FilePatchPart& va = *FPatchPart[ltVA];
  // VA goes before FX in each pair, which is what ofLocation in ReadChunk relies on.
  chunk(C_PATCH_DESCR, kNone, [&] { FPatchDescription->Write(aChunk); });
  chunk(C_MODULE_LIST, ltVA, [&] { va.ModuleList().Write(aChunk); });
  chunk(C_MODULE_LIST, ltFX, [&] { fx.ModuleList().Write(aChunk); });
  chunk(C_CURRENT_NOTE_2, kNone, [&] { FCurrentNote->Write(aChunk); });
  chunk(C_CABLE_LIST, ltVA, [&] { va.CableList().Write(aChunk); });
  chunk(C_CABLE_LIST, ltFX, [&] { fx.CableList().Write(aChunk); });
  chunk(C_PARAM_LIST, ltPatch, [&] { FPatchSettings->Write(aChunk, variations); });
  chunk(C_PARAM_LIST, ltVA, [&] { va.ParameterList().Write(aChunk, variations); });
  chunk(C_PARAM_LIST, ltFX, [&] { fx.ParameterList().Write(aChunk, variations); });
  chunk(C_MORPH_PARAM, kNone, [&] { FMorphParameters->Write(aChunk, variations); });
  chunk(C_KNOBS, kNone, [&] { FKnobList->Write(aChunk); });
  chunk(C_CONTROLLERS, kNone, [&] { FControllerList->Write(aChunk); });
  chunk(C_PARAM_NAMES, ltPatch, [&] { FMorphNames->Write(aChunk); });
  chunk(C_PARAM_NAMES, ltVA, [&] { va.ParameterLabels().Write(aChunk); });
  chunk(C_PARAM_NAMES, ltFX, [&] { fx.ParameterLabels().Write(aChunk); });
  chunk(C_MODULE_NAMES, ltVA, [&] { va.ModuleLabels().Write(aChunk); });
  chunk(C_MODULE_NAMES, ltFX, [&] { fx.ModuleLabels().Write(aChunk); });
  // Has to stay last, since Read takes the notes for the end of the patch.
  chunk(C_PATCH_NOTES, kNone, [&] { FPatchNotes->Write(aChunk); });
}

// --- After reading

namespace {

// A patch-settings parameter object as InitParameters makes it; the texts made once.
struct TPatchParamObject {
  uint8_t ModuleIndex;
  uint8_t ParamIndex;
  uint8_t LowValue;
  uint8_t HighValue;
  uint8_t DefaultValue;
  std::shared_ptr<const TParamTexts> Texts;
};

// Built on the first call and kept, as the list is the same for each patch. Sharing the texts
// works because TG2FileParameter::SetButtonText changes a copy.
const std::vector<TPatchParamObject>& PatchParamObjects() {
  static const std::vector<TPatchParamObject> objects = [] {
    std::vector<TPatchParamObject> list;
    const auto add = [&list](uint8_t aModuleIndex, const char* aModuleName, uint8_t aParamIndex,
                             const char* aParamName, uint8_t aLowValue, uint8_t aHighValue, uint8_t aDefaultValue,
                             const std::string& aButtonText) {
      list.push_back({aModuleIndex, aParamIndex, aLowValue, aHighValue, aDefaultValue,
                      TParamTexts::Make(aModuleName, aParamName, "", aButtonText)});
    };
    for (const TPatchParamDef& def : kPatchParams)
      add(def.ModuleIndex, def.ModuleName, def.ParamIndex, def.ParamName, def.LowValue, def.HighValue,
          def.DefaultValue, def.ButtonText);
    // The morph section gets two objects per morph. Morph 0 yields parameter 0, the dial with
    // range 0 to 127, and parameter 8, the mode with the texts Knob and Wheel for its values 0 and
    // 1.
    for (uint8_t i = 0; i < NMORPHS; ++i) add(PATCH_MORPH, "Morph", i, kMorphParamNames[i], 0, 127, 0, "");
    for (uint8_t i = 0; i < NMORPHS; ++i)
      add(PATCH_MORPH, "Morph", static_cast<uint8_t>(NMORPHS + i), kMorphParamNames[i], 0, 1, 0,
          std::string("Knob;") + kMorphParamNames[i]);
    return list;
  }();
  return objects;
}

}  // namespace

// Can be called again, as the old objects go first. InitKnobs comes last because it finds the
// objects for the patch location in FParams. The last -1 passed to InitParam means that there is
// no button parameter.
void TG2FilePatch::InitParameters() {
  ClearParams();
  const std::vector<TPatchParamObject>& objects = PatchParamObjects();
  FParams.reserve(objects.size());
  for (const TPatchParamObject& object : objects) {
    std::unique_ptr<TG2FileParameter> param = CreateParameter(object.ModuleIndex);
    param->InitParam(object.ParamIndex, ptParam, object.Texts, object.LowValue, object.HighValue,
                     object.DefaultValue, -1, -1);
    FParams.push_back(std::move(param));
  }
  InitKnobs();
}

void TG2FilePatch::InitNames() {
  // Each module takes the first label entry of its index, when that is not empty; the
  // first entries are gathered in one walk rather than searched for every module.
  for (const std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) {
    const TModuleLabels& labels = part->ModuleLabels();
    std::array<const std::string*, 256> firstLabel{};
    for (int i = labels.Count() - 1; i >= 0; --i) {
      const TModuleLabel& label = labels.Items(i);
      firstLabel[label.ModuleIndex] = &label.ModuleLabel;
    }
    for (int i = 0; i < part->ModuleList().Count(); ++i) {
      TG2FileModule* module = part->ModuleList().Items(i);
      const std::string* label = firstLabel[module->ModuleIndex()];
      if (label && !label->empty()) module->SetModuleName(*label);
    }
  }
}

void TG2FilePatch::InitKnobs() {
  // FindParameterObject with each location's modules by index (the first module of an
  // index, as FindModule finds it) gathered once for all knobs and controllers.
  std::array<std::array<TG2FileModule*, 256>, 2> modules{};
  for (const int location : {ltFX, ltVA}) {
    const TModuleList& list = FPatchPart[static_cast<size_t>(location)]->ModuleList();
    for (int i = list.Count() - 1; i >= 0; --i)
      modules[static_cast<size_t>(location)][list.Items(i)->ModuleIndex()] = list.Items(i);
  }
  // Yields null for an unknown location, module or parameter, which leaves the knob or controller
  // in its list without a link.
  const auto findParameter = [this, &modules](int aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) {
    if (aLocation == ltPatch) return GetParameter(aModuleIndex, aParamIndex);
    const TG2FileModule* module =
        aLocation == ltFX || aLocation == ltVA ? modules[static_cast<size_t>(aLocation)][aModuleIndex] : nullptr;
    return module ? module->GetParameter(aParamIndex) : nullptr;
  };
  for (int i = 0; i < FKnobList->Count(); ++i) {
    const TKnob& knob = FKnobList->Items(i);
    // An unassigned knob may still carry the numbers of a former target, since DeassignKnobInPatch
    // clears the flag alone.
    if (!knob.IsAssigned()) continue;
    if (TG2FileParameter* param = findParameter(knob.Location(), knob.ModuleIndex(), knob.ParamIndex()))
      param->AssignKnob(i);
  }
  // Controllers as well, so that removing one through its parameter finds it.
  for (int i = 0; i < FControllerList->Count(); ++i) {
    const TController& controller = FControllerList->Items(i);
    TG2FileParameter* param = findParameter(controller.Location(), controller.ModuleIndex(), controller.ParamIndex());
    // A parameter has room for one controller, so the first in the list wins. AssignController
    // finds the existing entry by its number, so the list does not grow during this walk.
    if (param && !param->Controller()) param->AssignController(controller.MidiCC());
  }
}

// --- Factories

std::unique_ptr<TG2FileModule> TG2FilePatch::CreateModule(TLocationType aLocation, uint8_t aModuleIndex,
                                                          uint8_t aModuleType) {
  // Makes a module but adds it to no list; AddModuleToPatch does that. Without a template and with
  // no definitions loaded, the module still comes back, carrying just its index, type and
  // location.
  auto module = std::make_unique<TG2FileModule>(GetPatchPart(aLocation));
  module->SetModuleIndex(aModuleIndex);
  module->SetTypeID(aModuleType);
  if (FG2) {
    // A loaded definition, else the built-in facts; a type that neither describes is an
    // error only when definitions were loaded.
    if (const TModuleTemplate* moduleTemplate = FG2->FindModuleTemplate(aModuleType))
      module->InitModule(aLocation, *moduleTemplate);
    else if (FG2->ModuleDefList() && FG2->ParamDefList())
      throw EG2Error("Unknown module type " + std::to_string(aModuleType));
  }
  module->SetLocation(aLocation);
  // A hook of the making (the module is in no list yet): it runs now, guarded.
  if (FG2 && FG2->OnCreateModule)
    TEventScope::RunNow(FG2, [&] { FG2->OnCreateModule(this, FG2->GetID(), module.get()); });
  return module;
}

std::unique_ptr<TG2FileCable> TG2FilePatch::CreateCable(TLocationType /*aLocation*/, uint8_t aColor,
                                                        uint8_t aFromModule, uint8_t aFromConnector,
                                                        uint8_t aLinkType, uint8_t aToModule, uint8_t aToConnector) {
  // Stores the numbers as given and looks up no module or connector; the location is ignored, as
  // AddCableToPatch chooses the part.
  auto cable = std::make_unique<TG2FileCable>();
  cable->SetCableColor(aColor);
  cable->SetModuleFrom(aFromModule);
  cable->SetConnectorFrom(aFromConnector);
  cable->SetLinkType(aLinkType);
  cable->SetModuleTo(aToModule);
  cable->SetConnectorTo(aToConnector);
  return cable;
}

std::unique_ptr<TG2FileParameter> TG2FilePatch::CreateParameter(uint8_t aModuleIndex) {
  return std::make_unique<TG2FileParameter>(this, ltPatch, aModuleIndex, nullptr);
}

// --- Parts and their lists

TG2FilePatchPart* TG2FilePatch::GetPatchPart(int aIndex) const {
  // For callers that must have a part. Where the location may be ltPatch, PartOrNone is the one to
  // use, as it returns null instead of throwing.
  if (aIndex < 0 || aIndex >= static_cast<int>(FPatchPart.size())) throw EG2Error("Patch part index out of range.");
  return FPatchPart[static_cast<size_t>(aIndex)].get();
}

TModuleList& TG2FilePatch::GetModuleList(int aIndex) const {
  return CheckedItem(FPatchPart, aIndex, "Module list")->ModuleList();
}

TCableList& TG2FilePatch::GetCableList(int aIndex) const {
  return CheckedItem(FPatchPart, aIndex, "Cable list")->CableList();
}

TModuleParameters& TG2FilePatch::GetParameterList(int aIndex) const {
  return CheckedItem(FPatchPart, aIndex, "Parameter list")->ParameterList();
}

TModuleLabels& TG2FilePatch::GetModuleLabels(int aIndex) const {
  return CheckedItem(FPatchPart, aIndex, "ModuleLabels")->ModuleLabels();
}

TParameterLabels& TG2FilePatch::GetParameterLabels(int aIndex) const {
  return CheckedItem(FPatchPart, aIndex, "ParameterLabels")->ParameterLabels();
}

TG2FilePatchPart* TG2FilePatch::PartOrNone(int aLocation) const {
  return aLocation == ltFX || aLocation == ltVA ? FPatchPart[static_cast<size_t>(aLocation)].get() : nullptr;
}

TG2FileParameter* TG2FilePatch::FindParameterObject(int aLocation, int aModuleIndex, int aParamIndex) const {
  if (aLocation == ltPatch) return GetParameter(aModuleIndex, aParamIndex);
  const TG2FilePatchPart* part = PartOrNone(aLocation);
  const TG2FileModule* module = part ? part->FindModule(aModuleIndex) : nullptr;
  return module ? module->GetParameter(aParamIndex) : nullptr;
}

TG2FileParameter* TG2FilePatch::GetParameter(int ModuleIndex, int ParamIndex) const {
  // A plain search that stops at the first match. Once InitParameters has run the list holds 31
  // objects, 15 from the table and 16 for the morphs.
  for (const std::unique_ptr<TG2FileParameter>& param : FParams)
    if (param->ModuleIndex() == ModuleIndex && param->ParamIndex() == ParamIndex) return param.get();
  return nullptr;
}

// The performance and the slot must both be set; the callers test that first. The same holds for
// DeleteModuleFromPerformance.
void TG2FilePatch::ResetGlobalKnobsOfSlot() { FPerformance->GlobalKnobList().InitSlot(FSlot->SlotIndex()); }

void TG2FilePatch::DeleteModuleFromPerformance(TLocationType aLocation, uint8_t aModuleIndex) {
  FPerformance->DeleteModuleFromPerf(FSlot->SlotIndex(), aLocation, aModuleIndex);
}

// The destructor of each parameter clears the pointers of the knobs and controllers linked to it,
// so none is left dangling.
void TG2FilePatch::ClearParams() { FParams.clear(); }

// --- Modules and cables

TG2FileModule* TG2FilePatch::GetModule(int LocationIndex, int ModuleIndex) const {
  return GetPatchPart(LocationIndex)->FindModule(ModuleIndex);
}

int TG2FilePatch::GetModuleCount(int LocationIndex) const { return GetPatchPart(LocationIndex)->ModuleList().Count(); }

int TG2FilePatch::GetMaxModuleIndex(TLocationType aLocation) const {
  return GetPatchPart(aLocation)->GetMaxModuleIndex();
}

std::string TG2FilePatch::GetModuleName(TLocationType aLocation, uint8_t aModuleIndex) const {
  return GetPatchPart(aLocation)->FindModuleLabel(aModuleIndex);
}

TG2FileModule* TG2FilePatch::AddModuleToPatch(TLocationType aLocation, std::unique_ptr<TG2FileModule> aModule) {
  TModuleList& list = GetPatchPart(aLocation)->ModuleList();
  TG2FileModule* module = list.Items(list.AddModule(std::move(aModule)));
  module->SetSelected(true);
  return module;
}

// The module is deselected while it still exists, and its index is copied because the later calls
// need it after the module is freed. Global knobs, controllers, knobs and morph assignments name
// modules by index, so an entry left behind would apply to a later module that gets the same
// index.
void TG2FilePatch::DeleteModuleFromPatch(TLocationType aLocation, TG2FileModule* aModule) {
  TG2FilePatchPart* part = GetPatchPart(aLocation);
  if (!aModule) return;
  part->DeselectModule(aModule);
  const uint8_t moduleIndex = aModule->ModuleIndex();
  if (FPerformance && FSlot) DeleteModuleFromPerformance(aLocation, moduleIndex);
  part->DeleteModule(moduleIndex);  // aModule is freed from here on
  FControllerList->DeleteModule(aLocation, moduleIndex);
  FKnobList->DeleteModule(aLocation, moduleIndex);
  for (int v = 0; v < FPatchSettings->VariationCount(); ++v)
    FPatchSettings->GetVariation(v)->DeleteModule(aLocation, moduleIndex);
}

TG2FileCable* TG2FilePatch::AddCableToPatch(TLocationType aLocation, std::unique_ptr<TG2FileCable> aCable) {
  return GetPatchPart(aLocation)->AddCable(std::move(aCable));
}

void TG2FilePatch::DeleteCableFromPatch(TLocationType aLocation, TG2FileCable* aCable) {
  GetPatchPart(aLocation)->DeleteCable(aCable);
}

// --- Knobs and controllers

int TG2FilePatch::FindKnob(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  return FKnobList->FindKnob(aLocation, aModuleIndex, aParamIndex);
}

TKnob* TG2FilePatch::GetKnob(int KnobIndex) const { return FKnobList->Find(KnobIndex); }

TKnob* TG2FilePatch::AssignKnobInPatch(int aKnobIndex, TLocationType aLocation, uint8_t aModuleIndex,
                                       uint8_t aParamIndex) {
  // Records the target in the knob by its numbers; the caller adds the pointer, as
  // TG2FileParameter::AssignKnob does. A negative index gives null.
  if (aKnobIndex < 0) return nullptr;
  TKnob& knob = FKnobList->Items(aKnobIndex);
  // A knob pointed at another parameter must not keep showing the one it had.
  if (TG2FileParameter* linked = knob.Parameter();
      linked && (linked->Location() != aLocation || linked->ModuleIndex() != aModuleIndex ||
                 linked->ParamIndex() != aParamIndex))
    knob.SetParameter(nullptr);
  knob.SetAssigned(1);
  knob.SetLocation(aLocation);
  knob.SetModuleIndex(aModuleIndex);
  knob.SetIsLed(0);
  knob.SetParamIndex(aParamIndex);
  return &knob;
}

void TG2FilePatch::DeassignKnobInPatch(int aKnobIndex) {
  if (aKnobIndex >= 0) FKnobList->Items(aKnobIndex).SetAssigned(0);
}

uint8_t TG2FilePatch::FindMidiCC(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  return FControllerList->FindMidiCC(aLocation, aModuleIndex, aParamIndex);
}

TController* TG2FilePatch::GetMidiCC(uint8_t aMidiCC) const { return FControllerList->FindController(aMidiCC); }

TController* TG2FilePatch::AssignMidiCCInPatchX(uint8_t aMidiCC, TLocationType aLocation, uint8_t aModuleIndex,
                                                uint8_t aParamIndex) {
  // One controller number has one target: an entry with this number is redirected, and a new one
  // is added just when none exists. The caller sets the parameter pointer.
  if (TController* controller = GetMidiCC(aMidiCC)) {
    controller->SetTarget(aLocation, aModuleIndex, aParamIndex);
    return controller;
  }
  const int position =
      FControllerList->AddController(std::make_unique<TController>(aMidiCC, aLocation, aModuleIndex, aParamIndex));
  return &FControllerList->Items(position);
}

void TG2FilePatch::DeassignMidiCCInPatchX(uint8_t aMidiCC) { FControllerList->DeleteController(aMidiCC); }

// --- Values

uint8_t TG2FilePatch::GetParameterValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                        uint8_t aVariation) const {
  if (const TG2FilePatchPart* part = PartOrNone(aLocation))
    return static_cast<uint8_t>(part->FindParamValue(aModuleIndex, aVariation, aParamIndex));
  if (aLocation == ltPatch) return FPatchSettings->GetParameterValue(aModuleIndex, aParamIndex, aVariation);
  return 0;
}

void TG2FilePatch::SetParamInPatch(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                   uint8_t aVariation, uint8_t aValue) {
  // Stores the value if the set, the variation and the index exist, and otherwise leaves the data
  // as it is. The redraw and the event below do not depend on that outcome.
  if (const TG2FilePatchPart* part = PartOrNone(aLocation)) {
    const TParamSet* set = part->FindParamSet(aModuleIndex);
    TParams* params = set ? set->FindVariation(aVariation) : nullptr;
    if (params && aParamIndex < params->ValueCount()) params->SetParamValue(aParamIndex, aValue);
  } else if (aLocation == ltPatch) {
    FPatchSettings->SetParameterValue(aModuleIndex, aParamIndex, aVariation, aValue);
  }
  if (!FG2) return;
  if (FG2->ClientType() != ctVST)
    if (TG2FileParameter* param = FindParameterObject(aLocation, aModuleIndex, aParamIndex)) param->InvalidateControl();
  // The event names the slot; a patch outside a slot has none to name.
  if (FG2->OnParameterChange && FSlot)
    TEventScope::Run(FG2, [event = &FG2->OnParameterChange, this, id = FG2->GetID(), slot = FSlot->SlotIndex(),
                           aVariation, aLocation, aModuleIndex, aParamIndex, aValue] {
      // The values are captured by copy because they are locals of a call that may have returned
      // when the handler runs, and the handler is tested again for the same reason.
      if (*event) (*event)(this, id, slot, aVariation, aLocation, aModuleIndex, aParamIndex, aValue);
    });
}

void TG2FilePatch::SetParamValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                 uint8_t aVariation, uint8_t aValue) {
  SetParamInPatch(aLocation, aModuleIndex, aParamIndex, aVariation, aValue);
}

// A mode is a property of the module, so there is no variation. Unlike GetParameterValue this
// throws for a location without a part, because it goes through GetPatchPart; an unknown module or
// mode gives 0.
uint8_t TG2FilePatch::GetModeValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  const TG2FileModule* module = GetPatchPart(aLocation)->FindModule(aModuleIndex);
  return module && aParamIndex < module->ModeCount() ? module->GetModeInfo(aParamIndex) : 0;
}

void TG2FilePatch::SetModeValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex, uint8_t aValue) {
  TG2FileModule* module = GetPatchPart(aLocation)->FindModule(aModuleIndex);
  if (module && aParamIndex < module->ModeCount()) module->SetModeInfo(aParamIndex, aValue);
}

void TG2FilePatch::InitModeValue(TLocationType /*aLocation*/, uint8_t /*aModuleIndex*/, uint8_t /*aParamIndex*/,
                                 uint8_t /*aValue*/) {
  throw EG2Error("Call of abstract function.");
}

// --- Morphs and variations

TVariation* TG2FilePatch::VariationOrNone(int aVariation) const {
  // Tests the upper bound alone; the callers here pass unsigned bytes, so a negative number does
  // not arise.
  return aVariation < FPatchSettings->VariationCount() ? FPatchSettings->GetVariation(aVariation) : nullptr;
}

bool TG2FilePatch::HasMorph(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                            uint8_t aVariation) const {
  const TVariation* variation = VariationOrNone(aVariation);
  if (!variation) return false;
  for (int i = 0; i < variation->Count(); ++i) {
    const TMorphParameter& m = *variation->Items(i);
    if (m.Location() == aLocation && m.ModuleIndex() == aModuleIndex && m.ParamIndex() == aParamIndex) return true;
  }
  return false;
}

TMorphParameter* TG2FilePatch::GetMorph(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                        uint8_t aMorphIndex, uint8_t aVariation) const {
  const TVariation* variation = VariationOrNone(aVariation);
  return variation ? variation->FindMorphParam(aLocation, aModuleIndex, aParamIndex, aMorphIndex, aVariation)
                   : nullptr;
}

void TG2FilePatch::SetMorphValue(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                 uint8_t aMorphIndex, uint8_t aValue, uint8_t aVariation) {
  // The value is a signed range in a byte, 0 meaning no assignment. With an entry present, 246
  // sets its range to -10 and 0 deletes it; without one, 246 adds an entry and 0 does nothing, so
  // entries with range 0 are not created here.
  TVariation* variation = VariationOrNone(aVariation);
  // The morph chunk could not carry an assignment to another location or morph.
  if (!variation || aLocation > ltPatch || aMorphIndex >= NMORPHS) return;
  if (TMorphParameter* morph = variation->FindMorphParam(aLocation, aModuleIndex, aParamIndex, aMorphIndex, aVariation)) {
    if (aValue != 0)
      morph->SetRange(aValue);
    else
      variation->DelMorphParam(aLocation, aModuleIndex, aParamIndex, aMorphIndex);
  } else if (aValue != 0) {
    variation->AddNewMorphParam(aLocation, aModuleIndex, aParamIndex, aMorphIndex, aValue);
  }
}

// Both variations are looked up before anything is copied, so a missing one leaves the patch
// unchanged instead of half copied. The parts copy the module values, and the last step copies the
// variation object with its morph assignments.
void TG2FilePatch::CopyVariation(uint8_t aFromVariation, uint8_t aToVariation) {
  const TVariation* from = VariationOrNone(aFromVariation);
  TVariation* to = VariationOrNone(aToVariation);
  if (!from || !to) return;
  FPatchPart[ltFX]->CopyVariation(aFromVariation, aToVariation);
  FPatchPart[ltVA]->CopyVariation(aFromVariation, aToVariation);
  to->Copy(*from);
}

// --- Labels

std::string TG2FilePatch::GetParameterLabel(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                            uint8_t aLabelIndex) const {
  // Labels belong to module parameters, so for the patch location the getters return nothing and
  // the setters do nothing; morph names are held in FMorphNames.
  const TG2FilePatchPart* part = PartOrNone(aLocation);
  return part ? part->GetParameterLabel(aModuleIndex, aParamIndex, aLabelIndex) : "";
}

void TG2FilePatch::SetParameterLabel(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex,
                                     uint8_t aLabelIndex, const std::string& aValue) {
  if (TG2FilePatchPart* part = PartOrNone(aLocation)) part->SetParameterLabel(aModuleIndex, aParamIndex, aLabelIndex, aValue);
}

int TG2FilePatch::GetParameterLabelCount(TLocationType aLocation, uint8_t aModuleIndex, uint8_t aParamIndex) const {
  const TG2FilePatchPart* part = PartOrNone(aLocation);
  return part ? part->GetParameterLabelCount(aModuleIndex, aParamIndex) : 0;
}

std::string TG2FilePatch::GetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex) const {
  const TG2FilePatchPart* part = PartOrNone(aLocation);
  return part ? part->GetModuleLabel(aModuleIndex) : "";
}

void TG2FilePatch::SetModuleLabel(TLocationType aLocation, uint8_t aModuleIndex, const std::string& aValue) {
  if (TG2FilePatchPart* part = PartOrNone(aLocation)) part->SetModuleLabel(aModuleIndex, aValue);
}

// --- Selection

void TG2FilePatch::UnselectModules(TLocationType aLocation) {
  CheckedItem(FPatchPart, aLocation, "Module list")->UnselectModules();
}

void TG2FilePatch::SelectParameter(int LocationIndex, int ModuleIndex, int ParamIndex) {
  // Goes through the parameter so that its part, its module and the event handler learn of the
  // choice; an address without an object is ignored.
  if (TG2FileParameter* param = FindParameterObject(LocationIndex, ModuleIndex, ParamIndex)) param->SetSelected(true);
}

// --- Editing that goes to the G2

bool TG2FilePatch::UnselectBothLocations() {
  // AddModuleToPatch selects what it adds, so clearing both locations first leaves just the new
  // modules selected. The false result is passed on by both callers as their own answer.
  UnselectModules(ltVA);
  UnselectModules(ltFX);
  return false;
}

bool TG2FilePatch::MessAddModule(TLocationType, uint8_t, uint8_t, uint8_t) { return UnselectBothLocations(); }
bool TG2FilePatch::MessCopyModules(TG2FilePatchPart*, TLocationType, TLocationType) { return UnselectBothLocations(); }

// The edits below send and change nothing here, and false reports that; the arguments are unnamed
// because none is used.
bool TG2FilePatch::MessAddConnection(TLocationType, TG2FileConnector*, TG2FileConnector*) { return false; }
bool TG2FilePatch::MessDeleteConnection(TLocationType, TG2FileCable*) { return false; }
bool TG2FilePatch::MessDeleteModule(TLocationType, uint8_t) { return false; }
bool TG2FilePatch::MessDeleteModules(TLocationType) { return false; }
bool TG2FilePatch::MessMoveModule(TLocationType, uint8_t, uint8_t, uint8_t) { return false; }
bool TG2FilePatch::MessSetModuleColor(TLocationType, uint8_t, uint8_t) { return false; }
bool TG2FilePatch::MessSetModuleParamLabels(TLocationType, uint8_t, uint8_t, uint8_t, const std::string&) {
  return false;
}
bool TG2FilePatch::MessSetModuleLabel(TLocationType, uint8_t, const std::string&) { return false; }

// --- Properties

std::string TG2FilePatch::GetPatchName() const { return FSlot ? FSlot->PatchName() : ""; }

// The slot owns the name, so a patch outside a slot has an empty name and ignores a new one.
void TG2FilePatch::SetPatchName(const std::string& aValue) {
  if (FSlot) FSlot->SetPatchName(aValue);
}

}  // namespace g2
