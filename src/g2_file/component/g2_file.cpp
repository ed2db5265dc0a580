/*
 * Holds the model's root state: the performance, a bounded log and the module definitions. The
 * performance is made on first use and tied back to this object. Log lines go to the handler when
 * one is set, otherwise to a list that exists only at level 1 and is guarded by FLogLock.
 * LoadModuleDefs parses and checks the two XML files, builds a template per defined module type
 * and then swaps the whole set in, so the lookups see either the old set or the new one.
 */
#include "g2_file.h"

#include <filesystem>

#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "facts_template.h"
#include "g2_exception.h"
#include "hex_dump.h"
#include "module_template.h"
#include "stream.h"
#include "tick_count.h"
#include "xml_module_def.h"

namespace g2 {

namespace {
constexpr int kModuleTypes = 256;  // a module type is a byte
}  // namespace

// The lists hold nodes that belong to the two documents. Members are destroyed in reverse order,
// so the documents, declared first, outlive the lists.
struct TG2File::TDefinitions {
  std::unique_ptr<pugi::xml_document> XMLModuleDefs;
  std::unique_ptr<pugi::xml_document> XMLParamDefs;
  std::unique_ptr<TXMLModuleDefListType> ModuleDefList;
  std::unique_ptr<TXMLParamDefListType> ParamDefList;
  // One entry per module type 0-255 (empty for a type without a definition).
  std::vector<std::unique_ptr<TModuleTemplate>> ModuleTemplates;
};

TG2File::TG2File() = default;

TG2File::~TG2File() {
  std::scoped_lock lock(FLogLock);
  FLogLines.reset();
}

std::unique_ptr<TG2FilePerformance> TG2File::CreatePerformance() { return Construct<TG2FilePerformance>(); }

int TG2File::G2MessageDlg(const std::string& /*tekst*/, int /*code*/) { return 0; }

// When CreatePerformance yields nothing, the result is null and the next call tries again.
TG2FilePerformance* TG2File::Performance() {
  if (!FPerformance) SetPerformance(CreatePerformance());
  return FPerformance.get();
}

// May create the performance, since it goes through Performance(). The slot and location are
// tested before use because either can hold a value that names no patch part, and the result is
// then null.
TG2FilePatchPart* TG2File::GetSelectedPatchPart() {
  TG2FilePerformance* performance = Performance();
  if (!performance || performance->SelectedSlot() >= NSLOTS) return nullptr;
  TG2FilePatch* patch = performance->GetSlot(performance->SelectedSlot()).Patch();
  if (!patch || patch->SelectedLocation() > ltVA) return nullptr;
  return patch->GetPatchPart(patch->SelectedLocation());
}

void TG2File::SetPerformance(std::unique_ptr<TG2FilePerformance> aValue) {
  FPerformance = std::move(aValue);
  if (FPerformance) FPerformance->SetG2(this);
}

void TG2File::SetLogLevel(int aValue) {
  {
    std::scoped_lock lock(FLogLock);
    // Setting level 1 again keeps the lines gathered so far; changing to another level discards
    // them.
    if (aValue == 1 && !FLogLines) FLogLines = std::make_unique<std::deque<std::string>>();
    if (aValue != 1) FLogLines.reset();
  }
  FLogLevel = aValue;
}

// The caller must hold FLogLock and have checked that the list exists.
void TG2File::AppendLogLine(std::string line) {
  FLogLines->push_back(std::move(line));
  TrimLogLines();
}

// Also called with FLogLock held. The oldest lines go first: with a bound of 3 and 5 lines, the
// first 2 are dropped.
void TG2File::TrimLogLines() {
  if (!FLogLines) return;
  while (FLogLines->size() > FMaxLogLines) FLogLines->pop_front();
}

size_t TG2File::MaxLogLines() {
  std::scoped_lock lock(FLogLock);
  return FMaxLogLines;
}

void TG2File::SetMaxLogLines(size_t value) {
  std::scoped_lock lock(FLogLock);
  // A bound of 0 is raised to 1, since otherwise a line would be removed as soon as it was
  // appended.
  FMaxLogLines = value > 0 ? value : 1;
  TrimLogLines();
}

void TG2File::add_log_line(const std::string& tekst, int log_cmd) {
  const int level = FLogLevel;
  if (level == 0) return;
  // The handler gets the bare text and the command at any level but 0, and formats them itself. It
  // is called before FLogLock is taken.
  if (FOnLogLine) {
    FOnLogLine(this, tekst, log_cmd);
    return;
  }
  if (level != 1) return;  // no list exists at any other level
  std::scoped_lock lock(FLogLock);
  // Tested again under the lock, because SetLogLevel may have dropped the list since the level was
  // read.
  if (FLogLevel == 0 || !FLogLines) return;
  switch (log_cmd) {
    case LOGCMD_NUL:
      AppendLogLine(tekst);
      break;
    // "Init" gives three lines: an empty one, "====" and "Init".
    case LOGCMD_HDR:
      AppendLogLine("");
      AppendLogLine(std::string(tekst.size(), '='));
      AppendLogLine(tekst);
      break;
    case LOGCMD_ERR:
      AppendLogLine("ERROR : " + tekst);
      break;
    case LOGCMD_TAB:
      AppendLogLine("    " + tekst);
      break;
    default:
      break;
  }
}

void TG2File::dump_buffer(const uint8_t* buffer, size_t size) {
  const int level = FLogLevel;
  // Returns before any formatting when the lines would have nowhere to go.
  if (level == 0 || (level != 1 && !FOnLogLine)) return;
  // The lines are made first, so that the lock is held only to append them all.
  std::vector<std::string> lines;
  HexDump(buffer, size, [&lines](std::string line) { lines.push_back(std::move(line)); });
  if (FOnLogLine) {
    for (const std::string& line : lines) FOnLogLine(this, line, LOGCMD_NUL);
    return;
  }
  std::scoped_lock lock(FLogLock);
  if (!FLogLines) return;
  for (std::string& line : lines) AppendLogLine(std::move(line));
}

// Returns "" without writing when there is no list. The lock is held through the write, so other
// threads that log to the list wait for the file. A short write raises.
std::string TG2File::save_log() {
  std::scoped_lock lock(FLogLock);
  if (!FLogLines) return "";
  const std::string fileName = FLogFilePath + "VSTLog_" + std::to_string(GetTickCount()) + ".txt";
  std::string text;
  for (const std::string& line : *FLogLines) text += line + "\r\n";
  TFileStream file(fileName, TFileMode::fmCreate);
  if (file.Write(text.data(), text.size()) != text.size()) throw EG2Error("Write error");
  return fileName;
}

void TG2File::AssignLog(std::vector<std::string>& lines) {
  std::scoped_lock lock(FLogLock);
  // Without a list the caller's lines stay as they were, so LogLines then returns an empty vector.
  if (FLogLines) lines.assign(FLogLines->begin(), FLogLines->end());
}

void TG2File::ClearLog() {
  std::scoped_lock lock(FLogLock);
  if (FLogLines) FLogLines->clear();
}

void TG2File::LoadModuleDefs(const std::string& Path) {
  // Path is put before the file names as it is, so it must end with a separator. It is kept for
  // save_log even when the load below fails.
  FLogFilePath = Path;
  const std::string moduleFile = Path + "ModuleDef.xml";
  const std::string paramFile = Path + "ParamDef.xml";
  std::error_code error;
  // With the error_code argument, a path that cannot be examined gives false instead of a
  // filesystem exception.
  if (!std::filesystem::is_regular_file(moduleFile, error))
    throw EG2Error("Module definitions xml file not found : " + moduleFile);
  if (!std::filesystem::is_regular_file(paramFile, error))
    throw EG2Error("Parameter definitions xml file not found : " + paramFile);
  // Everything is parsed and checked aside; only a complete, usable pair replaces the
  // definitions loaded before.
  auto definitions = std::make_shared<TDefinitions>();
  definitions->XMLModuleDefs = LoadXMLDocument(moduleFile);
  definitions->XMLParamDefs = LoadXMLDocument(paramFile);
  definitions->ModuleDefList = std::make_unique<TXMLModuleDefListType>(definitions->XMLModuleDefs->document_element());
  definitions->ParamDefList = std::make_unique<TXMLParamDefListType>(definitions->XMLParamDefs->document_element());
  // Must come before the templates are built: FromDefinition narrows numbers to bytes without
  // testing them.
  ValidateModuleDefs(*definitions->ModuleDefList, *definitions->ParamDefList);
  definitions->ModuleTemplates.resize(kModuleTypes);
  for (int type = 0; type < kModuleTypes; ++type)
    if (const std::optional<TXMLModuleDefType> def = definitions->ModuleDefList->FindModuleDef(type))
      definitions->ModuleTemplates[static_cast<size_t>(type)] =
          std::make_unique<TModuleTemplate>(TModuleTemplate::FromDefinition(*def, *definitions->ParamDefList));
  // The old set is freed here unless another TG2File still shares it, and pointers taken from it
  // by the lookups below end with it.
  FDefinitions = std::move(definitions);
}

// Both objects then use one set. A later LoadModuleDefs on either replaces only its own pointer,
// so the other keeps the set it had.
void TG2File::ShareModuleDefs(const TG2File& aOther) { FDefinitions = aOther.FDefinitions; }

const TXMLModuleDefListType* TG2File::ModuleDefList() const {
  return FDefinitions ? FDefinitions->ModuleDefList.get() : nullptr;
}

const TXMLParamDefListType* TG2File::ParamDefList() const {
  return FDefinitions ? FDefinitions->ParamDefList.get() : nullptr;
}

const TModuleTemplate* TG2File::ModuleTemplate(int aModuleType) const {
  // Null covers three cases: nothing loaded, a type outside 0-255, and a type without a
  // definition.
  if (!FDefinitions || aModuleType < 0 || aModuleType >= kModuleTypes) return nullptr;
  return FDefinitions->ModuleTemplates[static_cast<size_t>(aModuleType)].get();
}

const TModuleTemplate* TG2File::FindModuleTemplate(int aModuleType) const {
  // A loaded definition wins; the template from ModuleFactsTemplate is used only when
  // FUseModuleFacts is set.
  if (const TModuleTemplate* loaded = ModuleTemplate(aModuleType)) return loaded;
  return FUseModuleFacts ? ModuleFactsTemplate(aModuleType) : nullptr;
}

std::string TG2File::TextFunction(int No, uint8_t Param1, uint8_t /*Param2*/, uint8_t /*Param3*/) {
  // Only function 0 has texts: Param1 0 gives "Legato", 1 gives "Mono" and 5 gives "5".
  if (No != 0) return "";
  switch (Param1) {
    case 0:
      return "Legato";
    case 1:
      return "Mono";
    default:
      return std::to_string(Param1);
  }
}

std::vector<std::string> TG2File::LogLines() {
  std::vector<std::string> lines;
  AssignLog(lines);
  return lines;
}

}  // namespace g2
