#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <g2synth/g2.h>
#include "json_writer.h"

// What `g2ctl info` shows of a file: the model's numbers and names, taken out once and
// then printed as text or as JSON. Names are UTF-8 (bytes above 0x7F as U+0080-U+00FF).

struct TParamReport {
  int Index = 0;
  std::string Name;
  int Value = 0;     // in the patch's active variation
  std::string Text;  // what the G2 shows for the value
};

struct TModuleReport {
  int Index = 0, Type = 0;
  std::string Name;
  std::string TypeName;     // the type's short name; "" when nothing describes the type
  std::string DescribedBy;  // "definition", "facts" (the built-in module facts) or 
  int Col = 0, Row = 0, Color = 0, Uprate = 0, IsLed = 0;
  std::vector<int> Modes;
  std::vector<TParamReport> Params;  // only when asked for
};

struct TCableReport {
  int Color = 0, FromModule = 0, FromConnector = 0, LinkType = 0, ToModule = 0, ToConnector = 0;
};

struct TLocationReport {
  std::vector<TModuleReport> Modules;
  std::vector<TCableReport> Cables;
};

// An assigned knob of a patch, or a global knob of a performance (with its slot).
struct TKnobReport {
  int Knob = 0;
  std::optional<int> Slot;
  int Location = 0, Module = 0, Param = 0, IsLed = 0;
};

struct TControllerReport {
  int MidiCC = 0, Location = 0, Module = 0, Param = 0;
};

// The settings of a performance's slot.
struct TSlotReport {
  int Index = 0, Enabled = 0, Keyboard = 0, Hold = 0, Lower = 0, Upper = 0;
};

struct TPatchReport {
  std::string Name;
  std::optional<TSlotReport> Slot;  // for the patches of a performance
  int Voices = 0, MonoPoly = 0, ActiveVariation = 0, Category = 0;
  TLocationReport Fx, Va;
  std::vector<TKnobReport> Knobs;
  std::vector<TControllerReport> Controllers;
  std::vector<std::string> MorphNames;
  std::string Notes;                   // the text as it is, line breaks included
  std::vector<std::string> NoteLines;  // the same text in lines
};

struct TPerformanceSettingsReport {
  int SelectedSlot = 0, MasterClock = 0, MasterClockRun = 0, KeyboardRange = 0;
};

struct TFileReport {
  std::string File;
  std::string Error;  // set when the file could not be loaded; nothing else is then
  std::string Kind;   // "patch" or "performance"
  std::string Container;  // the extension of the container it was read from: "pch2", ...
  int Version = 0;
  std::vector<std::string> Warnings;  // LoadWarnings
  std::string Name;
  std::optional<TPerformanceSettingsReport> Settings;  // for a performance
  std::vector<TPatchReport> Patches;                   // one for a patch, four for a performance
  std::vector<TKnobReport> GlobalKnobs;                // assigned global knobs of a performance
};

// What the loader noticed and read past, one sentence each: the library's warnings and
// the bytes after the data that it did not read.
std::vector<std::string> LoadWarnings(const g2::TLoadedData& loaded);

// The report of loaded data from the file at path; with withParams, the parameters of
// the modules (which exist only for modules that a definition or the facts describe).
TFileReport BuildReport(const std::string& path, const g2::TLoadedData& loaded, bool withParams);

// The report as a JSON object: "file", then "error" alone, or "kind", "container",
// "version", "name", "warnings", "patches" and for a performance "settings" and
// "global_knobs".
void WriteReportJson(TJsonWriter& json, const TFileReport& report);
// The report as text for a reader, each warning on a line of its own after the first.
void PrintReport(std::ostream& out, const TFileReport& report);
