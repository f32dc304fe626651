#pragma once
// The symbols every generated database carries, as the engine's table of
// predefined symbols (variables/predefined_symbols.h) gives them: the ones the
// engine knows by number with their default values, and the helper symbols
// those values refer to.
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
