/*
 * Builds the actions that show and close the wizard pages within the standard sequences. Each
 * Append function adds to the end of the SequenceSpec it is given, so the order of the calls is
 * the order of the run. The mode and the WizardSpec decide at build time which actions exist,
 * while conditions are stored as text for the run to evaluate. In a branch AppendProgressOpen
 * comes before AppendDonePages, which closes the progress pages the former opened.
 */
#include "builder/standard_sequence_pages.h"

#include <utility>

#include "builder/standard_pages.h"
#include "builder/wizard_media.h"
#include "containers/object_store.h"

namespace vel::builder {

namespace sequence_steps {

RawValue Text(std::wstring text) {
  RawValue v;
  v.kind = RawValue::Kind::String;
  v.text = std::move(text);
  return v;
}

// Sets only the value and so relies on RawValue's default kind standing for an integer.
RawValue Number(int64_t n) {
  RawValue v;
  v.integer = n;
  return v;
}

ActionSpec Action(uint32_t tag, std::wstring name) {
  ActionSpec a;
  a.tag = tag;
  a.name = name;
  // The last use of name, so it can be moved from; a.name has taken its copy by now.
  a.fields.emplace_back(L"Name", Text(std::move(name)));
  return a;
}

// The plain string becomes the default text with no entry per language, so one text serves them
// all.
ActionSpec SetVariable(std::wstring name, std::wstring variable, std::wstring value) {
  return SetVariable(std::move(name), std::move(variable), LocalText{std::move(value), {}});
}

ActionSpec SetVariable(std::wstring name, std::wstring variable, LocalText value) {
  ActionSpec a = Action(MakeTag("a213"), std::move(name));
  a.fields.emplace_back(L"SymbolName", Text(std::move(variable)));
  RawValue v;
  v.kind = RawValue::Kind::LocalText;
  v.local = std::move(value);
  a.fields.emplace_back(L"Value", std::move(v));
  return a;
}

// English becomes the default text and German the entry for LANGID 1031.
LocalText Both(std::wstring english, std::wstring german) { return {std::move(english), {{1031, std::move(german)}}}; }

}  // namespace sequence_steps

namespace {

using namespace sequence_steps;

constexpr int64_t kSkipWhenQuiet = 0x8;
constexpr int64_t kProgramRunsThroughShell = 0x10000 | 0x100000;  // in the Execute slot, ShellExecuteExW
// Numbers of VlsRunMode. Repair (4) has no constant here and is compared as a plain number.
constexpr int kModeInstall = 1, kModeRemove = 2, kModeResume = 5;

// A page that waits also gets the quiet flag, since nobody would answer it in a quiet run. A page
// that does not wait lacks the flag, so its caller limits it with a condition on VlsQuiet. An
// empty condition leaves the field out.
ActionSpec ShowPage(uint16_t page, bool wait, std::wstring condition = L"") {
  ActionSpec a = Action(MakeTag("a201"), std::wstring(L"Show") + PageName(page));
  if (wait) a.fields.emplace_back(L"ActionFlags", Number(kSkipWhenQuiet));
  if (!condition.empty()) a.fields.emplace_back(L"Condition", Text(std::move(condition)));
  a.fields.emplace_back(L"PageRef", Text(PageReference(page)));
  a.fields.emplace_back(L"WaitFlags", Number(wait ? 1 : 0));
  return a;
}

ActionSpec ClosePage(uint16_t page) {
  ActionSpec a = Action(MakeTag("a202"), std::wstring(L"Close") + PageName(page));
  a.fields.emplace_back(L"PageRef", Text(PageReference(page)));
  a.fields.emplace_back(L"ButtonId", Number(kButtonNext));
  return a;
}

// Install and resume share the last text; only removal and repair have their own.
LocalText ProgressTitle(int mode) {
  if (mode == kModeRemove) return Both(L"Removing <ProductName>", L"<ProductName> wird entfernt");
  if (mode == 4) return Both(L"Repairing <ProductName>", L"<ProductName> wird repariert");
  return Both(L"Installing <ProductName>", L"<ProductName> wird installiert");
}

void AppendDoneTexts(int mode, SequenceSpec& s) {
  if (mode != kModeRemove) return;  // the variables' first values speak of an installation
  s.actions.push_back(SetVariable(L"DoneTitle", L"VelDoneTitle", Both(L"Removal completed", L"Entfernen abgeschlossen")));
  s.actions.push_back(SetVariable(L"DoneText", L"VelDoneText",
                                  Both(L"<ProductName> has been removed from your computer.\r\n\r\nClick Finish to "
                                       L"close Setup.",
                                       L"<ProductName> wurde von Ihrem Computer entfernt.\r\n\r\nKlicken Sie auf "
                                       L"Fertig stellen, um das Setup zu beenden.")));
}

}  // namespace

// Belongs before the transfers to the branches: they test VlsRunMode too, so the mode picked on
// this page selects the branch.
void AppendMaintenancePage(SequenceSpec& s) { s.actions.push_back(ShowPage(kPageMaintenance, true, L"VlsRunMode = 0")); }

void AppendChoicePages(const WizardSpec& wizard, const Project& project, int mode, SequenceSpec& s) {
  // Returns before the wizard's switches are looked at, so the resume page is shown whatever they
  // say.
  if (mode == kModeResume) {
    s.actions.push_back(ShowPage(kPageResume, true));
    return;
  }
  if (mode != kModeInstall) return;
  // A change of an installed product goes to the options at once.
  const std::wstring first = L"NOT VlsInstalled";
  if (wizard.welcome) s.actions.push_back(ShowPage(kPageWelcome, true, first));
  // The switch alone is not enough for the information and licence pages: without texts the action
  // is not built at all.
  if (wizard.information && HasTexts(InformationFiles(project))) s.actions.push_back(ShowPage(kPageInformation, true, first));
  if (wizard.licence && HasTexts(wizard.licenceFile)) s.actions.push_back(ShowPage(kPageLicence, true, first));
  if (wizard.options) s.actions.push_back(ShowPage(kPageOptions, true));
}

// The title is set before either page opens. The two conditions exclude each other, and a quiet
// level above 1 meets neither, so no progress page opens then.
void AppendProgressOpen(int mode, SequenceSpec& s) {
  s.actions.push_back(SetVariable(L"ProgressTitle", L"VelProgressTitle", ProgressTitle(mode)));
  s.actions.push_back(ShowPage(kPageProgress, false, L"VlsQuiet = 0"));
  s.actions.push_back(ShowPage(kPageCompactProgress, false, L"VlsQuiet = 1"));
}

void AppendDonePages(const WizardSpec& wizard, int mode, SequenceSpec& s) {
  // Which of the two pages was opened depends on VlsQuiet during the run, so a close is built for
  // both.
  s.actions.push_back(ClosePage(kPageProgress));
  s.actions.push_back(ClosePage(kPageCompactProgress));
  AppendDoneTexts(mode, s);
  if (mode == kModeRemove) {
    // The restart page's answer changes VlsRebootRequired: whether it was
    // asked is kept apart, so that a No does not bring the Completed page too.
    s.actions.push_back(SetVariable(L"NoteRestartAsked", L"VelRestartAsked", L"<VlsRebootRequired>"));
    // Tests the copy, as the Completed page below does with NOT: a removal shows one of the two
    // pages, not both.
    s.actions.push_back(ShowPage(kPageRestart, true, L"VelRestartAsked"));
  }
  // A removal has its Completed page even when the project switches that page off for the other
  // modes.
  if (wizard.completed || mode == kModeRemove)
    s.actions.push_back(ShowPage(kPageCompleted, true, mode == kModeRemove ? L"NOT VelRestartAsked" : L""));
  // Only mode 1 starts the application; repair, resume and removal end here.
  if (wizard.runApplication.empty() || mode != kModeInstall) return;
  ActionSpec run = Action(MakeTag("a206"), L"RunApplication");
  // The flags combine to 0x110008. The quiet bit matters because UIRunApp is a choice made on the
  // Completed page, which quiet runs skip.
  run.fields.emplace_back(L"ActionFlags", Number(kSkipWhenQuiet | kProgramRunsThroughShell));
  run.fields.emplace_back(L"Condition", Text(L"UIRunApp = 1"));
  run.fields.emplace_back(L"Program", Text(wizard.runApplication));
  s.actions.push_back(std::move(run));
}

void AppendCancelledPage(SequenceSpec& s) { s.actions.push_back(ShowPage(kPageCancelled, true, L"VlsStatus < 0")); }

}  // namespace vel::builder
