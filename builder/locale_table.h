#pragma once
// The locales the builder knows: a locale name ("de-DE") to its language id,
// and a language id to its native names and ANSI code page. Answered from the
// builder's own tables (made by tools/locale_table/) on every system, so that
// the same project gives the same package wherever it is built.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vel::builder {

// The language id of a locale name, compared without regard to A to Z case;
// nothing for an unknown name.
std::optional<uint16_t> LanguageOfLocaleName(std::wstring_view name);

struct LanguageFacts {
  const wchar_t* displayName;   // "Deutsch (Deutschland)"
  const wchar_t* languageName;  // "Deutsch"
  uint16_t ansiCodePage;
};
// Nothing for an id the table does not hold (among them the ids that stand
// for the machine's own default language).
std::optional<LanguageFacts> FactsOfLanguage(uint16_t language);

}  // namespace vel::builder
