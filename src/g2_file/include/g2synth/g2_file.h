#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <g2synth/bank_list.h>
#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>

namespace pugi {
class xml_document;
}

namespace g2 {

class TG2FileCable;
class TG2FileModule;
class TG2FileParameter;
class TG2FilePatchPart;
class TG2FilePerformance;
class TXMLModuleDefListType;
struct TModuleTemplate;
class TXMLParamDefListType;

// Model events. SenderID is the id (GetID) of the instance that caused the change.
using TCreateModuleEvent = std::function<void(TObject* sender, int senderID, TG2FileModule* module)>;
using TAddModuleEvent = std::function<void(TObject* sender, int senderID, TG2FileModule* module)>;
using TDeleteModuleEvent = std::function<void(TObject* sender, int senderID, TLocationType location, int moduleIndex)>;
using TAddCableEvent = std::function<void(TObject* sender, int senderID, TG2FileCable* cable)>;
using TDeleteCableEvent = std::function<void(TObject* sender, int senderID, TLocationType location, int fromModuleIndex,
                                             int fromConnectorIndex, int toModuleIndex, int toConnectorIndex)>;
using TAssignKnobEvent = std::function<void(TObject* sender, int senderID, uint8_t slot, int knobIndex)>;
using TDeassignKnobEvent = std::function<void(TObject* sender, int senderID, uint8_t slot, int knobIndex)>;
using TAssignGlobalKnobEvent = std::function<void(TObject* sender, int senderID, int knobIndex)>;
using TDeassignGlobalKnobEvent = std::function<void(TObject* sender, int senderID, int knobIndex)>;
using TParameterChangeEvent =
    std::function<void(TObject* sender, int senderID, uint8_t slot, uint8_t variation, TLocationType location,
                       uint8_t moduleIndex, uint8_t paramIndex, uint8_t value)>;
using TModuleModeChangeEvent = std::function<void(TObject* sender, int senderID, uint8_t slot, TLocationType location,
                                                  uint8_t moduleIndex, uint8_t paramIndex, uint8_t value)>;
using TSelectSlotEvent = std::function<void(TObject* sender, int senderID, int slot)>;
using TSelectModuleEvent = std::function<void(TObject* sender, int senderID, TG2FileModule* module)>;
using TSelectParamEvent = std::function<void(TObject* sender, int senderID, TG2FileParameter* param)>;
// Receives every log line when assigned; called on the thread that logs, never under
// the log's lock (it may hand the line to another thread and wait).
using TLogLineEvent = std::function<void(TObject* sender, const std::string& logLine, int logCmd)>;

// The root of the component family (TG2File -> TG2Mess -> TG2USB). Owns the current
// performance, the definition database and the bank list, declares the model events
// and provides the log that every layer writes to.
//
// Log levels: 0 logs nothing; 1 logs to the callback if one is assigned, else to the
// in-memory list; any other level logs to the callback only. add_log_line and
// dump_buffer may be called from any thread.
//
// The log list is bounded: it keeps the newest MaxLogLines lines and drops the oldest
// lines past that bound (kDefaultMaxLogLines unless set). Callbacks run outside the
// log's lock; the lines of one dump stay together in the list, and reach a callback
// one after another from the logging thread (another thread's lines may come between
// them there).
class G2SYNTH_EXPORT TG2File : public TObject {
public:
  TG2File();
  ~TG2File() override;

  // The id of this instance as the sender of model events; 0 in the base.
  virtual int GetID() { return 0; }
  // Creates the performance of this layer; the component owns it.
  virtual std::unique_ptr<TG2FilePerformance> CreatePerformance();
  // Shows a message to a user; the base shows nothing and returns 0. Never blocks.
  virtual int G2MessageDlg(const std::string& tekst, int code);

  // The current performance, created through CreatePerformance on first use.
  TG2FilePerformance* Performance();
  // The patch part of the selected location of the selected slot's patch; none without
  // one (also when the selected location is the patch settings).
  TG2FilePatchPart* GetSelectedPatchPart();
  // Makes aValue the current performance and links it back to this component.
  void SetPerformance(std::unique_ptr<TG2FilePerformance> aValue);

  TClientType ClientType() const { return FClientType; }
  void SetClientType(TClientType value) { FClientType = value; }
  TBankList& BankList() { return FBankList; }

  static constexpr size_t kDefaultMaxLogLines = 100000;

  int LogLevel() const { return FLogLevel; }
  // Level 1 creates an empty log list when none exists; any other level frees it.
  void SetLogLevel(int aValue);
  const TLogLineEvent& OnLogLine() const { return FOnLogLine; }
  // Set before other threads log; the callback is then called on the thread that logs.
  void SetOnLogLine(TLogLineEvent value) { FOnLogLine = std::move(value); }

