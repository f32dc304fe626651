#pragma once
// The language of the run: chosen among the database's language list (the
// "lang" records whose locale is installed) from the remembered choice, the
// requested, user and default languages, optionally confirmed by the user.
#include <windows.h>

#include "containers/object_store.h"
#include "engine/product_host.h"

namespace vel {

// LangFlags bits.
enum LanguageFlagBits : uint32_t {
  kLanguageInstalled = 1u << 0,  // the locale is installed here (recomputed at every load)
  kLanguageDefault = 1u << 1,    // the package's default language
  kLanguageChosen = 1u << 2,     // use without asking (the choice of an earlier run)
};

// The LANGID of a "lang" record (low 16 bits of LangId).
LANGID LanguageIdOf(const Record& language);

// True when the locale of the LANGID is installed on this machine.
bool LanguageLocaleInstalled(LANGID language);

// The language record for the run, or null when the list is empty. Shows the
// language dialog (ProductHost::languageDialog) unless the product forbids it
// (ProductFlags bit 2), a language was requested on the command line, the
// list has one entry or a remembered or exactly requested language exists.
// Without a dialog the preselected choice stands (trace 0x70040).
Record* ChooseLanguage(SetupDatabase& db);

// Takes ChooseLanguage's record: marks it chosen (LangFlags bit 2), hands the
// language, its writing direction and thousands separator to the setup core
// (ProductHost::uiLanguageChosen), sets 532 UILangID and traces 0x72023.
// Returns what was settled; without a language record the UI language stays.
UiLanguageChoice SelectUiLanguage(SetupDatabase& db);

}  // namespace vel
