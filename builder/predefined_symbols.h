#pragma once
// The symbols every generated database carries: the ones the engine knows by
// number (system and shell folders, product and system facts, its own state,
// the installed .NET runtimes) with their default values, and the unnumbered
// helper symbols those values refer to.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/project_model.h"

namespace vel::builder {

struct PredefinedSymbol {
  uint32_t number = 0;
  std::wstring name;
  LocalText value;
  bool hasValue64 = false;  // the record carries a separate value for the 64-bit engine
  LocalText value64;
};

std::vector<PredefinedSymbol> PredefinedSymbols();

}  // namespace vel::builder
