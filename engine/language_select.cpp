/*
 * Picks the language record for the user interface and publishes the result. ChooseLanguage ranks
 * the records against the requested and the user's language and may let a dialog decide;
 * SelectUiLanguage marks the winner as chosen, derives the text direction and thousands separator,
 * and informs the host and the symbol table. That mark makes a later choice among several records
 * settle on the same one without another dialog.
 */
#include "engine/language_select.h"

#include <iterator>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/product_records.h"
#include "runtime/language.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel {

namespace {

constexpr uint32_t kSymbolUiLangId = 532;

// Primary languages that several distinct languages share (Croatian, Serbian,
// Bosnian): a primary-language match means nothing there.
constexpr LANGID kSharedPrimaryLanguage = 0x1A;

// The low ten bits hold the primary language: 0x0409 and 0x0809 both give 0x09.
LANGID Primary(LANGID language) { return static_cast<LANGID>(language & 0x3FF); }

struct Candidates {
  Record* fallback = nullptr;        // the first record, or the last default one
  Record* requestedPrimary = nullptr;  // the last record sharing the requested primary language
  Record* user = nullptr;            // the user's language exactly, else the first sharing its primary
  bool userExact = false;
};

}  // namespace

LANGID LanguageIdOf(const Record& language) { return static_cast<LANGID>(Get(language, rec::lang::LangId)); }

bool LanguageLocaleInstalled(LANGID language) {
  return language != 0 && IsValidLocale(MAKELCID(language, SORT_DEFAULT), LCID_INSTALLED);
}

Record* ChooseLanguage(SetupDatabase& db) {
  if (db.languages.Empty()) return nullptr;
  // A single language is taken as it is, whatever was requested and without a dialog.
  if (db.languages.Count() == 1) return db.languages.Get(0);
  const ProductHost& host = CurrentProductHost();
  const LANGID requested = host.requestedLanguage;
  const bool wasRequested = requested != kNoRequestedLanguage;
  const LANGID user = host.userLanguage;
  Candidates c;
  for (Record* language : db.languages) {
    const uint32_t flags = Get(*language, rec::lang::LangFlags);
    const LANGID id = LanguageIdOf(*language);
    // A chosen record or an exact match with the request ends the search at once; if both exist,
    // the earlier one in the list wins.
    if (flags & kLanguageChosen) return language;
    if (wasRequested && id == requested) return language;
    // Set by the first record at the latest, so the choice after the loop is never null.
    if (!c.fallback || (flags & kLanguageDefault)) c.fallback = language;
    // Later matches overwrite earlier ones: with 0x0409 requested and only 0x0809 and 0x0C09
    // listed, 0x0C09 is kept.
    if (wasRequested && Primary(id) == Primary(requested) && Primary(requested) != kSharedPrimaryLanguage) {
      c.requestedPrimary = language;
    }
    // Here the first primary match is kept, and only an exact match may replace it. With user
    // language 0x0409 and the list 0x0809, 0x0C09, 0x0409, the candidate is first 0x0809 and
    // finally 0x0409.
    if (!c.userExact) {
      if (id == user) {
        c.user = language;
        c.userExact = true;
      } else if (!c.user && Primary(id) == Primary(user) && Primary(user) != kSharedPrimaryLanguage) {
        c.user = language;
      }
    }
  }
  Record* choice = c.requestedPrimary ? c.requestedPrimary : c.user ? c.user : c.fallback;
  // A request rules out the dialog even when no record matched it; the user's language or the
  // fallback is then taken silently.
  if ((ProductFlags(db) & kProductNoLanguageDialog) || wasRequested) return choice;
  if (!host.languageDialog) {
    TraceFormat(kTraceLanguageWithoutDialog, static_cast<unsigned>(LanguageIdOf(*choice)));
    return choice;
  }
  Record* picked = host.languageDialog(db, choice);
  // A null answer from the dialog keeps the preselected record.
  return picked ? picked : choice;
}

UiLanguageChoice SelectUiLanguage(SetupDatabase& db) {
  const ProductHost& host = CurrentProductHost();
  UiLanguageChoice choice;
  // Stays the result when there are no language records; the host hook and the symbol are then
  // left alone.
  choice.language = HostUiLanguage();
  if (Record* language = ChooseLanguage(db)) {
    // The other flag bits are kept, among them the default mark that the fallback depends on.
    Set(*language, rec::lang::LangFlags, Get(*language, rec::lang::LangFlags) | kLanguageChosen);
    choice.language = LanguageIdOf(*language);
    choice.rightToLeft = IsRightToLeftLanguage(choice.language);
    // The call returns 0 on failure; the separator is then an empty string.
    if (!GetLocaleInfoW(MAKELCID(choice.language, SORT_DEFAULT), LOCALE_STHOUSAND, choice.thousandsSeparator,
                        static_cast<int>(std::size(choice.thousandsSeparator)))) {
      choice.thousandsSeparator[0] = L'\0';
    }
    // Called only after every field of the choice has been filled in.
    if (host.uiLanguageChosen) host.uiLanguageChosen(choice);
    SetSymbolUnsigned(db, kSymbolUiLangId, choice.language);
  }
  TraceFormat(kTraceUiLanguage, static_cast<unsigned>(host.systemLanguage), static_cast<unsigned>(host.userLanguage),
              static_cast<unsigned>(choice.language), choice.rightToLeft ? 1 : 0);
  return choice;
}

}  // namespace vel
