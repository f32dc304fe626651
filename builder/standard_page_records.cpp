// The page records of the standard pages: one "dlg " record per page with
// its control records and its event sequences.
#include <utility>

#include "builder/record_ids.h"
#include "builder/standard_page_layout.h"
#include "builder/standard_sequence_pages.h"
#include "builder/standard_pages.h"
#include "containers/record_types.h"

namespace vel::builder {
namespace {

// Turns each standard page into a "dlg " record, a record for each tagged control and a sequence
// for each event, and supplies the starting values of the variables the pages use. Records refer
// to one another by text of the form tag:name, and the names are built from PageName, so renaming
// a page changes its control names, sequence names and PageReference together. AddPage appends to
// one shared WizardRecords, the controls before the page that lists them.
struct NamedPage {
  uint16_t id;
  const wchar_t* name;
};
// A page missing here gets an empty name, and its controls would be called "/" plus their id,
// colliding with those of any other unnamed page. Add each new page id.
constexpr NamedPage kPageNames[] = {{kPageCancelled, L"Cancelled"},     {kPageCompleted, L"Completed"},
                                    {kPageLicence, L"Licence"},         {kPageOptions, L"Options"},
                                    {kPageProgress, L"Progress"},       {kPageCompactProgress, L"CompactProgress"},
                                    {kPageInformation, L"Information"}, {kPageRestart, L"Restart"},
                                    {kPageResume, L"Resume"},           {kPageMaintenance, L"Maintenance"},
                                    {kPageWelcome, L"Welcome"}};

using sequence_steps::Both;
using sequence_steps::Number;
using sequence_steps::Text;

// An empty vector still gives an array value, so a page without events keeps its second field in
// place.
RawValue List(std::vector<RawValue> items) {
  RawValue v;
  v.kind = RawValue::Kind::Array;
  v.items = std::make_shared<RawArray>(std::move(items));
  return v;
}

// Fields are positional: four common ones, then extras chosen by tag. The restart page's Yes
// button gives its id, its flags, "VlsRebootRequired", an empty condition, 0 and "1". Tags not
// listed below, such as the edit box's, keep just the four.
RawRecordSpec ControlRecord(uint16_t page, const PageItem& item) {
  RawRecordSpec r;
  r.tag = item.tag;
  r.name = std::wstring(PageName(page)) + L"/" + std::to_wstring(item.id);
  r.fields = {Number(item.id), Number(item.flags), Text(item.symbol), Text(item.condition)};
  if (item.tag == rec::c003::kTag) {
    r.fields.push_back(Number(0));  // no option: the check box writes its symbol
    r.fields.push_back(Text(item.value));
    r.fields.push_back(Text(item.unchecked));
  } else if (item.tag == rec::c009::kTag) {
    r.fields.push_back(Number(0));
    r.fields.push_back(Text(item.value));
  } else if (item.tag == rec::c010::kTag || item.tag == rec::c016::kTag) {
    r.fields.push_back(Number(item.number));
  }
  return r;
}

void AddPage(const PageLayout& page, WizardRecords& out) {
  std::vector<RawValue> controls, events;
  for (const PageItem& item : page.items) {
    if (!item.tag) continue;
    RawRecordSpec control = ControlRecord(page.id, item);
    // The reference is taken first because the next line moves the control, name included, into
    // the output.
    controls.push_back(Text(TagString(control.tag) + L":" + control.name));
    out.records.push_back(std::move(control));
  }
  for (const PageEvent& event : page.events) {
    SequenceSpec s;
    s.name = std::wstring(PageName(page.id)) + L"." + event.name;
    // Control id in the high 16 bits, event in the low ones: a click (4) on control 2 gives
    // 0x20004. An id above 0xFFFF would lose its upper bits.
    s.eventId = event.controlId << 16 | event.event;
    s.actions = event.actions;
    events.push_back(Text(L"aseq:" + s.name));
    out.sequences.push_back(std::move(s));
  }
  RawRecordSpec record;
  record.tag = rec::dlg::kTag;
  record.name = PageName(page.id);
  record.fields = {List(std::move(controls)), List(std::move(events)), Number(page.id), Number(-1)};
  out.records.push_back(std::move(record));
}

}  // namespace

const wchar_t* PageName(uint16_t dialogId) {
  for (const NamedPage& page : kPageNames)
    if (page.id == dialogId) return page.name;
  return L"";
}

// The space belongs to the four-character tag, giving for example "dlg :Options".
std::wstring PageReference(uint16_t dialogId) { return std::wstring(L"dlg :") + PageName(dialogId); }

// Does not test wizard.enabled, unlike StandardPageRecords. The "1" and "0" of UIRunApp must match
// the checked and unchecked values of the completed page's box.
std::vector<WizardVariable> WizardVariables(const Project& project) {
  const WizardSpec& w = project.wizard;
  return {{L"UIRunApp", {w.runApplication.empty() ? L"0" : L"1", {}}},
          {L"UILicenseAgreed", {L"0", {}}},
          {L"VelRestartAsked", {L"0", {}}},
          {L"WebSite", {w.webSite, {}}},
          {L"Email", {w.email, {}}},
          {L"VelProgressTitle", Both(L"Installing <ProductName>", L"<ProductName> wird installiert")},
          {L"VelDoneTitle", Both(L"Installation completed", L"Installation abgeschlossen")},
          {L"VelDoneText", Both(L"<ProductName> has been installed on your computer.\r\n\r\nClick Finish to close Setup.",
                                L"<ProductName> wurde auf Ihrem Computer installiert.\r\n\r\nKlicken Sie auf Fertig "
                                L"stellen, um das Setup zu beenden.")}};
}

WizardRecords StandardPageRecords(const Project& project) {
  WizardRecords out;
  if (!project.wizard.enabled) return out;
  for (const PageLayout& page : StandardPageLayouts(project)) AddPage(page, out);
  return out;
}

}  // namespace vel::builder
