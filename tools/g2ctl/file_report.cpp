/*
 * Turns a loaded patch or performance into a plain report, then writes that report as JSON or as
 * text. BuildReport gathers the values from the library's objects and converts the names to UTF-8;
 * the writers afterwards read nothing but the report. A patch gives one entry in Patches, a
 * performance one for each slot, together with Settings and the global knobs. The writers tell the
 * two apart by whether Settings and a patch's Slot are set, so those must stay unset for a lone
 * patch.
 */
#include "file_report.h"

#include <algorithm>
#include <iterator>
#include <iomanip>

#include <g2synth/g2.h>

namespace {

using g2::AnsiToUtf8;

// Collects the modules and cables of one location. Parameter values are those of the patch's
// active variation; values of other variations do not reach the report.
TLocationReport LocationReport(const g2::TG2FilePatch& patch, g2::TLocationType location, bool withParams) {
  TLocationReport report;
  const g2::TG2FilePatchPart& part = *patch.GetPatchPart(location);
  const uint8_t variation = patch.GetActiveVariation();
  for (int i = 0; i < part.ModuleList().Count(); ++i) {
    const g2::TG2FileModule& module = *part.ModuleList().Items(i);
    // The entry is filled in place through this reference, which holds only until the next
    // emplace_back on Modules may move the elements.
    TModuleReport& entry = report.Modules.emplace_back();
    entry.Index = module.ModuleIndex();
    entry.Type = module.TypeID();
    entry.Name = AnsiToUtf8(module.ModuleName());
    entry.TypeName = AnsiToUtf8(module.ModuleFileName());
    // Without a description DescribedBy stays empty, and the JSON then has no "described_by"
    // member.
    switch (module.Description()) {
      case g2::TG2FileModule::TDescription::Definition: entry.DescribedBy = "definition"; break;
      case g2::TG2FileModule::TDescription::Facts: entry.DescribedBy = "facts"; break;
      case g2::TG2FileModule::TDescription::None: break;
    }
    entry.Col = module.Col();
    entry.Row = module.Row();
    entry.Color = module.ModuleColor();
    entry.Uprate = module.Uprate();
    entry.IsLed = module.IsLed();
    for (int m = 0; m < module.ModeCount(); ++m) entry.Modes.push_back(module.GetModeInfo(m));
    // withParams is part of the loop condition: when it is false the loop never runs and Params
    // stays empty, which also drops "params" from the JSON.
    for (int p = 0; withParams && p < module.ParameterCount(); ++p) {
      g2::TG2FileParameter& param = *module.Param(p);
      // The value lookup in the patch takes the parameter's index as one byte, while the report
      // keeps the index as the module gives it.
      const auto paramIndex = static_cast<uint8_t>(param.ParamIndex());
      entry.Params.push_back({param.ParamIndex(), AnsiToUtf8(param.ParamName()),
                              patch.GetParameterValue(location, module.ModuleIndex(), paramIndex, variation),
                              param.InfoFunction()});
    }
  }
  // The braces fill the cable entry by position, so their order must follow the fields of
  // TCableReport.
  for (int i = 0; i < part.CableList().Count(); ++i) {
    const g2::TG2FileCable& cable = *part.CableList().Items(i);
    report.Cables.push_back({cable.CableColor(), cable.ModuleFrom(), cable.ConnectorFrom(), cable.LinkType(),
                             cable.ModuleTo(), cable.ConnectorTo()});
  }
  return report;
}

// Serves both a patch's own knobs and the global knobs of a performance. Slot starts empty because
// a plain knob belongs to the patch it is listed in; BuildReport fills it in for global knobs.
TKnobReport KnobReport(const g2::TKnob& knob) {
  return {knob.KnobIndex(), std::nullopt, knob.Location(), knob.ModuleIndex(), knob.ParamIndex(), knob.IsLed()};
}

// The name is passed in, already in UTF-8, because it comes from a different place in each case:
// the loaded data's name for a lone patch, the slot's patch name in a performance. Converting it
// again here would garble characters outside ASCII.
TPatchReport PatchReport(const g2::TG2FilePatch& patch, std::string name, bool withParams) {
  TPatchReport report;
  report.Name = std::move(name);
  const g2::TPatchDescription& description = patch.PatchDescription();
  report.Voices = description.VoiceCount();
  report.MonoPoly = description.MonoPoly();
  report.ActiveVariation = description.ActiveVariation();
  report.Category = description.Category();
  report.Fx = LocationReport(patch, g2::ltFX, withParams);
  report.Va = LocationReport(patch, g2::ltVA, withParams);
  // Unassigned knobs are left out, so a knob's place in the list is not its number; the number is
  // kept in the entry itself. The controllers below are taken without such a test.
  for (int i = 0; i < patch.KnobList().Count(); ++i)
    if (const g2::TKnob& knob = patch.KnobList().Items(i); knob.IsAssigned()) report.Knobs.push_back(KnobReport(knob));
  for (int i = 0; i < patch.ControllerList().Count(); ++i) {
    const g2::TController& controller = patch.ControllerList().Items(i);
    report.Controllers.push_back(
        {controller.MidiCC(), controller.Location(), controller.ModuleIndex(), controller.ParamIndex()});
  }
  // There are always NMORPHS names, in morph order, so a name's place in the list tells its morph.
  for (int i = 0; i < g2::NMORPHS; ++i)
    report.MorphNames.push_back(AnsiToUtf8(patch.PatchSettings().GetMorph(i)->MorphName()));
  // The notes are kept in two forms: the JSON gets the whole text, the printed report the separate
  // lines.
  report.Notes = AnsiToUtf8(patch.PatchNotes().Text());
  report.NoteLines = patch.PatchNotes().GetLines();
  return report;
}

// Used by the text output only; the JSON carries the location as its number. A value outside the
// three known ones gives "?" rather than failing.
const char* LocationName(int location) {
  switch (location) {
    case g2::ltFX: return "FX";
    case g2::ltVA: return "VA";
    case g2::ltPatch: return "settings";
    default: return "?";
  }
}

// --- JSON

void WriteKnobsJson(TJsonWriter& json, const char* name, const std::vector<TKnobReport>& knobs) {
  // The key is written even when there are no knobs, so a reader finds an empty array instead of a
  // missing member.
  json.Key(name);
  json.BeginArray();
  for (const TKnobReport& knob : knobs) {
    json.BeginObject();
    json.Member("knob", knob.Knob);
    // Present for global knobs only, whose module and parameter numbers mean nothing without the
    // slot.
    if (knob.Slot) json.Member("slot", *knob.Slot);
    json.Member("location", knob.Location);
    json.Member("module", knob.Module);
    json.Member("param", knob.Param);
    json.Member("is_led", knob.IsLed);
    json.EndObject();
  }
  json.EndArray();
}

// Writes one location as an object with a "modules" and a "cables" array; either may be empty, but
// both are there. Every Key call must be followed by its value, and each Begin closed by its End
// in reverse order.
void WriteLocationJson(TJsonWriter& json, const char* name, const TLocationReport& location) {
  json.Key(name);
  json.BeginObject();
  json.Key("modules");
  json.BeginArray();
  for (const TModuleReport& module : location.Modules) {
    json.BeginObject();
    json.Member("index", module.Index);
    json.Member("type", module.Type);
    json.Member("name", module.Name);
    // The type name and its source are optional: the members are left out when empty, so a reader
    // has to fall back on the numeric "type".
    if (!module.TypeName.empty()) json.Member("type_name", module.TypeName);
    if (!module.DescribedBy.empty()) json.Member("described_by", module.DescribedBy);
    json.Member("col", module.Col);
    json.Member("row", module.Row);
    json.Member("color", module.Color);
    json.Member("uprate", module.Uprate);
    json.Member("is_led", module.IsLed);
    json.Member("modes", module.Modes);
    // "params" is missing both when the parameters were not asked for and when the module has
    // none.
    if (!module.Params.empty()) {
      json.Key("params");
      json.BeginArray();
      for (const TParamReport& param : module.Params) {
        json.BeginObject();
        json.Member("index", param.Index);
        json.Member("name", param.Name);
        json.Member("value", param.Value);
        if (!param.Text.empty()) json.Member("text", param.Text);
        json.EndObject();
      }
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("cables");
  json.BeginArray();
  for (const TCableReport& cable : location.Cables)
    json.NumberObject({{"color", cable.Color},
                       {"from_module", cable.FromModule},
                       {"from_connector", cable.FromConnector},
                       {"link_type", cable.LinkType},
                       {"to_module", cable.ToModule},
                       {"to_connector", cable.ToConnector}});
  json.EndArray();
  json.EndObject();
}

// Writes one patch, the same way for a patch file and for a slot of a performance, apart from the
// "slot" member.
void WritePatchJson(TJsonWriter& json, const TPatchReport& patch) {
  json.BeginObject();
  json.Member("name", patch.Name);
  // Set only for patches that come from a performance, so a lone patch has no "slot" member.
  if (patch.Slot)
    json.NumberObjectMember("slot", {{"index", patch.Slot->Index},
                                     {"enabled", patch.Slot->Enabled},
                                     {"keyboard", patch.Slot->Keyboard},
                                     {"hold", patch.Slot->Hold},
                                     {"lower", patch.Slot->Lower},
                                     {"upper", patch.Slot->Upper}});
  json.NumberObjectMember("description", {{"voices", patch.Voices},
                                          {"mono_poly", patch.MonoPoly},
                                          {"active_variation", patch.ActiveVariation},
                                          {"category", patch.Category}});
  WriteLocationJson(json, "fx", patch.Fx);
  WriteLocationJson(json, "va", patch.Va);
  WriteKnobsJson(json, "knobs", patch.Knobs);
  json.Key("controllers");
  json.BeginArray();
  for (const TControllerReport& controller : patch.Controllers)
    json.NumberObject({{"cc", controller.MidiCC},
                       {"location", controller.Location},
                       {"module", controller.Module},
                       {"param", controller.Param}});
  json.EndArray();
  json.Member("morph_names", patch.MorphNames);
  json.Member("notes", patch.Notes);
  json.EndObject();
}

// --- Text

// text followed by blanks up to width characters (UTF-8 sequences count as one).
std::string Padded(const std::string& text, size_t width) {
  // In UTF-8 the bytes after the first of a sequence have 10 as their top bits, and those are not
  // counted. For "ä", 0xC3 & 0xC0 is 0xC0 and counts, 0xA4 & 0xC0 is 0x80 and does not: two bytes,
  // one character. std::setw would count both bytes and shift the columns after it.
  const auto characters = static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // Text that is already wide enough is returned whole, not cut, so a long name pushes its row to
  // the right. The comparison also keeps the unsigned subtraction from wrapping around.
  return characters < width ? text + std::string(width - characters, ' ') : text;
}

const char* CableColorName(int color) {
  static constexpr const char* kNames[] = {"red", "blue", "yellow", "orange", "green", "purple", "white"};
  // The names are indexed by colour number, 0 for "red" to 6 for "white"; a negative number or one
  // from 7 up gives "unknown" instead of reading past the table.
  return color >= 0 && color < static_cast<int>(std::size(kNames)) ? kNames[color] : "unknown";
}

void PrintKnob(std::ostream& out, const TKnobReport& knob) {
  out << "      knob " << std::setw(3) << knob.Knob << ": ";
  // The mask keeps the index within the four letters whatever the file held: 2 gives C, and 5
  // becomes 1 and gives B.
  if (knob.Slot) out << "slot " << "ABCD"[*knob.Slot & 3] << ' ';
  out << LocationName(knob.Location) << " module " << knob.Module << " param " << knob.Param;
  // Any nonzero value counts as a led and is printed as it is, since it may be other than 1.
  if (knob.IsLed) out << " (led " << knob.IsLed << ')';
  out << '\n';
}

// Prints a line of counts, then a table of modules with their parameters, then the cables. The
// table's header is skipped when there are no modules.
void PrintLocation(std::ostream& out, const char* name, const TLocationReport& location) {
  out << "    " << name << ": " << location.Modules.size() << " modules, " << location.Cables.size() << " cables\n";
  if (!location.Modules.empty())
    out << "      index type             name               col row colour uprate led modes\n";
  for (const TModuleReport& module : location.Modules) {
    // The widths here and the blanks in the header are set by hand, so a change to one needs the
    // other changed too. Names are padded after quoting, so what JsonQuote adds counts towards the
    // 18 characters. std::setw holds for one value only and is therefore repeated before each
    // number.
    out << "      " << std::setw(5) << module.Index << std::setw(5) << module.Type << ' ' << Padded(module.TypeName, 12)
        << ' ' << Padded(JsonQuote(module.Name), 18) << std::setw(4) << module.Col << std::setw(4)
        << module.Row << std::setw(7) << module.Color << std::setw(7) << module.Uprate << std::setw(4)
        << module.IsLed;
    // Modules differ in how many modes they have, so the modes come last in the row, where their
    // number moves no other column.
    for (const int mode : module.Modes) out << ' ' << mode;
    out << '\n';
    // Prints nothing unless the report was built with parameters.
    for (const TParamReport& param : module.Params) {
      out << "            param " << std::setw(3) << param.Index << ' ' << Padded(JsonQuote(param.Name), 18)
          << std::setw(4) << param.Value;
      if (!param.Text.empty()) out << "  " << param.Text;
      out << '\n';
    }
  }
  // The second end is printed as an input in each case, while LinkType decides the first: nonzero
  // makes it an output, and 0 makes the cable one from input to input.
  for (const TCableReport& cable : location.Cables)
    out << "      " << CableColorName(cable.Color) << " cable: module " << cable.FromModule << ' '
        << (cable.LinkType ? "output " : "input ") << cable.FromConnector << " -> module " << cable.ToModule
        << " input " << cable.ToConnector << '\n';
}

// Prints one patch, indented below the file's line. The order follows the JSON: slot, description,
// FX, VA, knobs, controllers, morph names and notes.
void PrintPatch(std::ostream& out, const TPatchReport& patch) {
  out << "  patch " << JsonQuote(patch.Name);
  if (patch.Slot)
    out << " in slot " << "ABCD"[patch.Slot->Index & 3] << ": enabled " << patch.Slot->Enabled << ", keyboard "
        << patch.Slot->Keyboard << ", hold " << patch.Slot->Hold << ", keys " << patch.Slot->Lower << '-'
        << patch.Slot->Upper;
  out << "\n    voices " << patch.Voices << ", mono/poly " << patch.MonoPoly << ", active variation "
      << patch.ActiveVariation << ", category " << patch.Category << '\n';
  PrintLocation(out, "FX", patch.Fx);
  PrintLocation(out, "VA", patch.Va);
  out << "    knobs: " << patch.Knobs.size() << " assigned\n";
  for (const TKnobReport& knob : patch.Knobs) PrintKnob(out, knob);
  out << "    controllers: " << patch.Controllers.size() << '\n';
  for (const TControllerReport& controller : patch.Controllers)
    out << "      CC " << std::setw(3) << controller.MidiCC << ": " << LocationName(controller.Location)
        << " module " << controller.Module << " param " << controller.Param << '\n';
  out << "    morph names:";
  for (const std::string& name : patch.MorphNames) out << ' ' << JsonQuote(name);
  // Each line of the notes is quoted on its own, so blank lines and trailing blanks remain
  // visible.
  out << "\n    notes: " << patch.NoteLines.size() << " lines\n";
  for (const std::string& line : patch.NoteLines) out << "      " << JsonQuote(line) << '\n';
}

}  // namespace

// Starts from a copy of the loader's warnings and adds one for leftover bytes: with UnreadBytes at
// 3 the last entry is "3 bytes after the data were not read", with 0 nothing is added.
std::vector<std::string> LoadWarnings(const g2::TLoadedData& loaded) {
  std::vector<std::string> warnings = loaded.Warnings;
  if (loaded.UnreadBytes > 0) warnings.push_back(std::to_string(loaded.UnreadBytes) + " bytes after the data were not read");
  return warnings;
}

// Builds the report of a file that has loaded; loaded.Data is dereferenced and must be set. The
// path is only copied as a label and nothing is read from it. Error is left untouched, so the
// result is written as a full report.
TFileReport BuildReport(const std::string& path, const g2::TLoadedData& loaded, bool withParams) {
  TFileReport report;
  report.File = path;
  report.Container = g2::ContainerName(loaded.Container);
  report.Version = loaded.Data->Version();
  report.Warnings = LoadWarnings(loaded);
  report.Name = AnsiToUtf8(loaded.Name);
  // The early return leaves Settings and GlobalKnobs unset, which is how the writers know a patch.
  // Its one entry in Patches takes the same name as the report.
  if (!loaded.IsPerformance()) {
    report.Kind = "patch";
    report.Patches.push_back(PatchReport(*loaded.Patch(), report.Name, withParams));
    return report;
  }
  const auto& performance = *loaded.Performance();
  report.Kind = "performance";
  report.Settings = TPerformanceSettingsReport{performance.SelectedSlot(), performance.MasterClock(),
                                               performance.MasterClockRun(), performance.KeyboardRangeEnabled()};
  // Every slot is reported, also one that is not enabled, so an entry's place in Patches equals
  // its slot index.
  for (uint8_t i = 0; i < g2::NSLOTS; ++i) {
    const g2::TG2FileSlot& slot = performance.GetSlot(i);
    TPatchReport& patch =
        report.Patches.emplace_back(PatchReport(*slot.Patch(), AnsiToUtf8(slot.PatchName()), withParams));
    patch.Slot = TSlotReport{i, slot.Enabled(), slot.Keyboard(), slot.Hold(), slot.Lower(), slot.Upper()};
  }
  // Global knobs follow the rule of a patch's knobs: only assigned ones are listed. Each also gets
  // the index of the slot it acts on, which KnobReport leaves empty.
  for (int i = 0; i < performance.GlobalKnobList().Count(); ++i) {
    const g2::TGlobalKnob& knob = performance.GlobalKnobList().GetGlobalKnob(i);
    if (!knob.IsAssigned()) continue;
    TKnobReport& entry = report.GlobalKnobs.emplace_back(KnobReport(knob));
    entry.Slot = knob.SlotIndex();
  }
  return report;
}

// Writes one file as one JSON object. With Error set, the object holds just "file" and "error", so
// a reader should look for "error" before it expects any other member.
void WriteReportJson(TJsonWriter& json, const TFileReport& report) {
  json.BeginObject();
  json.Member("file", report.File);
  if (!report.Error.empty()) {
    json.Member("error", report.Error);
    json.EndObject();
    return;
  }
  json.Member("kind", report.Kind);
  json.Member("container", report.Container);
  json.Member("version", report.Version);
  json.Member("name", report.Name);
  // Written even when the list is empty, unlike the optional members below.
  json.Member("warnings", report.Warnings);
  if (report.Settings)
    json.NumberObjectMember("settings", {{"selected_slot", report.Settings->SelectedSlot},
                                         {"master_clock", report.Settings->MasterClock},
                                         {"master_clock_run", report.Settings->MasterClockRun},
                                         {"keyboard_range", report.Settings->KeyboardRange}});
  json.Key("patches");
  json.BeginArray();
  for (const TPatchReport& patch : report.Patches) WritePatchJson(json, patch);
  json.EndArray();
  // The test is on Settings and not on the list: a performance with no assigned global knob gets
  // an empty array, while a patch gets no such member.
  if (report.Settings) WriteKnobsJson(json, "global_knobs", report.GlobalKnobs);
  json.EndObject();
}

// Prints the report as text. Error is not looked at here, so the caller has to pass the report of
// a file that loaded.
void PrintReport(std::ostream& out, const TFileReport& report) {
  out << report.File << ": " << report.Kind << " " << JsonQuote(report.Name) << ", version " << report.Version << '\n';
  for (const std::string& warning : report.Warnings) out << "  warning: " << warning << '\n';
  if (report.Settings)
    out << "  selected slot " << "ABCD"[report.Settings->SelectedSlot & 3] << ", master clock "
        << report.Settings->MasterClock << (report.Settings->MasterClockRun ? " (running)" : " (stopped)")
        << ", keyboard range " << (report.Settings->KeyboardRange ? "on" : "off") << '\n';
  for (const TPatchReport& patch : report.Patches) PrintPatch(out, patch);
  // The count is printed for every performance, even when it is 0; a patch has no such line.
  if (report.Settings) {
    out << "  global knobs: " << report.GlobalKnobs.size() << " assigned\n";
    for (const TKnobReport& knob : report.GlobalKnobs) PrintKnob(out, knob);
  }
}
