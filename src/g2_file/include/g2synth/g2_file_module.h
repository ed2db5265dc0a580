#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <g2synth/g2_consts.h>
#include <g2synth/g2_object.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/inline_values.h>
#include <g2synth/patch_chunk.h>
#include <g2synth/pooled.h>

namespace g2 {

class TG2FileConnector;
class TG2FileParameter;
class TG2FilePatch;
class TG2FilePatchPart;
class TXMLModuleDefType;
struct TModuleTemplate;
class TXMLParamDefListType;

// Module colours as 0x00BBGGRR, indexed by a module's colour number.
inline constexpr std::array<uint32_t, 25> ModuleColors = {
    0xC0C0C0, 0xBABACC, 0xBACCBA, 0xCCBAB0, 0xAACBD0, 0xD4A074, 0x7A77E5, 0xBDC17B, 0x80B982,
    0x48D1E7, 0x62D193, 0x7DC7DE, 0xC29A8F, 0x817DBA, 0x8D8DCA, 0xA5D1DE, 0x9CCF94, 0xC7D669,
    0xC8D2A0, 0xD2D2BE, 0xC08C80, 0xC773D6, 0xBE82BE, 0xD2A0CD, 0xD2BED2};

// A module's record in the module list chunk: type 8 bits, index 8, column 7, row 7,
// colour 8, uprate 1, LED flag 1, unknown 6, mode count 4 and the mode values in 6 bits
// each (the layout in the source lists them once for reading, writing and sizes).
struct G2SYNTH_EXPORT TModuleRecord {
  static constexpr size_t kMaxModes = 15;  // what the 4-bit count holds
  static constexpr uint8_t kModeBits = 6;  // the width of a mode value
  // Fields from here on follow the type and index.
  static constexpr size_t kAfterHead = 2;

  // Reads (writes) the fields from aFirst on; Read raises "Read error." when the chunk
  // ends early, Write "Value <v> does not fit in <n> bits." for a value wider than its
  // field.
  void Read(TPatchChunk& aChunk, size_t aFirst = 0);
  void Write(TPatchChunk& aChunk, size_t aFirst = 0) const;
  // The bits of a record without mode values.
  static int MinBits();
  // Raises Write's error when a field is wider than the record holds it: a model that
  // takes such a record could not be saved.
  void CheckFits() const;

  uint8_t TypeID = 0;
  uint8_t ModuleIndex = 0;
  uint8_t Col = 0;
  uint8_t Row = 0;
  uint8_t ModuleColor = 0;
  uint8_t Uprate = 0;
  uint8_t IsLed = 0;
  uint8_t Unknown1 = 0;
  TInlineValues<kMaxModes> Modes;  // one value per mode; its length is the mode count
};

// A module instance of one location: its record in the module list chunk (type, index,
// grid place, colour, uprate, LED flag, mode values) and, when it was built from its
// definition, its connectors and its parameter and mode objects, which it owns. Owned
// by the module list of its patch part.
class G2SYNTH_EXPORT TG2FileModule : public TObject, public TPooled {
public:
  // aPatchPart is not owned and may be null.
  explicit TG2FileModule(TG2FilePatchPart* aPatchPart);
  // Deselects itself in its patch part first, so that no selection keeps a freed module.
  ~TG2FileModule() override;

  // Resets type, index, row, column, colour, the unknown field, mode values, name and
  // file name; connectors, parameters and location stay.
  void Init();
  // Builds a fresh module from its definition: type, uprate, LED flag, height, names, page,
  // connectors (CreateConnector), parameters and modes (CreateParameter) with their
  // definitions found by position in aParamDefList, and the modes' default values.
  // Raises "Unknown connector type <text>", and "Module type <t>: parameter ..." for a
  // parameter id outside aParamDefList; connectors and parameters are replaced only by
  // complete sets.
  void InitModule(TLocationType aLocation, const TXMLModuleDefType& aModuleDef,
                  const TXMLParamDefListType& aParamDefList);
  // The same from a type's definition read out before (TG2File::ModuleTemplate); raises
  // nothing of its own. A template of the built-in facts marks the module as
  // DescribedByFacts.
  void InitModule(TLocationType aLocation, const TModuleTemplate& aTemplate);
  // For a module DescribedByFacts: makes its parameter objects aParamCount and its mode
  // objects ModeCount, the numbers its file holds (older file versions hold others than
  // the facts), taking those beyond the facts' as UndescribedParam. Nothing for another
  // module.
  void FitFactsCounts(int aParamCount);
  // What its name, height, connectors, parameters and modes come from: nothing (a bare
  // module), a loaded definition, or the built-in module facts (no loaded definition
  // describes its type).
  enum class TDescription : uint8_t { None, Definition, Facts };
  TDescription Description() const { return FDescription; }
  bool DescribedByFacts() const { return FDescription == TDescription::Facts; }
  // The record after type and index (TModuleRecord). Read replaces the mode values (not
  // the mode objects); Write raises "Value <v> does not fit in <n> bits." for a value
  // wider than its field.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
  // The whole record, type and index included.
  const TModuleRecord& Record() const { return FRecord; }
  // Takes the record's fields after type and index, column, row and colour through
  // SetCol, SetRow and SetModuleColor (the module list reads the record before it makes
  // the module of its type).
  void SetRecordFields(const TModuleRecord& aRecord);

