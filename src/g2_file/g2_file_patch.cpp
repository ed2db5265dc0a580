/*
 * Builds a patch from four owned parts and makes its modules, cables and settings parameters. The
 * constructor creates the parts once, and Init later resets those same objects. Patch parts
 * forward their create calls here with their own location; each factory hands ownership of the new
 * object to its caller and puts it in no list.
 */
#include "g2_file_patch.h"

#include "g2_exception.h"
#include "g2_file.h"
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_parameter.h"
#include "g2_file_patch_part.h"
#include "xml_module_def.h"

namespace g2 {

namespace {
constexpr uint8_t kPatchVersion = 23;
}  // namespace

TG2FilePatch::TG2FilePatch()
    : FPatchSettings(std::make_unique<TPatchSettings>()), FMorphParameters(std::make_unique<TMorphParameters>(this)) {
  // The parts come before Init, which dereferences them. Init runs again in AfterConstruction, so
  // it has to be repeatable.
  for (std::unique_ptr<TG2FilePatchPart>& part : FPatchPart) part = std::make_unique<TG2FilePatchPart>(this);
  TG2FilePatch::Init();
}

TG2FilePatch::~TG2FilePatch() = default;

void TG2FilePatch::Init() {
  FVersion = kPatchVersion;
  FPatchType = PATCH_DATA;
  for (int location = ltFX; location <= ltVA; ++location) {
    FPatchPart[static_cast<size_t>(location)]->Init();
    // Comes after the part's Init, which puts the location of its lists back to 0.
    FPatchPart[static_cast<size_t>(location)]->SetLocation(static_cast<TLocationType>(location));
  }
  FPatchSettings->Init();
  FPatchSettings->SetLocation(LOCATION_PATCH_SETTINGS);
  FMorphParameters->Init();
}

void TG2FilePatch::AddVariation() {
  FPatchPart[ltFX]->ParameterList().AddNewVariation();
  FPatchPart[ltVA]->ParameterList().AddNewVariation();
  FPatchSettings->AddNewVariation();
  FMorphParameters->AddNewVariation();
}

std::unique_ptr<TG2FileModule> TG2FilePatch::CreateModule(TLocationType aLocation, uint8_t aModuleIndex,
                                                          uint8_t aModuleType) {
  auto module = std::make_unique<TG2FileModule>(GetPatchPart(aLocation));
  module->SetModuleIndex(aModuleIndex);
  module->SetTypeID(aModuleType);
  // Without G2 or either definition list the module keeps just its index, type and location. With
  // both, an unknown type throws and the unfinished module is freed.
  if (FG2 && FG2->ModuleDefList() && FG2->ParamDefList()) {
    const std::optional<TXMLModuleDefType> def = FG2->ModuleDefList()->FindModuleDef(aModuleType);
    if (!def) throw EG2Error("Unknown module type " + std::to_string(aModuleType));
    module->InitModule(aLocation, *def, *FG2->ParamDefList());
  }
  module->SetLocation(aLocation);
  // The handler gets a non-owning pointer to a module that is not in a list yet.
  if (FG2 && FG2->OnCreateModule) FG2->OnCreateModule(this, FG2->GetID(), module.get());
  return module;
}

std::unique_ptr<TG2FileCable> TG2FilePatch::CreateCable(TLocationType /*aLocation*/, uint8_t aColor,
                                                        uint8_t aFromModule, uint8_t aFromConnector,
                                                        uint8_t aLinkType, uint8_t aToModule, uint8_t aToConnector) {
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

TG2FilePatchPart* TG2FilePatch::GetPatchPart(int aIndex) const {
  // Checked while still signed: -1 cast to size_t would become a huge index.
  if (aIndex < 0 || aIndex >= static_cast<int>(FPatchPart.size())) throw EG2Error("Patch part index out of range.");
  return FPatchPart[static_cast<size_t>(aIndex)].get();
}

}  // namespace g2
