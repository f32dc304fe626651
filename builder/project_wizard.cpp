/*
 * Reads the optional [wizard] table into the project's WizardSpec. ReadPages sets the page flags,
 * ReadPaths takes the licence and information files with their positions for later messages, and
 * ReadWizard reads the rest. The check of the licence page comes after both, since it compares
 * their results.
 */
#include "builder/project_wizard.h"

#include <toml++/toml.h>

namespace vel::builder {
namespace {

using namespace project_read;

// Ties a page's name in the project to its flag in WizardSpec, so that one table serves the
// lookup, the reset and the list in the error message.
struct PageName {
  const wchar_t* name;
  bool WizardSpec::*shown;
};
constexpr PageName kPages[] = {{L"welcome", &WizardSpec::welcome},
                               {L"information", &WizardSpec::information},
                               {L"licence", &WizardSpec::licence},
                               {L"options", &WizardSpec::options},
                               {L"completed", &WizardSpec::completed}};

void ReadPages(TableReader& t, WizardSpec& w) {
  const toml::array* pages = t.OptArray("pages");
  if (!pages) return;
  // The list replaces the defaults: everything is switched off, then the named pages on again. An
  // empty list therefore leaves all five off, while a missing key keeps the defaults.
  for (const PageName& page : kPages) w.*page.shown = false;
  for (const toml::node& e : *pages) {
    if (!e.is_string()) Fail(PosOf(e.source()), L"elements of 'wizard.pages' must be strings, not " + std::wstring(TypeName(e)));
    const std::wstring name = W(e.as_string()->get());
    const PageName* found = nullptr;
    for (const PageName& page : kPages)
      if (name == page.name) found = &page;
    if (!found) {
      std::wstring list;
      for (const PageName& page : kPages) list += (list.empty() ? L"" : L", ") + std::wstring(page.name);
      Fail(PosOf(e.source()), L"'wizard.pages' names '" + name + L"'; the pages a project chooses are " + list);
    }
    // Reached only with a match; this relies on Fail not returning, since found would be null
    // otherwise.
    w.*found->shown = true;
  }
}

// A path per language: each must name a file below the project.
LocalText ReadPaths(TableReader& t, std::string_view key, SourcePos& pos) {
  const toml::node* n = t.Find(key);
  if (!n) return {};
  pos = PosOf(n->source());
  LocalText paths = ReadLocalText(t, key, *n);
  // With translations but no default text, the first translation is checked in its place.
  // Otherwise a project giving only a German path would be refused for its empty default.
  CheckNotEmpty(t, key, paths.defaultText.empty() && !paths.byLanguage.empty() ? paths.byLanguage.front().second
                                                                                 : paths.defaultText);
  return paths;
}

}  // namespace

void ReadWizard(TableReader& root, Project& project) {
  const toml::table* table = root.OptTable("wizard");
  if (!table) return;
  TableReader t(*table, L"wizard");
  t.Expect({"pages", "licence", "information", "welcome_title", "welcome_text", "web_site", "email", "run_application"});
  WizardSpec& w = project.wizard;
  // The table's presence alone turns the wizard on, even when it is empty.
  w.enabled = true;
  w.pos = t.pos();
  ReadPages(t, w);
  w.licenceFile = ReadPaths(t, "licence", w.licencePos);
  w.informationFile = ReadPaths(t, "information", w.informationPos);
  if (auto text = OptLocalText(t, "welcome_title")) w.welcomeTitle = *text;
  if (auto text = OptLocalText(t, "welcome_text")) w.welcomeText = *text;
  w.webSite = t.OptString("web_site").value_or(L"");
  w.email = t.OptString("email").value_or(L"");
  w.runApplication = t.OptString("run_application").value_or(L"");
  // An error only if the project wrote 'pages' itself. Without that key the flag is just the
  // default, and a product without a licence is fine.
  if (w.licence && w.licenceFile.defaultText.empty() && w.licenceFile.byLanguage.empty() && t.Find("pages"))
    Fail(w.pos, L"'wizard.pages' names the licence page, but [wizard] gives no licence");
  t.Finish();
}

}  // namespace vel::builder
