// The dialog templates of the standard pages and their control style tables.
#include "builder/banner_images.h"
#include "builder/dialog_template_writer.h"
#include "builder/standard_page_layout.h"
#include "builder/standard_pages.h"
#include "builder/window_styles.h"
#include "containers/record_types.h"
#include "containers/resource_container.h"

namespace vel::builder {
namespace {

using namespace window_style;

// Writes each standard page as dialog templates, one per language, and a single control style
// table, both stored under the page's id. Template maps layout items to window classes and styles
// through ClassOf and picks their text through ItemText; StyleTable lists the items with their own
// font or colour. Symbols, conditions and events are not used here. The control id ties a template
// item to its style entry and its control record.
constexpr uint32_t kPageStyle = kDialogModalFrame | kDialogFixedSys | kPopup | kCaption;
// With no-prefix an ampersand in a text, for example in a product name, is shown as it is. Labels
// use kStaticLeft alone, so "&folder" marks an access key.
constexpr uint32_t kStaticText = kStaticLeft | kStaticNoPrefix;
constexpr uint32_t kRichTextStyle = kEditMultiline | kEditReadOnly | kVScroll | kBorder | kTabStop;
constexpr uint32_t kTreeStyle =
    kTreeHasButtons | kTreeHasLines | kTreeLinesAtRoot | kTreeShowSelAlways | kBorder | kTabStop | kGroup;

// The shipped style table's values: titles in font 67 over the banner, links
// blue and underlined in font 68, texts over the banner transparent.
constexpr uint32_t kTitleStyle = 0x10000043;
constexpr uint32_t kLinkStyle = 0x44;
constexpr uint32_t kTransparent = 0x10000000;
constexpr uint32_t kButtonText = 0x80000012;
constexpr uint32_t kButtonFace = 0x8000000F;
// A Windows colour value keeps red in the lowest byte, so blue sits in the third.
constexpr uint32_t kLinkBlue = 0x00FF0000;
// Six 32-bit fields. StyleTable sizes its end entry by this, so it must follow any change to the
// Put32 calls there.
constexpr size_t kStyleEntryBytes = 24;

// A class is given either by atom, with a null name, or by name, with atom 0.
struct ItemClass {
  uint16_t atom;
  const wchar_t* name;
  uint32_t style;
};

ItemClass ClassOf(ItemKind kind) {
  switch (kind) {
    case ItemKind::TopBanner:
    case ItemKind::SideBanner: return {0, L"VLSBMP", 0};
    case ItemKind::Title:
    case ItemKind::Text:
    case ItemKind::Value: return {kClassStatic, nullptr, kStaticText};
    case ItemKind::Label: return {kClassStatic, nullptr, kStaticLeft};
    case ItemKind::Line: return {kClassStatic, nullptr, kStaticEtchedHorz};
    case ItemKind::Link: return {kClassStatic, nullptr, kStaticText | kStaticNotify};
    case ItemKind::Icon: return {kClassStatic, nullptr, kStaticIcon};
    case ItemKind::Button: return {kClassButton, nullptr, kButtonPush | kTabStop | kGroup};
    case ItemKind::DefaultButton: return {kClassButton, nullptr, kButtonDefPush | kTabStop | kGroup};
    case ItemKind::DisabledButton: return {kClassButton, nullptr, kButtonPush | kDisabled | kGroup};
    case ItemKind::Check: return {kClassButton, nullptr, kButtonAutoCheckBox | kTabStop | kGroup};
    case ItemKind::FirstRadio: return {kClassButton, nullptr, kButtonAutoRadio | kTabStop | kGroup};
    // Has no group style, so it joins the set opened by the FirstRadio before it. Adding one would
    // split the set and let two buttons be selected together.
    case ItemKind::Radio: return {kClassButton, nullptr, kButtonAutoRadio};
    case ItemKind::Group: return {kClassButton, nullptr, kButtonGroupBox};
    case ItemKind::Edit: return {kClassEdit, nullptr, kEditAutoHScroll | kBorder | kTabStop | kGroup};
    case ItemKind::Tree: return {0, kTreeViewClass, kTreeStyle};
    case ItemKind::Progress: return {0, kProgressClass, 0};
    case ItemKind::RichText: return {0, L"VLSRTF", kRichTextStyle};
  }
  return {kClassStatic, nullptr, kStaticText};
}

// A banner's text is its bitmap number in decimal, and the item's own texts are ignored. Any
// language other than German, including 0, gets the English text.
std::wstring ItemText(const PageItem& item, uint16_t language) {
  if (item.kind == ItemKind::TopBanner) return std::to_wstring(kTopBannerBitmap);
  if (item.kind == ItemKind::SideBanner) return std::to_wstring(kSideBannerBitmap);
  return language == page_layout::kGerman ? item.german : item.english;
}

DialogSpec Template(const PageLayout& page, uint16_t language) {
  DialogSpec d;
  d.style = kPageStyle | (page.systemMenu ? kSysMenu : 0);
  d.cx = page.cx;
  d.cy = page.cy;
  d.title = L"<ProductName> Setup";
  for (const PageItem& p : page.items) {
    const ItemClass c = ClassOf(p.kind);
    DialogItemSpec item;
    // Items without an id get 0xFFFFFFFF, the usual Windows id for statics that nobody looks up;
    // several may share it.
    item.id = p.id ? p.id : static_cast<uint32_t>(-1);
    item.classAtom = c.atom;
    // Assigning a null pointer to a wide string is undefined, so classes given by atom leave the
    // name empty.
    if (c.name) item.className = c.name;
    item.style = c.style;
    item.x = p.x, item.y = p.y, item.cx = p.cx, item.cy = p.cy;
    item.text = ItemText(p, language);
    d.items.push_back(std::move(item));
  }
  return d;
}

// Lowest byte first, whatever the host's byte order: 0x00FF0000 is written as 00 00 FF 00.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One entry per item that the page draws in its own font or colour.
std::vector<uint8_t> StyleTable(const PageLayout& page) {
  // Only the first item is tested, so TopFrame has to run before anything else is added, or the
  // subtitle loses its transparent entry.
  const bool topBanner = !page.items.empty() && page.items.front().kind == ItemKind::TopBanner;
  std::vector<uint8_t> table;
  for (const PageItem& p : page.items) {
    uint32_t style = 0, text = kButtonText;
    if (p.kind == ItemKind::Title) style = kTitleStyle;
    else if (p.kind == ItemKind::Link) style = kLinkStyle, text = kLinkBlue;
    else if (p.kind == ItemKind::Text && topBanner && p.id == kItemText) style = kTransparent;
    else continue;
    // Listed items need a non-zero id, since an entry for control 0 marks the end.
    Put32(table, p.id);
    // An item without a control record still needs a type in the table: a link falls back to c015,
    // a text to c010.
    Put32(table, p.tag ? p.tag : (p.kind == ItemKind::Link ? rec::c015::kTag : rec::c010::kTag));
    Put32(table, style);
    Put32(table, text);
    Put32(table, kButtonFace);
    Put32(table, 0);  // no extra data
  }
  // Written even when nothing is listed, so the smallest table is 24 bytes; two entries make 72.
  table.resize(table.size() + kStyleEntryBytes, 0);  // the end: an entry for control 0
  return table;
}

}  // namespace

// Stops at the first failed Add and returns its status; resources added before that are not taken
// back here.
Status AddStandardPageTemplates(const Project& project, ResourceContainerWriter& writer) {
  if (!project.wizard.enabled) return 0;
  for (const PageLayout& page : StandardPageLayouts(project)) {
    for (uint16_t language : {uint16_t{0}, page_layout::kEnglish, page_layout::kGerman}) {
      const std::vector<uint8_t> bytes = WriteDialogTemplate(Template(page, language));
      if (Status error = writer.Add(kResourceDialog, page.id, language, bytes.data(), bytes.size())) return error;
    }
    // Ids, fonts and colours do not vary by language, so one table under language 0 serves all the
    // templates.
    const std::vector<uint8_t> table = StyleTable(page);
    if (Status error = writer.Add(kResourceControlTable, page.id, 0, table.data(), table.size())) return error;
  }
  return 0;
}

}  // namespace vel::builder