  // Logs tekst as a plain (LOGCMD_NUL), header, error or indented (LOGCMD_TAB) line.
  void add_log_line(const std::string& tekst, int log_cmd);
  // Logs size bytes as hex-dump lines of 16 bytes; the lines of one dump stay together.
  void dump_buffer(const uint8_t* buffer, size_t size);
  // Writes the log list to FLogFilePath + "VSTLog_" + tick count + ".txt" with CR LF line
  // ends and returns the file name; does nothing and returns "" without a log list.
  // Raises the platform's file error when the file cannot be written.
  std::string save_log();
  // Replaces lines by a copy of the log list; leaves it unchanged without a list.
  void AssignLog(std::vector<std::string>& lines);
  // Empties the log list, if there is one.
  void ClearLog();
  // A copy of the log list (empty without one).
  std::vector<std::string> LogLines();
  // The most lines the log list keeps (at least 1); any thread.
  size_t MaxLogLines();
  // Sets that bound (0 counts as 1); drops the oldest lines past it at once.
  void SetMaxLogLines(size_t value);

  const std::string& LogFilePath() const { return FLogFilePath; }
  void SetLogFilePath(const std::string& value) { FLogFilePath = value; }

  // Loads ModuleDef.xml and ParamDef.xml from the folder Path, which ends with a path
  // separator (or is empty for the current folder); Path also becomes LogFilePath.
  // Raises "Module definitions xml file not found : <file>" or "Parameter definitions
  // xml file not found : <file>" before parsing anything, the parser's error for a file
  // that is not well-formed, and "Module type <t>: ..." for a definition that module
  // creation could not use (ValidateModuleDefs). On any error the definitions loaded
  // before stay as they were.
  void LoadModuleDefs(const std::string& Path);
  // Takes the definitions aOther holds (none when it holds none) without reading the
  // files again: both components then read the same definitions, which live while
  // either holds them and are never changed (a later load replaces them, in this
  // component only). LogFilePath stays as it is. Not while either loads definitions.
  void ShareModuleDefs(const TG2File& aOther);
  // The module definitions, or nullptr before the first successful LoadModuleDefs.
  // Valid until the next successful load or the component's end.
  const TXMLModuleDefListType* ModuleDefList() const;
  // The parameter definitions; nullptr before the first successful LoadModuleDefs.
  const TXMLParamDefListType* ParamDefList() const;
  // What the definition of module type aModuleType gives a new module, read out of the
  // definitions once when they were loaded; nullptr when no definition has that type
  // or none are loaded. Valid like ModuleDefList; any thread may read it.
  const TModuleTemplate* ModuleTemplate(int aModuleType) const;
  // What makes a new module of type aModuleType: the loaded definition's template, else
  // (while UseModuleFacts) the built-in module facts' (FromFacts set); nullptr when
  // neither describes the type. Valid like ModuleDefList (a facts template for the
  // program's life); any thread may read it.
  const TModuleTemplate* FindModuleTemplate(int aModuleType) const;
  // Whether module types that no loaded definition describes take the built-in module
  // facts (true unless set otherwise). Set it before modules are made.
  bool UseModuleFacts() const { return FUseModuleFacts; }
  void SetUseModuleFacts(bool value) { FUseModuleFacts = value; }
  // Text function No of this level: for No 0 "Legato" (Param1 0), "Mono" (Param1 1) or
  // Param1 in decimal; "" for every other No.
  virtual std::string TextFunction(int No, uint8_t Param1, uint8_t Param2, uint8_t Param3);

  // Model events, raised by the other layers.
  TCreateModuleEvent OnCreateModule;
  TAddModuleEvent OnAddModule;
  TDeleteModuleEvent OnDeleteModule;
  TAddCableEvent OnAddCable;
  TDeleteCableEvent OnDeleteCable;
  TAssignKnobEvent OnAssignKnob;
  TDeassignKnobEvent OnDeassignKnob;
  TAssignGlobalKnobEvent OnAssignGlobalKnob;
  TDeassignGlobalKnobEvent OnDeassignGlobalKnob;
  TParameterChangeEvent OnParameterChange;
  TModuleModeChangeEvent OnModuleModeChange;
  TSelectSlotEvent OnSelectSlot;
  TSelectModuleEvent OnSelectModule;
  TSelectParamEvent OnSelectParam;

  // One text line per bank entry received from the G2.
  std::vector<std::string> FBanks;

protected:

private:
  // Appends one line to the log list, dropping the oldest past the bound; the caller
  // holds FLogLock and the list exists.
  void AppendLogLine(std::string line);
  // Drops the oldest lines past the bound; the caller holds FLogLock.
  void TrimLogLines();

  TClientType FClientType = ctEditor;
  TBankList FBankList;
  TLogLineEvent FOnLogLine;
  std::unique_ptr<TG2FilePerformance> FPerformance;
  std::atomic<int> FLogLevel{0};
  std::string FLogFilePath;
  // Guards FLogLines and FMaxLogLines. Never held while a callback runs.
  std::mutex FLogLock;
  std::unique_ptr<std::deque<std::string>> FLogLines;  // guarded by FLogLock; exists only at level 1
  size_t FMaxLogLines = kDefaultMaxLogLines;          // guarded by FLogLock
  // The definition documents, the lists over them and the module templates, made
  // together by a load and never changed after; absent until loaded, shared by
  // ShareModuleDefs.
  struct TDefinitions;
  std::shared_ptr<const TDefinitions> FDefinitions;
  std::atomic<bool> FUseModuleFacts{true};
};

}  // namespace g2
