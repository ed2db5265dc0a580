/*
 * Holds a module of a patch: the record stored in the chunk, its names, and the connector and
 * parameter objects built for it. InitModule fills these from a template, Read replaces stored
 * fields from a chunk, and Copy takes over another module's data. Objects of a facts template are
 * not built at once: FPendingFacts remembers the template and MakeFactsObjects builds them later,
 * with FitObjects adjusting their number to the counts of a patch. The lookups go through
 * Objects(), while RebindPatch uses FObjects directly to leave pending objects pending.
 */
#include "g2_file_module.h"

#include <algorithm>
#include <type_traits>

#include "chunk_fields.h"
#include "event_scope.h"
#include "facts_template.h"
#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_connector.h"
#include "g2_file_parameter.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "index_check.h"
#include "module_template.h"

namespace g2 {

namespace {

// The fixed fields take 8 + 8 + 7 + 7 + 8 + 1 + 1 + 6 = 46 bits, followed by a 4-bit count of
// modes and the modes. The order of the entries is the chunk's order, with Col before Row.
constexpr TCountedRecordLayout<TModuleRecord, 8, TModuleRecord::kMaxModes> kModuleRecordLayout{
    {{{&TModuleRecord::TypeID, 8},
      {&TModuleRecord::ModuleIndex, 8},
      {&TModuleRecord::Col, 7},
      {&TModuleRecord::Row, 7},
      {&TModuleRecord::ModuleColor, 8},
      {&TModuleRecord::Uprate, 1},
      {&TModuleRecord::IsLed, 1},
      {&TModuleRecord::Unknown1, 6}}},
    4,
    TModuleRecord::kModeBits,
    &TModuleRecord::Modes};

// Calls aStep with the starting field, the usual ones as std::integral_constant so
// that the layout's inlined code for them is straight-line.
template <class TStep>
[[gnu::always_inline]] inline void FromField(size_t aFirst, TStep aStep) {
  if (aFirst == 0)
    aStep(std::integral_constant<size_t, 0>{});
  else if (aFirst == TModuleRecord::kAfterHead)
    aStep(std::integral_constant<size_t, TModuleRecord::kAfterHead>{});
  else
    aStep(aFirst);
}

}  // namespace

void TModuleRecord::Read(TPatchChunk& aChunk, size_t aFirst) {
  FromField(aFirst, [&](auto aFrom) { kModuleRecordLayout.Read(aChunk, *this, aFrom); });
  // Logged once the whole record is in, and with Row ahead of Col, unlike the chunk.
  if (aChunk.Logging())
    aChunk.Log(TPatchChunk::LogColumns(
        {TypeID, ModuleIndex, Row, Col, ModuleColor, Uprate, IsLed, Unknown1, static_cast<int>(Modes.size())}));
}

void TModuleRecord::Write(TPatchChunk& aChunk, size_t aFirst) const {
  FromField(aFirst, [&](auto aFrom) { kModuleRecordLayout.Write(aChunk, *this, aFrom); });
}

// The 46 fixed bits and the 4-bit count make 50 for a record without modes.
int TModuleRecord::MinBits() { return kModuleRecordLayout.MinBits(); }

void TModuleRecord::CheckFits() const { kModuleRecordLayout.CheckFits(*this); }

namespace {

// Makes one connector per entry of aDefs (when present) through aModule's factory.
void MakeConnectors(TG2FileModule& aModule, const std::optional<std::vector<TModuleTemplate::TConnector>>& aDefs,
                    TConnectorKind aKind, std::vector<std::unique_ptr<TG2FileConnector>>& aConnectors) {
  // An absent list leaves the present connectors alone; a list that is there but empty replaces
  // them with none.
  if (!aDefs) return;
  // Built aside, so that an exception on the way leaves aConnectors as it was.
  std::vector<std::unique_ptr<TG2FileConnector>> connectors;
  connectors.reserve(aDefs->size());
  for (const TModuleTemplate::TConnector& def : *aDefs) {
    connectors.push_back(aModule.CreateConnector());
    // The new connector is already in the list, hence the size less one: the first gets index 0.
    connectors.back()->InitConnector(static_cast<uint8_t>(connectors.size() - 1), aKind, def.Name, def.Type,
                                     def.BandWidth);
  }
  aConnectors = std::move(connectors);
}

// A parameter object of kind aType at position aIndex, made by aModule's factory.
std::unique_ptr<TG2FileParameter> MakeParam(TG2FileModule& aModule, const TModuleTemplate::TParam& aDef, size_t aIndex,
                                            TParamType aType, const std::string& aModuleName) {
  std::unique_ptr<TG2FileParameter> param = aModule.CreateParameter();
  // Texts that come with the template are used as they are; otherwise they are made from the names
  // and labels.
  param->InitParam(static_cast<uint8_t>(aIndex), aType,
                   aDef.Texts ? aDef.Texts : TParamTexts::Make(aModuleName, aDef.Name, aDef.DefaultLabel, aDef.ButtonText),
                   aDef.LowValue, aDef.HighValue, aDef.DefaultValue, aDef.DefaultKnob, aDef.ButtonParamIndex);
  return param;
}

// Makes one parameter object of kind aType per entry of aDefs (when present) through
// aModule's factory.
void MakeParams(TG2FileModule& aModule, const std::optional<std::vector<TModuleTemplate::TParam>>& aDefs,
                TParamType aType, const std::string& aModuleName,
                std::vector<std::unique_ptr<TG2FileParameter>>& aParams) {
  if (!aDefs) return;
  std::vector<std::unique_ptr<TG2FileParameter>> params;
  params.reserve(aDefs->size());
  // params.size() is taken before the push, so it is the index of the parameter being made.
  for (const TModuleTemplate::TParam& def : *aDefs) params.push_back(MakeParam(aModule, def, params.size(), aType, aModuleName));
  aParams = std::move(params);
}

// Cuts aParams to aCount, or adds undescribed ones up to it.
void FitParams(TG2FileModule& aModule, size_t aCount, TParamType aType, const std::string& aModuleName,
               std::vector<std::unique_ptr<TG2FileParameter>>& aParams) {
  // With 3 parameters, an aCount of 5 adds indexes 3 and 4, and an aCount of 2 frees the last one.
  if (aParams.size() > aCount) aParams.resize(aCount);
  while (aParams.size() < aCount) {
    const size_t index = aParams.size();
    aParams.push_back(MakeParam(aModule, UndescribedParam(aModuleName, static_cast<int>(index), aType == ptMode), index,
                                aType, aModuleName));
  }
}

}  // namespace

TG2FileModule::TG2FileModule(TG2FilePatchPart* aPatchPart) : FPatchPart(aPatchPart) {}

TG2FileModule::~TG2FileModule() {
  // The part is told while the module still exists, so that it can let go of it.
  if (FPatchPart) FPatchPart->ForgetModule(this);
}

void TG2FileModule::Init() {
  FRecord.TypeID = FRecord.ModuleIndex = FRecord.Row = FRecord.Col = FRecord.ModuleColor = FRecord.Unknown1 = 0;
  FRecord.Modes.clear();
  FModuleName.clear();
  FModuleFileName.clear();
}

void TG2FileModule::InitModule(TLocationType aLocation, const TXMLModuleDefType& aModuleDef,
                               const TXMLParamDefListType& aParamDefList) {
  InitModule(aLocation, TModuleTemplate::FromDefinition(aModuleDef, aParamDefList));
}

// Puts the module in the state the template describes. The location is set ahead of the objects
// because the factories hand it to what they create. The module's index, patch part and place in
// the grid are not touched.
void TG2FileModule::InitModule(TLocationType aLocation, const TModuleTemplate& aTemplate) {
  FLocation = aLocation;
  FRecord.TypeID = aTemplate.TypeID;
  FRecord.Uprate = aTemplate.Uprate;
  FRecord.IsLed = aTemplate.IsLed;
  FHeightUnits = aTemplate.HeightUnits;
  SetModuleName(aTemplate.ShortName);
  FModuleFileName = aTemplate.ShortName;
  FRecord.Modes.clear();
  FPage = aTemplate.Page;
  FPageIndex = aTemplate.PageIndex;
  FDescription = aTemplate.FromFacts ? TDescription::Facts : TDescription::Definition;
  // Objects of facts made before are replaced as the template says.
  Objects();
  // The templates of the facts are never freed: their objects can wait until asked for.
  if (aTemplate.FromFacts) {
    // Just the address is kept; objects made earlier stay until MakeFactsObjects replaces them.
    FPendingFacts = &aTemplate;
    // -1 means that no parameter count was given yet, so the template's own number stands.
    FPendingParamCount = -1;
  } else {
    // A template from elsewhere need not outlive this call, so its objects are made now.
    MakeObjects(aTemplate);
  }
  // TModuleTemplate refuses more modes than the record holds.
  if (aTemplate.Modes)
    for (size_t i = 0; i < aTemplate.Modes->size() && i < TModuleRecord::kMaxModes; ++i)
      FRecord.Modes.push_back((*aTemplate.Modes)[i].DefaultValue);
}

void TG2FileModule::MakeObjects(const TModuleTemplate& aTemplate) {
  MakeConnectors(*this, aTemplate.Inputs, ckInput, FObjects.In);
  MakeConnectors(*this, aTemplate.Outputs, ckOutput, FObjects.Out);
  MakeParams(*this, aTemplate.Params, ptParam, aTemplate.ShortName, FObjects.Params);
  MakeParams(*this, aTemplate.Modes, ptMode, aTemplate.ShortName, FObjects.Modes);
}

void TG2FileModule::MakeFactsObjects() const {
  // The module is never made const, and its objects are part of what it holds.
  auto& self = const_cast<TG2FileModule&>(*this);
  const TModuleTemplate& facts = *FPendingFacts;
  // Cleared before the objects are made, so that a call to Objects() from within a factory does
  // not find the same work still pending.
  FPendingFacts = nullptr;
  self.MakeObjects(facts);
  // A count that arrived while the objects were pending is applied now.
  if (FPendingParamCount >= 0) self.FitObjects(FPendingParamCount);
}

void TG2FileModule::FitObjects(int aParamCount) {
  // A parameter set holds at most 127 values (7-bit count); a record at most 15 modes.
  FitParams(*this, static_cast<size_t>(std::max(aParamCount, 0)), ptParam, FModuleFileName, FObjects.Params);
  // The number of mode objects follows the modes in the record, whatever the template listed.
  FitParams(*this, FRecord.Modes.size(), ptMode, FModuleFileName, FObjects.Modes);
  // The selected parameter may have been cut off; -1 stands for no selection.
  if (FSelectedParam >= static_cast<int>(FObjects.Params.size())) FSelectedParam = -1;
}

// Adapts a module described by facts to a given parameter count: at once when its objects exist,
// otherwise by noting the count for MakeFactsObjects. Other modules keep their objects unchanged.
void TG2FileModule::FitFactsCounts(int aParamCount) {
  if (!DescribedByFacts()) return;
  if (FPendingFacts)
    FPendingParamCount = aParamCount;
  else
    FitObjects(aParamCount);
}

void TG2FileModule::Read(TPatchChunk& aChunk) {
  // Read into a copy, so that a chunk that ends early leaves the module unchanged. Fields before
  // kAfterHead are not read and keep the values of the copy.
  TModuleRecord record = FRecord;
  record.Read(aChunk, TModuleRecord::kAfterHead);
  SetRecordFields(record);
}

void TG2FileModule::Write(TPatchChunk& aChunk) const { FRecord.Write(aChunk, TModuleRecord::kAfterHead); }

// TypeID and ModuleIndex are not taken over from aRecord, so the module keeps its identity.
void TG2FileModule::SetRecordFields(const TModuleRecord& aRecord) {
  // Place and colour through their setters, which a derived module may extend.
  SetCol(aRecord.Col);
  SetRow(aRecord.Row);
  SetModuleColor(aRecord.ModuleColor);
  SetUprate(aRecord.Uprate);
  FRecord.IsLed = aRecord.IsLed;
  FRecord.Unknown1 = aRecord.Unknown1;
  FRecord.Modes = aRecord.Modes;
}

std::unique_ptr<TG2FileModule> TG2FileModule::CreateCopy(TG2FilePatchPart* aPatchPart) const {
  auto module = std::make_unique<TG2FileModule>(aPatchPart);
  module->Copy(*this);
  return module;
}

// Copies the record, the names and the height. Connector and parameter objects are not copied, and
// neither are the location and the selection.
void TG2FileModule::Copy(const TG2FileModule& aModule) {
  FRecord = aModule.FRecord;
  FModuleName = aModule.FModuleName;
  FModuleFileName = aModule.FModuleFileName;
  FHeightUnits = aModule.FHeightUnits;
}

// Works on FObjects and not through Objects(), so pending objects are not built here; when they
// are, the factories below take the patch from the patch part.
void TG2FileModule::RebindPatch(TG2FilePatch* aPatch) {
  for (const auto& list : {&FObjects.Params, &FObjects.Modes})
    for (const std::unique_ptr<TG2FileParameter>& param : *list) param->SetPatch(aPatch);
  for (const auto& list : {&FObjects.In, &FObjects.Out})
    for (const std::unique_ptr<TG2FileConnector>& connector : *list) connector->SetPatch(aPatch);
}

// Gives the parameter the location and module index held at this moment, and a null patch when the
// module has no part.
std::unique_ptr<TG2FileParameter> TG2FileModule::CreateParameter() {
  return std::make_unique<TG2FileParameter>(FPatchPart ? FPatchPart->Patch() : nullptr, FLocation, FRecord.ModuleIndex, this);
}

std::unique_ptr<TG2FileConnector> TG2FileModule::CreateConnector() {
  return std::make_unique<TG2FileConnector>(FPatchPart ? FPatchPart->Patch() : nullptr, FLocation, this);
}

namespace {

TG2FileConnector* FindConnector(const std::vector<std::unique_ptr<TG2FileConnector>>& connectors, int index,
                                const char* kind) {
  // Searches by the connector's own index and not by position. A missing connector raises, whereas
  // FindParam returns nullptr.
  for (const std::unique_ptr<TG2FileConnector>& connector : connectors)
    if (connector->ConnectorIndex() == index) return connector.get();
  throw EG2Error(std::string(kind) + " connector with index " + std::to_string(index) + " not found.");
}

TG2FileParameter* FindParam(const std::vector<std::unique_ptr<TG2FileParameter>>& params, int index) {
  for (const std::unique_ptr<TG2FileParameter>& param : params)
    if (param->ParamIndex() == index) return param.get();
  return nullptr;
}

}  // namespace

TG2FileConnector* TG2FileModule::GetInputConnector(int ConnectorIndex) const {
  return FindConnector(Objects().In, ConnectorIndex, "Input");
}

TG2FileConnector* TG2FileModule::GetOutputConnector(int ConnectorIndex) const {
  return FindConnector(Objects().Out, ConnectorIndex, "Output");
}

TG2FileParameter* TG2FileModule::GetParameter(int ParamIndex) const { return FindParam(Objects().Params, ParamIndex); }

TG2FileParameter* TG2FileModule::GetMode(int ModeIndex) const { return FindParam(Objects().Modes, ModeIndex); }

// The value comes from the record, not from a mode object, so it needs no objects to be built.
uint8_t TG2FileModule::GetModeInfo(int aModeIndex) const { return CheckedItem(FRecord.Modes, aModeIndex, "Get ModeInfo,"); }

void TG2FileModule::SetModeInfo(int aModeIndex, uint8_t aValue) {
  CheckedItem(FRecord.Modes, aModeIndex, "Set ModeInfo,") = aValue;
}

// A cable listed by two connectors of this module is counted twice.
int TG2FileModule::CableCount() const {
  int count = 0;
  for (int i = 0; i < InConnectorCount(); ++i) count += GetInputConnector(i)->CableCount();
  for (int i = 0; i < OutConnectorCount(); ++i) count += GetOutputConnector(i)->CableCount();
  return count;
}

void TG2FileModule::InvalidateCables() {
  for (const std::unique_ptr<TG2FileConnector>& connector : Objects().In) connector->InvalidateCables();
  for (const std::unique_ptr<TG2FileConnector>& connector : Objects().Out) connector->InvalidateCables();
}

int TG2FileModule::GetAssignableKnobCount() const {
  int count = 0;
  for (const std::unique_ptr<TG2FileParameter>& param : Objects().Params)
    if (param->DefaultKnob() >= 0) ++count;
  return count;
}

uint32_t TG2FileModule::GetColor() const {
  // A colour number beyond the table falls back to the first entry.
  return FRecord.ModuleColor < ModuleColors.size() ? ModuleColors[FRecord.ModuleColor] : ModuleColors[0];
}

TG2FileParameter* TG2FileModule::GetSelectedParam() const {
  if (FSelectedParam < 0 || FSelectedParam >= ParameterCount()) return nullptr;
  return Objects().Params[static_cast<size_t>(FSelectedParam)].get();
}

// Wraps in both directions. C++ remainders keep the sign, so with 5 parameters, selection 0 and
// step -1 the first % gives -1, and adding 5 makes it 4. The count must not be zero, which the
// callers test first.
int TG2FileModule::StepFrom(int aStep) const {
  const int count = ParameterCount();
  return ((FSelectedParam + aStep) % count + count) % count;
}

TG2FileParameter* TG2FileModule::GetNextParam() const {
  return ParameterCount() == 0 ? nullptr : Param(StepFrom(1));
}

TG2FileParameter* TG2FileModule::GetPrevParam() const {
  return ParameterCount() == 0 ? nullptr : Param(StepFrom(-1));
}

// Records the position of aValue; a parameter that is not in this module leaves the selection
// alone. The selected state of the parameters themselves is not changed here.
void TG2FileModule::SetSelectedParam(TG2FileParameter* aValue) {
  for (int i = 0; i < ParameterCount(); ++i)
    if (Param(i) == aValue) FSelectedParam = i;
}

void TG2FileModule::StepSelectedParam(int aStep) {
  // The old one is deselected first, so that with a single parameter the same object still ends up
  // selected.
  if (TG2FileParameter* selected = GetSelectedParam()) selected->SetSelected(false);
  if (ParameterCount() == 0) {
    FSelectedParam = -1;
    return;
  }
  // Looked up while FSelectedParam holds the old position, because StepFrom counts from there.
  TG2FileParameter* next = Param(StepFrom(aStep));
  FSelectedParam = StepFrom(aStep);
  next->SetSelected(true);
}

void TG2FileModule::SelectNextParam() { StepSelectedParam(1); }
void TG2FileModule::SelectPrevParam() { StepSelectedParam(-1); }

// Sets the flag, then tells the patch part, if there is one. Selecting also runs OnSelectModule
// when the patch has a G2 with a handler; deselecting returns before that.
void TG2FileModule::SetSelected(bool aValue) {
  FSelected = aValue;
  if (!FPatchPart) return;
  if (!aValue) {
    FPatchPart->DeselectModule(this);
    return;
  }
  // The part is updated ahead of the event, so a handler finds the selection already made.
  FPatchPart->SelectModule(this);
  TG2FilePatch* patch = FPatchPart->Patch();
  TG2File* g2 = patch ? patch->G2() : nullptr;
  if (g2 && g2->OnSelectModule)
    TEventScope::Run(g2, [event = &g2->OnSelectModule, g2, id = g2->GetID(), this] {
      // The lambda holds the handler's address and not a copy, so the handler is tested again when
      // the lambda runs.
      if (*event) (*event)(g2, id, this);
    });
}

}  // namespace g2
