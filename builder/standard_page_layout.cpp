/*
 * Describes the wizard's standard pages as data: items with places and texts in English and
 * German, plus the events of their buttons. A page starts with NewPage, gets a frame from TopFrame
 * or SideFrame, then its own items, and its buttons from AddButtons. Item makes a plain control;
 * Bound adds the record tag, symbol and condition for one that needs them. StandardPageLayouts
 * collects the pages, with the project's texts replacing the built-in ones where TextFor finds
 * any.
 */
#include "builder/standard_page_layout.h"

#include <utility>

#include "builder/record_ids.h"
#include "builder/standard_sequence_pages.h"
#include "builder/standard_pages.h"
#include "builder/wizard_media.h"
#include "builder/window_styles.h"
#include "containers/record_types.h"

namespace vel::builder {
namespace page_layout {

// A missing German text falls back to the English one, so texts that are the same in both
// languages, such as "<WebSite>\n<WebSite>", are given once. When the English text is empty, the
// German one is taken as it is.
PageItem Item(uint32_t id, ItemKind kind, int16_t x, int16_t y, int16_t cx, int16_t cy, std::wstring english,
              std::wstring german) {
  PageItem item;
  item.id = id, item.kind = kind;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy;
  item.english = std::move(english);
  item.german = item.english.empty() || !german.empty() ? std::move(german) : item.english;
  return item;
}

// Takes the item by value and returns it, so it can wrap a call of Item directly. An empty symbol
// or condition means there is none, as for the titles.
PageItem Bound(PageItem item, uint32_t tag, std::wstring symbol, std::wstring condition) {
  item.tag = tag;
  item.symbol = std::move(symbol);
  item.condition = std::move(condition);
  return item;
}

// The array type admits only literals of four characters; a tag of another length does not
// compile.
ActionSpec NewAction(const char (&tag)[5], std::wstring name) { return sequence_steps::Action(MakeTag(tag), std::move(name)); }

ActionSpec ClosePage(uint16_t page, int32_t button) {
  ActionSpec a = NewAction("a202", L"Close");
  a.fields.emplace_back(L"PageRef", Text(PageReference(page)));
  a.fields.emplace_back(L"ButtonId", Number(button));
  return a;
}

namespace {

// The order of the two actions matters: the cancel query stands before the action that closes the
// page with the cancel button's id.
PageEvent CancelEvent(uint16_t page) {
  return {window_style::kIdCancel, kEventClicked, L"CancelBtn:OnClicked", {NewAction("a107", L"QueryCancel"), ClosePage(page, window_style::kIdCancel)}};
}
// A control record's name, as its references spell it: "c010:Completed/1081".
std::wstring ControlReference(uint16_t page, const PageItem& item) {
  return TagString(item.tag) + L":" + PageName(page) + L"/" + std::to_wstring(item.id);
}

}  // namespace

PageEvent AboutEvent() { return {kItemAbout, kEventClicked, L"AboutBtn:OnClicked", {NewAction("a204", L"About")}}; }

// The item must have gone through Bound already, because its tag is part of the reference. The
// item's id in the action's name keeps several such actions on one page apart.
ActionSpec HideWhen(uint16_t page, const PageItem& item, std::wstring condition) {
  ActionSpec a = NewAction("a203", L"Hide" + std::to_wstring(item.id));
  a.fields.emplace_back(L"Condition", Text(std::move(condition)));
  a.fields.emplace_back(L"TargetRef", Text(ControlReference(page, item)));
  a.fields.emplace_back(L"Operation", Number(0));
  a.fields.emplace_back(L"Argument", Number(window_style::kShowHide));
  return a;
}

// Frame of the inner pages. Title (6 to 16) and text (18 to 34) both lie within the banner, which
// ends at 36 where the upper line is drawn. Page content starts below that and has to end above
// kLowerLineY.
void TopFrame(PageLayout& p, std::wstring titleEn, std::wstring titleDe, std::wstring textEn, std::wstring textDe) {
  p.items.push_back(Item(kItemBanner, ItemKind::TopBanner, 0, 0, kWidth, 36));
  p.items.push_back(Bound(Item(kItemTitle, ItemKind::Title, 10, 6, 250, 10, std::move(titleEn), std::move(titleDe)),
                          rec::c010::kTag));
  p.items.push_back(Bound(Item(kItemText, ItemKind::Text, 18, 18, 250, 16, std::move(textEn), std::move(textDe)),
                          rec::c010::kTag));
  p.items.push_back(Item(0, ItemKind::Line, 0, 36, kWidth, 1));
  p.items.push_back(Item(0, ItemKind::Line, 0, kLowerLineY, kWidth, 1));
}

// Frame with the banner at the left, down to the lower line. The text ends at 40 + 70 = 110, so
// further items in this column have to start below that, as the publisher on the welcome page does
// at 116.
void SideFrame(PageLayout& p, std::wstring titleEn, std::wstring titleDe, std::wstring textEn, std::wstring textDe) {
  p.items.push_back(Item(kItemBanner, ItemKind::SideBanner, 0, 0, 110, kLowerLineY));
  p.items.push_back(Bound(Item(kItemTitle, ItemKind::Title, kSideX, 10, kSideWidth, 24, std::move(titleEn),
                               std::move(titleDe)), rec::c010::kTag));
  p.items.push_back(Bound(Item(kItemText, ItemKind::Text, kSideX, 40, kSideWidth, 70, std::move(textEn),
                               std::move(textDe)), rec::c010::kTag));
  p.items.push_back(Item(0, ItemKind::Line, 0, kLowerLineY, kWidth, 1));
}

// Adds the buttons named by the bits of which. Back (163 to 213) and Next (213 to 263) adjoin;
// Finish and Cancel share the place at 273, so a page asks for one of them at most. Where both the
// enabled and the disabled bit of Back or Next are set, the enabled one wins.
void AddButtons(PageLayout& p, uint32_t which, std::wstring nextEn, std::wstring nextDe, std::wstring nextCondition,
                std::wstring backCondition) {
  if (which & (kBack | kBackDisabled)) {
    PageItem back = Item(kButtonBack, which & kBack ? ItemKind::Button : ItemKind::DisabledButton, 163, kButtonsY, 50,
                         14, L"< &Back", L"< &Zur\u00fcck");
    // Without a condition the button stays a plain item with no record tag.
    if (!backCondition.empty()) back = Bound(std::move(back), rec::c002::kTag, L"", std::move(backCondition));
    p.items.push_back(std::move(back));
  }
  if (which & (kNext | kNextDisabled)) {
    PageItem next = Item(kButtonNext, which & kNext ? ItemKind::DefaultButton : ItemKind::DisabledButton, 213,
                         kButtonsY, 50, 14, std::move(nextEn), std::move(nextDe));
    if (!nextCondition.empty()) next = Bound(std::move(next), rec::c002::kTag, L"", std::move(nextCondition));
    p.items.push_back(std::move(next));
  }
  if (which & kFinish)
    p.items.push_back(Item(kButtonFinish, ItemKind::DefaultButton, 273, kButtonsY, 50, 14, L"&Finish", L"&Fertig stellen"));
  if (which & kCancel) {
    p.items.push_back(Bound(Item(window_style::kIdCancel, ItemKind::Button, 273, kButtonsY, 50, 14, L"Cancel", L"Abbrechen"),
                            rec::c002::kTag, L"", L"UIAllowCancel"));
    // The event refers to the page by its id, so the id must be set before the buttons are added;
    // NewPage sees to that. A disabled Cancel gets no event.
    p.events.push_back(CancelEvent(p.id));
  }
  if (which & kCancelDisabled)
    p.items.push_back(Item(window_style::kIdCancel, ItemKind::DisabledButton, 273, kButtonsY, 50, 14, L"Cancel", L"Abbrechen"));
}

PageLayout NewPage(uint16_t id) {
  PageLayout p;
  p.id = id, p.cx = kWidth, p.cy = kHeight;
  return p;
}

namespace {

// Built from fixed places in the right-hand column: publisher at 116, web site at 128, e-mail at
// 140, legal notice at 154. An entry the project leaves out leaves a gap; the others do not move
// up.
PageLayout Welcome(const Project& project) {
  const WizardSpec& w = project.wizard;
  PageLayout p = NewPage(kPageWelcome);
  // TextFor is asked once for each language, so a project with only a default text shows it in
  // both, and one with only a German text keeps the built-in English one.
  SideFrame(p, TextFor(w.welcomeTitle, kEnglish, L"Welcome to the installation of <ProductName>"),
            TextFor(w.welcomeTitle, kGerman, L"Willkommen bei der Installation von <ProductName>"),
            TextFor(w.welcomeText, kEnglish,
                    L"This will install <ProductName> <ProductVersion> on your computer.\r\n\r\nIt is recommended that "
                    L"you close all other applications before you continue.\r\n\r\nClick Next to continue, or Cancel "
                    L"to leave Setup."),
            TextFor(w.welcomeText, kGerman,
                    L"<ProductName> <ProductVersion> wird auf Ihrem Computer installiert.\r\n\r\nEs wird empfohlen, "
                    L"alle anderen Anwendungen zu schlie\u00dfen, bevor Sie fortfahren.\r\n\r\nKlicken Sie auf Weiter, "
                    L"um fortzufahren, oder auf Abbrechen, um das Setup zu beenden."));
  if (!project.product.publisher.empty())
    p.items.push_back(Item(kItemPublisher, ItemKind::Label, kSideX, 116, kSideWidth, 8,
                           L"Publisher: " + project.product.publisher, L"Herausgeber: " + project.product.publisher));
  if (!w.webSite.empty())
    p.items.push_back(Bound(Item(kItemWebSite, ItemKind::Link, kSideX, 128, kSideWidth, 8, L"<WebSite>\n<WebSite>"),
                            rec::c015::kTag));
  // The part before the line break is what the link shows, the part after it is the target; here
  // the two differ by "mailto:".
  if (!w.email.empty())
    p.items.push_back(Bound(Item(kItemEmail, ItemKind::Link, kSideX, 140, kSideWidth, 8, L"<Email>\nmailto:<Email>"),
                            rec::c015::kTag));
  p.items.push_back(Item(kItemLegalNotice, ItemKind::Label, kSideX, 154, kSideWidth, 26,
                         L"This program is protected by copyright law. Install it only if you are entitled to use it.",
                         L"Dieses Programm ist urheberrechtlich gesch\u00fctzt. Installieren Sie es nur, wenn Sie zu "
                         L"seiner Nutzung berechtigt sind."));
  p.items.push_back(Item(kItemAbout, ItemKind::Button, 10, kButtonsY, 50, 14, L"&About...", L"\u00dc&ber..."));
  p.events.push_back(AboutEvent());
  AddButtons(p, kBackDisabled | kNext | kCancel);
  return p;
}

// Common part of the licence and information pages: the top frame and a viewer from 44 downwards.
// The text is given by number, both as "#" with the number and in the item's number field; the
// caller adds what goes below the viewer and the buttons.
PageLayout TextPage(uint16_t id, int32_t text, std::wstring titleEn, std::wstring titleDe, std::wstring subEn,
                    std::wstring subDe, int16_t viewerHeight) {
  PageLayout p = NewPage(id);
  TopFrame(p, std::move(titleEn), std::move(titleDe), std::move(subEn), std::move(subDe));
  PageItem viewer = Bound(Item(kItemRichText, ItemKind::RichText, 10, 44, 313, viewerHeight,
                               L"#" + std::to_wstring(text)), rec::c016::kTag);
  viewer.number = text;
  p.items.push_back(std::move(viewer));
  return p;
}

// The viewer ends at 44 + 120 = 164, which leaves room for the check box at 170.
PageLayout Licence() {
  PageLayout p = TextPage(kPageLicence, kLicenceText, L"License agreement", L"Lizenzvereinbarung",
                          L"Please read the following license agreement carefully.",
                          L"Bitte lesen Sie die folgende Lizenzvereinbarung sorgf\u00e4ltig durch.", 120);
  PageItem agree = Bound(Item(kItemAgree, ItemKind::Check, 10, 170, 313, 10, L"I &agree to these terms and conditions",
                              L"Ich &stimme diesen Bedingungen zu"),
                         rec::c003::kTag, L"UILicenseAgreed");
  // The check box writes "1" or "0" to UILicenseAgreed, and the Next button below has that same
  // name as its condition. Renaming one without the other would cut the button off from the box.
  agree.value = L"1", agree.unchecked = L"0";
  p.items.push_back(std::move(agree));
  AddButtons(p, kBack | kNext | kCancel, L"&Next >", L"&Weiter >", L"UILicenseAgreed");
  return p;
}

// The web site link takes its room from the viewer: with a link the viewer ends at 164 and the
// link stands at 170, without one it extends to 180.
PageLayout Information(const Project& project) {
  const bool link = !project.wizard.webSite.empty();
  PageLayout p = TextPage(kPageInformation, kInformationText, L"Important information", L"Wichtige Informationen",
                          L"Please read the following information before you continue.",
                          L"Bitte lesen Sie die folgenden Informationen, bevor Sie fortfahren.", link ? 120 : 136);
  if (link)
    p.items.push_back(Bound(Item(kItemWebSite, ItemKind::Link, 10, 170, 313, 8, L"<WebSite>\n<WebSite>"),
                            rec::c015::kTag));
  AddButtons(p, kBack | kNext | kCancel);
  return p;
}

}  // namespace
}  // namespace page_layout

// Looks for the exact language first, then the default text, then the fallback. An entry for the
// language wins even if it is empty; an empty default counts as missing.
std::wstring TextFor(const LocalText& text, uint16_t language, const std::wstring& fallback) {
  for (const auto& [id, value] : text.byLanguage)
    if (id == language) return value;
  return text.defaultText.empty() ? fallback : text.defaultText;
}

// The licence and information pages are built only when there are texts for them, since their
// viewers would have nothing to show. The other pages are always built; the page flags set by
// 'wizard.pages' are not consulted here.
std::vector<PageLayout> StandardPageLayouts(const Project& project) {
  using namespace page_layout;
  std::vector<PageLayout> pages;
  pages.push_back(CancelledPage());
  pages.push_back(CompletedPage(project));
  if (HasTexts(project.wizard.licenceFile)) pages.push_back(Licence());
  pages.push_back(OptionsPage());
  // Both progress pages come from one builder, which is told them apart by the page id.
  pages.push_back(ProgressPage(kPageProgress));
  pages.push_back(ProgressPage(kPageCompactProgress));
  if (HasTexts(InformationFiles(project))) pages.push_back(Information(project));
  pages.push_back(RestartPage());
  pages.push_back(ResumePage());
  pages.push_back(MaintenancePage());
  pages.push_back(Welcome(project));
  return pages;
}

}  // namespace vel::builder
