/*
 * Answers both lookups by binary search over constant tables, whose rows come from include files.
 */
#include "builder/locale_table.h"

#include <algorithm>
#include <iterator>

#include "runtime/string_compare.h"

namespace vel::builder {
namespace {

struct NameEntry {
  const wchar_t* name;
  uint16_t language;
};
// Sorted by the names in lower case.
constexpr NameEntry kNames[] = {
#include "builder/locale_names.inc"
};

struct LanguageEntry {
  uint16_t language;
  const wchar_t* displayName;
  const wchar_t* languageName;
  uint16_t ansiCodePage;
};
// Sorted by id.
constexpr LanguageEntry kLanguages[] = {
#include "builder/locale_languages.inc"
};

}  // namespace

std::optional<uint16_t> LanguageOfLocaleName(std::wstring_view name) {
  // The comparison must agree with the order of kNames: with a row out of place, names the table
  // holds could be missed.
  const auto at = std::lower_bound(std::begin(kNames), std::end(kNames), name,
                                   [](const NameEntry& e, std::wstring_view n) { return CompareIgnoreCase(e.name, n) < 0; });
  // An unknown name lands on the next larger entry or on the end, so both checks are needed.
  if (at == std::end(kNames) || !EqualIgnoreCase(at->name, name)) return std::nullopt;
  return at->language;
}

std::optional<LanguageFacts> FactsOfLanguage(uint16_t language) {
  const auto at = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), language,
                                   [](const LanguageEntry& e, uint16_t id) { return e.language < id; });
  if (at == std::end(kLanguages) || at->language != language) return std::nullopt;
  // The pointers refer to the constant table and stay valid for the whole run.
  return LanguageFacts{at->displayName, at->languageName, at->ansiCodePage};
}

}  // namespace vel::builder