  // A new base-class module for aPatchPart holding a Copy of this one.
  virtual std::unique_ptr<TG2FileModule> CreateCopy(TG2FilePatchPart* aPatchPart) const;
  // Takes over type, index, names, place, colour, uprate, LED flag, unknown field,
  // height and mode values; not connectors, parameters, modes, location, page or selection.
  virtual void Copy(const TG2FileModule& aModule);
  // A parameter object for (the part's patch, Location, ModuleIndex, this module).
  virtual std::unique_ptr<TG2FileParameter> CreateParameter();
  // A connector for (the part's patch, Location, this module).
  virtual std::unique_ptr<TG2FileConnector> CreateConnector();
  // Gives the parameter, mode and connector objects aPatch (not owned) as their patch.
  void RebindPatch(TG2FilePatch* aPatch);

  // The first input (output) with that connector index; raises "Input connector with
  // index <n> not found." ("Output connector ...").
  TG2FileConnector* GetInputConnector(int ConnectorIndex) const;
  TG2FileConnector* GetOutputConnector(int ConnectorIndex) const;
  // The first parameter (mode) object whose ParamIndex is n; nullptr when none is.
  TG2FileParameter* GetParameter(int ParamIndex) const;
  TG2FileParameter* GetMode(int ModeIndex) const;
  // Mode value i; raises "Get ModeInfo, index <i> out of range." beyond ModeCount.
  uint8_t GetModeInfo(int aModeIndex) const;
  // Raises "Set ModeInfo, index <i> out of range." beyond ModeCount.
  void SetModeInfo(int aModeIndex, uint8_t aValue);

  // Cables attached to the inputs, then the outputs.
  int CableCount() const;
  void InvalidateCables();
  // Parameters with a default knob (0 or more).
  int GetAssignableKnobCount() const;
  // ModuleColors at ModuleColor; entry 0 for a colour number beyond 24.
  uint32_t GetColor() const;

  // The selected parameter, or nullptr.
  TG2FileParameter* GetSelectedParam() const;
  // The parameter after (before) the selected one, wrapping; nullptr without parameters.
  TG2FileParameter* GetNextParam() const;
  TG2FileParameter* GetPrevParam() const;
  // Makes aValue the selected parameter when it is one of this module's; else nothing.
  void SetSelectedParam(TG2FileParameter* aValue);
  // Deselects the selected parameter and selects the next (previous) one.
  void SelectNextParam();
  void SelectPrevParam();

  virtual void SetCol(uint8_t aValue) { FRecord.Col = aValue; }
  virtual void SetRow(uint8_t aValue) { FRecord.Row = aValue; }
  virtual void SetModuleColor(uint8_t aValue) { FRecord.ModuleColor = aValue; }
  virtual void SetModuleName(const std::string& aValue) { FModuleName = aValue; }
  // Stores the flag; selecting adds the module to its part's selection and raises the
  // component's OnSelectModule, deselecting takes it out of the selection.
  virtual void SetSelected(bool aValue);
  // The low byte of the position a pending move proposes.
  virtual uint8_t GetNewCol() const { return static_cast<uint8_t>(FNewCol); }
  virtual uint8_t GetNewRow() const { return static_cast<uint8_t>(FNewRow); }

