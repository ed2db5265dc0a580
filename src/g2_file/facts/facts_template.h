#pragma once

// Module templates made from the built-in facts.

#include <string>

#include "module_facts_table.h"
#include "module_template.h"

namespace g2 {

// The facts of module type aType, or nullptr when they do not describe it.
const TModuleFact* FindModuleFact(int aType);

// The default name of a type: its short name, or "Type <n>" without one.
std::string FactShortName(const TModuleFact& aFact);
// The name of item aIndex (from 0) of a list: aWhat + " " + (aIndex + 1), e.g. "In 1".
std::string FactItemName(const char* aWhat, int aIndex);
// The connector type text ("red", "blue", "yellow", "blue_red", "yellow_orange").
const char* FactKindText(TFactKind aKind);

// What a new module of the type takes from the facts (FromFacts set). Made anew on
// every call; ModuleFactsTemplate keeps one per type.
TModuleTemplate MakeModuleFactsTemplate(const TModuleFact& aFact);
// The template of type aType, made at its first use and kept for the program's life;
// nullptr when the facts do not describe the type. Any thread may call it.
const TModuleTemplate* ModuleFactsTemplate(int aType);

// A parameter (aMode false) or mode that no definition describes, as the facts' own:
// named "Param <n>" ("Mode <n>"), its range the whole field (0-127, 0-63), default 0.
TModuleTemplate::TParam UndescribedParam(const std::string& aModuleName, int aIndex, bool aMode);

}  // namespace g2
