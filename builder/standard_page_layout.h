#pragma once
// What the builder knows of each standard page, shared by the template
// writer and the page records: the dialog's items with their texts in both
// languages, which of them are bound (type, symbol, condition, values) and
// the page's event sequences. The layout is in dialog units.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/project_model.h"
#include "builder/standard_sequence_pages.h"

namespace vel::builder {

enum class ItemKind {
  TopBanner, SideBanner, Title, Text, Label, Value, Line,
  Button, DefaultButton, DisabledButton, Check, FirstRadio, Radio,
  Edit, Tree, Group, Progress, RichText, Link, Icon,
};

struct PageItem {
  uint32_t id = 0;
  ItemKind kind = ItemKind::Text;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::wstring english;
  std::wstring german;
  // The control record; none when tag is 0.
  uint32_t tag = 0;
  uint32_t flags = 0;
  std::wstring symbol;
  std::wstring condition;
  std::wstring value;      // check box: checked value; radio button: its value
  std::wstring unchecked;  // check box: unchecked value
  int32_t number = 0;      // static text: display mode; rich text: text resource
};

struct PageEvent {
  uint32_t controlId = 0;
  uint32_t event = 0;
  std::wstring name;  // "CancelBtn:OnClicked"
  std::vector<ActionSpec> actions;
};

struct PageLayout {
  uint16_t id = 0;
  int16_t cx = 0, cy = 0;
  bool systemMenu = true;
  std::vector<PageItem> items;
  std::vector<PageEvent> events;
};

// Every standard page of the project, in dialog id order.
std::vector<PageLayout> StandardPageLayouts(const Project& project);

// A text for one template language: the project's text of that language,
// else its default, else the given text.
std::wstring TextFor(const LocalText& text, uint16_t language, const std::wstring& fallback);

// What the pages' descriptions are made of (standard_page_layout*.cpp).
namespace page_layout {

using sequence_steps::Number;
using sequence_steps::Text;

inline constexpr uint16_t kEnglish = 1033;
inline constexpr uint16_t kGerman = 1031;
inline constexpr int16_t kWidth = 333, kHeight = 218;
inline constexpr int16_t kButtonsY = 196, kLowerLineY = 188;
inline constexpr int16_t kSideX = 120, kSideWidth = 203;
inline constexpr uint32_t kEventInit = 1, kEventClicked = 4;

PageItem Item(uint32_t id, ItemKind kind, int16_t x, int16_t y, int16_t cx, int16_t cy, std::wstring english = L"",
              std::wstring german = L"");
PageItem Bound(PageItem item, uint32_t tag, std::wstring symbol = L"", std::wstring condition = L"");
ActionSpec NewAction(const char (&tag)[5], std::wstring name);
ActionSpec ClosePage(uint16_t page, int32_t button);
PageEvent AboutEvent();
// a203 hiding the item's control when the condition holds.
ActionSpec HideWhen(uint16_t page, const PageItem& item, std::wstring condition);
// A banner across the top with the title and subtitle on it; a banner down
// the left side with the title and text beside it.
void TopFrame(PageLayout& p, std::wstring titleEn, std::wstring titleDe, std::wstring textEn, std::wstring textDe);
void SideFrame(PageLayout& p, std::wstring titleEn, std::wstring titleDe, std::wstring textEn, std::wstring textDe);

enum Buttons : uint32_t { kBack = 1, kBackDisabled = 2, kNext = 4, kNextDisabled = 8, kCancel = 16, kFinish = 32, kCancelDisabled = 64 };
// Back, Next (or Resume, Install ...), Finish and Cancel; Cancel runs the
// query-cancel action and closes the page with id 2.
void AddButtons(PageLayout& p, uint32_t which, std::wstring nextEn = L"&Next >", std::wstring nextDe = L"&Weiter >",
                std::wstring nextCondition = L"", std::wstring backCondition = L"");
PageLayout NewPage(uint16_t id);

// The pages of standard_page_layout_more.cpp.
PageLayout OptionsPage();
PageLayout ProgressPage(uint16_t id);
PageLayout RestartPage();
PageLayout ResumePage();
PageLayout MaintenancePage();
PageLayout CompletedPage(const Project& project);
PageLayout CancelledPage();

}  // namespace page_layout

}  // namespace vel::builder