  uint8_t TypeID() const { return FRecord.TypeID; }
  void SetTypeID(uint8_t value) { FRecord.TypeID = value; }
  uint8_t ModuleIndex() const { return FRecord.ModuleIndex; }
  void SetModuleIndex(uint8_t value) { FRecord.ModuleIndex = value; }
  uint8_t Col() const { return FRecord.Col; }
  uint8_t Row() const { return FRecord.Row; }
  uint8_t ModuleColor() const { return FRecord.ModuleColor; }
  uint8_t Uprate() const { return FRecord.Uprate; }
  void SetUprate(uint8_t value) { FRecord.Uprate = value; }
  uint8_t IsLed() const { return FRecord.IsLed; }
  void SetIsLed(uint8_t value) { FRecord.IsLed = value; }
  uint8_t Unknown1() const { return FRecord.Unknown1; }
  int ModeCount() const { return static_cast<int>(FRecord.Modes.size()); }
  int HeightUnits() const { return FHeightUnits; }
  uint8_t NewCol() const { return GetNewCol(); }
  void SetNewCol(int value) { FNewCol = value; }
  uint8_t NewRow() const { return GetNewRow(); }
  void SetNewRow(int value) { FNewRow = value; }
  uint8_t NewUprate() const { return FNewUprate; }
  void SetNewUprate(uint8_t value) { FNewUprate = value; }
  const std::string& Page() const { return FPage; }
  int PageIndex() const { return FPageIndex; }
  bool Selected() const { return FSelected; }
  TG2FilePatchPart* PatchPart() const { return FPatchPart; }
  TLocationType Location() const { return FLocation; }
  void SetLocation(TLocationType value) { FLocation = value; }
  const std::string& ModuleName() const { return FModuleName; }
  const std::string& ModuleFileName() const { return FModuleFileName; }
  int InConnectorCount() const { return static_cast<int>(Objects().In.size()); }
  int OutConnectorCount() const { return static_cast<int>(Objects().Out.size()); }
  int ParameterCount() const { return static_cast<int>(Objects().Params.size()); }
  // The parameter (mode, connector) object at a position; the position must be valid.
  TG2FileParameter* Param(int aPosition) const { return Objects().Params[static_cast<size_t>(aPosition)].get(); }
  TG2FileParameter* Mode(int aPosition) const { return Objects().Modes[static_cast<size_t>(aPosition)].get(); }
  TG2FileConnector* InConnector(int aPosition) const { return Objects().In[static_cast<size_t>(aPosition)].get(); }
  TG2FileConnector* OutConnector(int aPosition) const { return Objects().Out[static_cast<size_t>(aPosition)].get(); }

private:
  void StepSelectedParam(int aStep);
  int StepFrom(int aStep) const;

  TModuleRecord FRecord;
  int FHeightUnits = 0;
  int FNewCol = 0;
  int FNewRow = 0;
  std::string FPage;
  int FPageIndex = 0;
  bool FSelected = false;
  int FSelectedParam = -1;
  TG2FilePatchPart* FPatchPart;  // not owned
  TLocationType FLocation = ltFX;
  std::string FModuleName;
  uint8_t FNewUprate = 0;
  // The connector, parameter and mode objects. A module made from the built-in facts
  // makes them when they are first asked for (FPendingFacts, whose template lives as
  // long as the program): a patch loaded only to be saved or counted makes none. Only
  // Objects reads them, so that they are always there when read.
  struct TObjects {
    std::vector<std::unique_ptr<TG2FileConnector>> In;
    std::vector<std::unique_ptr<TG2FileConnector>> Out;
    std::vector<std::unique_ptr<TG2FileParameter>> Params;
    std::vector<std::unique_ptr<TG2FileParameter>> Modes;
  };
  TObjects& Objects() const {
    if (FPendingFacts) MakeFactsObjects();
    return FObjects;
  }
  // Makes the objects of FPendingFacts, as many parameters as FPendingParamCount says
  // (the template's when negative) and as many modes as the record holds.
  void MakeFactsObjects() const;
  // Makes the objects of aTemplate into FObjects (a list the template lacks stays).
  void MakeObjects(const TModuleTemplate& aTemplate);
  // Gives FObjects aParamCount parameters and ModeCount modes.
  void FitObjects(int aParamCount);
  mutable TObjects FObjects;
  mutable const TModuleTemplate* FPendingFacts = nullptr;
  int FPendingParamCount = -1;
  std::string FModuleFileName;
  TDescription FDescription = TDescription::None;
};

}  // namespace g2
