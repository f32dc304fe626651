/*
 * Turns the engine's rows into PredefinedSymbol records in table order, each joined with its texts
 * per language.
 */
#include "builder/predefined_symbols.h"

#include "containers/predefined_symbol_table.h"

namespace vel::builder {

std::vector<PredefinedSymbol> PredefinedSymbols() {
  std::vector<PredefinedSymbol> out;
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    PredefinedSymbol s;
    s.number = row.number;
    s.name = row.name;
    s.value.defaultText = row.value;
    if (row.value64) {
      s.hasValue64 = true;
      s.value64.defaultText = row.value64;
    }
    // Texts are matched by name; a symbol without any keeps just its default text.
    for (const PredefinedSymbolText& text : PredefinedSymbolTexts())
      if (s.name == text.name) s.value.byLanguage.emplace_back(text.language, text.text);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vel::builder
