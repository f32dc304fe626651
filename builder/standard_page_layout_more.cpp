// The standard pages after the first ones: options, progress, restart,
// resume, maintenance, completed and cancelled.
#include <utility>

#include "builder/standard_page_layout.h"
#include "builder/standard_pages.h"
#include "builder/window_styles.h"
#include "containers/record_types.h"

namespace vel::builder::page_layout {
namespace {

// Builds the later standard pages as plain data: a builder starts from NewPage, lays a banner
// frame, appends items in dialog units and adds buttons and events. Nothing is drawn here. The
// template writer reads geometry, kinds and texts from the returned PageLayout, while the record
// writer reads tags, symbols, conditions, values and events. An item wrapped in Bound gets a tag
// and so a control record; one made by Item alone exists only in the template. Pages and variables
// meet through symbol names spelled as text, so a renamed symbol must change everywhere at once.
constexpr uint32_t kIndirect = 0x1;
// Neither Item nor Bound takes a display mode, so it is set on the finished item; ControlRecord
// writes it as the last field of a c010 record.
constexpr int32_t kShowSizes = 1, kShowPercent = 2;

// A label and its value text, which shows a byte count in KB.
void SizeRow(PageLayout& p, uint32_t valueId, int16_t y, std::wstring english, std::wstring german, std::wstring symbol) {
  // The label takes the id just below its value's, so the id before every valueId must stay free
  // on the page. It has no tag, so only the value gets a control record.
  p.items.push_back(Item(valueId - 1, ItemKind::Label, 168, y, 70, 8, std::move(english), std::move(german)));
  PageItem value = Bound(Item(valueId, ItemKind::Value, 240, y, 83, 8, L"0 KB"), rec::c010::kTag, std::move(symbol));
  value.number = kShowSizes;
  p.items.push_back(std::move(value));
}

// Buttons of one set share a symbol and differ in value. They must be pushed one after another
// with the first one leading, because ClassOf gives only FirstRadio the style that opens a set.
PageItem Radio(uint32_t id, bool first, int16_t y, std::wstring english, std::wstring german, std::wstring symbol,
               std::wstring value, int16_t x = 20) {
  PageItem radio = Bound(Item(id, first ? ItemKind::FirstRadio : ItemKind::Radio, x, y, 300, 10, std::move(english),
                              std::move(german)), rec::c009::kTag, std::move(symbol));
  radio.value = std::move(value);
  return radio;
}

// Positions follow from p.cx, so the page width must be final before the call. With a width of 333
// the bar spans 10 to 283 and the percentage 288 to 323. The block ends 36 units below top: 96 on
// the full page, 44 in the compact window.
void ProgressItems(PageLayout& p, int16_t top) {
  p.items.push_back(Bound(Item(kItemActionName, ItemKind::Label, 10, top, p.cx - 20, 8), rec::c010::kTag, L"VlsActionName"));
  p.items.push_back(Bound(Item(kItemActionItem, ItemKind::Label, 10, top + 12, p.cx - 20, 8), rec::c010::kTag,
                          L"VlsActionItem"));
  p.items.push_back(Bound(Item(kItemProgressBar, ItemKind::Progress, 10, top + 26, p.cx - 60, 10), rec::c017::kTag,
                          L"VlsProgress"));
  // Bound to the same symbol as the bar, so both follow one value; only the display mode makes
  // this one a percentage text.
  PageItem percent = Bound(Item(kItemPercent, ItemKind::Value, p.cx - 45, top + 27, 35, 8, L"0 %"), rec::c010::kTag,
                           L"VlsProgress");
  percent.number = kShowPercent;
  p.items.push_back(std::move(percent));
}

}  // namespace

// The controls beside and below the tree are not linked to it here: they are bound to symbols such
// as VlsFeatureDescription, and those symbols carry the details.
PageLayout OptionsPage() {
  PageLayout p = NewPage(kPageOptions);
  TopFrame(p, L"Installation options", L"Installationsoptionen",
           L"Select the options to install and the folder to install them in.",
           L"W\u00e4hlen Sie die zu installierenden Optionen und den Installationsordner.");
  p.items.push_back(Bound(Item(kItemTree, ItemKind::Tree, 10, 44, 150, 100), rec::c008::kTag));
  // The group box covers 168 to 323 across and 40 to 92 down. The description must stay inside it,
  // and the first size row at 100 must stay below it.
  p.items.push_back(Item(kItemDescriptionGroup, ItemKind::Group, 168, 40, 155, 52, L"Description", L"Beschreibung"));
  p.items.push_back(Bound(Item(kItemDescription, ItemKind::Label, 174, 51, 143, 38), rec::c010::kTag,
                          L"VlsFeatureDescription"));
  // The rows are 8 high and 11 apart, so the last one ends at 141, above the folder label at 150.
  // A further row would run into that label.
  SizeRow(p, kItemOptionSize, 100, L"Option size:", L"Gr\u00f6\u00dfe der Option:", L"VlsFeatureSize");
  SizeRow(p, kItemInstallSize, 111, L"Install size:", L"Zu installieren:", L"VlsInstallSize");
  SizeRow(p, kItemRemoveSize, 122, L"Remove size:", L"Zu entfernen:", L"VlsRemoveSize");
  SizeRow(p, kItemDiskSpace, 133, L"Disk space:", L"Freier Speicher:", L"PrimaryVolumeSpaceAvailable");
  p.items.push_back(Item(kItemFolderLabel, ItemKind::Label, 10, 150, 250, 8, L"Installation &folder:",
                         L"Installations&ordner:"));
  PageItem folder = Bound(Item(kItemFolder, ItemKind::Edit, 10, 161, 253, 12), rec::c004::kTag,
                          L"VlsFeatureFolderAlias", L"VlsFeatureBrowsable");
  // The symbol holds the name of the folder's variable, not the folder, and this flag marks that
  // extra step. It belongs with the ActionFlags of the browse action below, which goes through the
  // same alias; change both together.
  folder.flags = kIndirect;
  p.items.push_back(std::move(folder));
  p.items.push_back(Bound(Item(kItemBrowse, ItemKind::Button, 268, 160, 55, 14, L"Bro&wse...", L"&Durchsuchen..."),
                          rec::c002::kTag, L"", L"VlsFeatureBrowsable"));
  // The dialog works on the same alias as the edit box, so both reach the same folder. Button and
  // edit box also share the condition VlsFeatureBrowsable.
  ActionSpec browse = NewAction("a212", L"Browse");
  browse.fields.emplace_back(L"ActionFlags", Number(0x10));  // the alias names the folder's variable
  browse.fields.emplace_back(L"DialogKind", Number(0));
  browse.fields.emplace_back(L"SymbolName", Text(L"VlsFeatureFolderAlias"));
  // The control id here must equal the button's item id, since AddPage builds the event's number
  // from it.
  p.events.push_back({kItemBrowse, kEventClicked, L"BrowseBtn:OnClicked", {std::move(browse)}});
  // A change of an installed product starts on this page: nothing before it to go back to.
  AddButtons(p, kBack | kNext | kCancel, L"&Install", L"&Installieren", L"", L"NOT VlsInstalled");
  return p;
}

// Any id other than kPageProgress gets the compact window. Both forms use ProgressItems and so the
// same control ids and symbols.
PageLayout ProgressPage(uint16_t id) {
  PageLayout p = NewPage(id);
  if (id == kPageProgress) {
    // The title is a reference to a variable that WizardVariables fills in both languages, so the
    // same text is passed twice.
    TopFrame(p, L"<VelProgressTitle>", L"<VelProgressTitle>", L"Please wait while Setup works.",
             L"Bitte warten Sie, w\u00e4hrend das Setup arbeitet.");
    ProgressItems(p, 60);
    AddButtons(p, kBackDisabled | kNextDisabled | kCancel);
    return p;
  }
  // The compact window: no banner, no navigation, Cancel only while not quiet.
  p.cy = 70;
  // Makes Template leave out kSysMenu, so the caption has no close box and the conditional Cancel
  // button is the one control for leaving.
  p.systemMenu = false;
  ProgressItems(p, 8);
  // Centred with integer division: 333 / 2 - 25 = 141, so the button spans 141 to 191. At y 50 it
  // clears the progress block, which ends at 44, and it ends at 64 in a height of 70.
  p.items.push_back(Bound(Item(window_style::kIdCancel, ItemKind::Button, p.cx / 2 - 25, 50, 50, 14, L"Cancel", L"Abbrechen"),
                          rec::c002::kTag, L"", L"UIAllowCancel AND NOT VlsQuiet"));
  // AddButtons is not used for this form, so the cancel sequence is spelled out. The order counts:
  // the query comes before the action that closes the page.
  p.events.push_back({window_style::kIdCancel, kEventClicked, L"CancelBtn:OnClicked", {NewAction("a107", L"QueryCancel"),
                                                                         ClosePage(id, window_style::kIdCancel)}});
  return p;
}

PageLayout RestartPage() {
  PageLayout p = NewPage(kPageRestart);
  TopFrame(p, L"Restart required", L"Neustart erforderlich", L"<ProductName> has been removed.",
           L"<ProductName> wurde entfernt.");
  p.items.push_back(Bound(Item(kItemIcon, ItemKind::Icon, 10, 48, 21, 20, L"1,32"), rec::c012::kTag));
  p.items.push_back(Bound(Item(kItemRestartText, ItemKind::Text, 40, 48, 283, 30,
                               L"The computer must be restarted to finish removing <ProductName>.",
                               L"Der Computer muss neu gestartet werden, um das Entfernen von <ProductName> "
                               L"abzuschlie\u00dfen."), rec::c010::kTag));
  // The answer goes into VlsRebootRequired itself, as "1" or "0", the symbol that the completed
  // page also tests and sets.
  p.items.push_back(Radio(kItemRestartYes, true, 90, L"&Yes, restart the computer now",
                          L"&Ja, den Computer jetzt neu starten", L"VlsRebootRequired", L"1", 40));
  p.items.push_back(Radio(kItemRestartNo, false, 104, L"&No, I will restart the computer later",
                          L"&Nein, ich starte den Computer sp\u00e4ter neu", L"VlsRebootRequired", L"0", 40));
  // Without a tag or an event this button appears in the template only; no control record or
  // sequence refers to it.
  p.items.push_back(Item(window_style::kIdOk, ItemKind::DefaultButton, 273, kButtonsY, 50, 14, L"&Finish", L"&Fertig stellen"));
  return p;
}

// The Resume button is the Next button under another text, so its id stays kButtonNext. The event
// that closes the page with that id is added here; the options and maintenance builders add no
// such event.
PageLayout ResumePage() {
  PageLayout p = NewPage(kPageResume);
  SideFrame(p, L"Resuming the installation", L"Fortsetzen der Installation",
            L"Setup will now resume the installation of <ProductName>.\r\n\r\nClick Resume to continue.",
            L"Das Setup setzt jetzt die Installation von <ProductName> fort.\r\n\r\nKlicken Sie auf Fortsetzen.");
  p.items.push_back(Item(kItemAbout, ItemKind::Button, 10, kButtonsY, 50, 14, L"&About...", L"\u00dc&ber..."));
  p.events.push_back(AboutEvent());
  AddButtons(p, kNext | kCancel, L"&Resume", L"&Fortsetzen");
  p.events.push_back({kButtonNext, kEventClicked, L"NextBtn:OnClicked", {ClosePage(kPageResume, kButtonNext)}});
  return p;
}

// The choice is stored in VlsRunMode as "1", "4" or "2", in the order shown; the values do not
// follow the positions.
PageLayout MaintenancePage() {
  PageLayout p = NewPage(kPageMaintenance);
  TopFrame(p, L"Change, repair or remove", L"\u00c4ndern, reparieren oder entfernen",
           L"Choose what Setup does with <ProductName>.", L"W\u00e4hlen Sie, was das Setup mit <ProductName> tun soll.");
  p.items.push_back(Radio(kItemModify, true, 56, L"&Add or remove selected application options",
                          L"Ausgew\u00e4hlte Anwendungsoptionen &hinzuf\u00fcgen oder entfernen", L"VlsRunMode", L"1"));
  p.items.push_back(Radio(kItemRepair, false, 86, L"&Reinstall the application with the same options",
                          L"Die Anwendung mit denselben Optionen &neu installieren", L"VlsRunMode", L"4"));
  p.items.push_back(Radio(kItemRemove, false, 116, L"&Uninstall the application completely",
                          L"Die Anwendung vollst\u00e4ndig &deinstallieren", L"VlsRunMode", L"2"));
  // The button texts repeat the defaults only because the condition comes after them in the
  // parameter list. That condition is the bare symbol, so Next depends on a mode being set.
  AddButtons(p, kBackDisabled | kNext | kCancel, L"&Next >", L"&Weiter >", L"VlsRunMode");
  return p;
}

PageLayout CompletedPage(const Project& project) {
  PageLayout p = NewPage(kPageCompleted);
  SideFrame(p, L"<VelDoneTitle>", L"<VelDoneTitle>", L"<VelDoneText>", L"<VelDoneText>");
  PageItem question = Bound(Item(kItemRestartText, ItemKind::Text, kSideX, 118, kSideWidth, 18,
                                 L"The computer must be restarted to finish. Restart it now?",
                                 L"Der Computer muss neu gestartet werden. Jetzt neu starten?"), rec::c010::kTag);
  PageItem yes = Radio(kItemRestartYes, true, 140, L"&Yes, restart now", L"&Ja, jetzt neu starten",
                       L"VlsRebootRequired", L"1", kSideX);
  PageItem no = Radio(kItemRestartNo, false, 152, L"&No, restart later", L"&Nein, sp\u00e4ter neu starten",
                      L"VlsRebootRequired", L"0", kSideX);
  // Control id 0 stands for the page itself, so AddPage numbers this event 0 << 16 | 1 = 1.
  PageEvent prepare{0, kEventInit, L".:OnInitDialog", {}};
  // HideWhen reads the items, so this must run before they are moved into the page below.
  for (const PageItem* item : {&question, &yes, &no}) prepare.actions.push_back(HideWhen(kPageCompleted, *item, L"NOT VlsRebootRequired"));
  // WizardVariables makes the same test: UIRunApp starts as "1" when this box exists and as "0"
  // when it does not.
  if (!project.wizard.runApplication.empty()) {
    PageItem run = Bound(Item(kItemRunApp, ItemKind::Check, kSideX, 166, kSideWidth, 10, L"&Start the application",
                              L"&Anwendung starten"), rec::c003::kTag, L"UIRunApp");
    run.value = L"1", run.unchecked = L"0";
    // Only an installation or a change leaves something to start.
    prepare.actions.push_back(HideWhen(kPageCompleted, run, L"VelSetupBranch ~<> \"Install\""));
    // The box goes in ahead of the restart question although it sits lower on the page. Dialog
    // item order is also tab order, and the radio pair must stay unbroken.
    p.items.push_back(std::move(run));
  }
  p.items.push_back(std::move(question));
  p.items.push_back(std::move(yes));
  p.items.push_back(std::move(no));
  p.events.push_back(std::move(prepare));
  AddButtons(p, kBackDisabled | kFinish);
  return p;
}

// One fixed text serves both a cancelled and a failed setup, so this builder sets no condition or
// event of its own to tell them apart.
PageLayout CancelledPage() {
  PageLayout p = NewPage(kPageCancelled);
  SideFrame(p, L"Installation cancelled", L"Installation abgebrochen",
            L"Setup was cancelled or could not finish. Your computer has not been changed.\r\n\r\nTo install "
            L"<ProductName> later, run Setup again.",
            L"Das Setup wurde abgebrochen oder konnte nicht abgeschlossen werden. Ihr Computer wurde nicht "
            L"ver\u00e4ndert.\r\n\r\nUm <ProductName> sp\u00e4ter zu installieren, starten Sie das Setup erneut.");
  AddButtons(p, kBackDisabled | kFinish);
  return p;
}

}  // namespace vel::builder::page_layout
