#pragma once
// A page with the standard control types, opened without waiting so that the
// test's thread can act on its real windows (clicks, notifications, symbol
// changes) and pump its messages, plus what the controls' event sequences
// received.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "engine/product_host.h"
#include "engine/record_index.h"
#include "tests/ui/page_test_support.h"
#include "ui/control_types.h"
#include "ui/display_facts.h"
#include "ui/window_text.h"

namespace vel::testing {

inline constexpr uint16_t kControlPageId = 120;

class ControlPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    UseStandardControlTypes();
    CurrentProductHost().optionListeners = &optionListeners_;
    events_.clear();
  }
  void TearDown() override {
    if (page_ && RecordWindow(*page_)) DestroyWindow(RecordWindow(*page_));
    CurrentProductHost().optionListeners = nullptr;
    UiDisplay().stateImages = nullptr;
    if (images_) ImageList_Destroy(images_);
    PageTest::TearDown();
  }

  static builder::DialogItemSpec Item(uint32_t id, uint16_t atom, uint32_t style, const wchar_t* text = L"",
                                      int16_t y = 10, int16_t cx = 120, int16_t cy = 12) {
    builder::DialogItemSpec item;
    item.id = id;
    item.classAtom = atom;
    item.style = style;
    item.x = 10, item.y = y, item.cx = cx, item.cy = cy;
    item.text = text;
    return item;
  }
  static builder::DialogItemSpec Classed(uint32_t id, const wchar_t* className, uint32_t style, int16_t y = 10,
                                         int16_t cx = 120, int16_t cy = 60, const wchar_t* text = L"") {
    builder::DialogItemSpec item = Item(id, 0, style, text, y, cx, cy);
    item.className = className;
    return item;
  }

  // One entry of a control style table; items go into the extra data.
  static std::vector<uint8_t> StyleEntry(uint32_t id, uint32_t tag, uint32_t style, uint32_t text, uint32_t back,
                                         const std::vector<std::wstring>& items = {}) {
    std::vector<uint8_t> extra;
    if (!items.empty()) {
      extra.push_back(static_cast<uint8_t>(items.size()));
      extra.push_back(0);
      for (const std::wstring& item : items) {
        for (wchar_t unit : item) extra.insert(extra.end(), {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
        extra.insert(extra.end(), {0, 0});
      }
    }
    std::vector<uint8_t> entry;
    for (uint32_t field : {id, tag, style, text, back, static_cast<uint32_t>(extra.size())})
      for (int shift = 0; shift < 32; shift += 8) entry.push_back(static_cast<uint8_t>(field >> shift));
    entry.insert(entry.end(), extra.begin(), extra.end());
    return entry;
  }

  static Entry String(uint16_t id, const char* text) {
    std::vector<uint8_t> bytes(text, text + strlen(text) + 1);
    return {kResourceString, id, bytes};
  }

  // The page template with the items, its style table and the strings the
  // controls show; then the page record.
  // A page driven from another thread is found by its title: give it one
  // that no other test program's page has.
  void UsePage(std::vector<builder::DialogItemSpec> items, const std::vector<uint8_t>& styles = {},
               std::vector<Entry> more = {}, const wchar_t* title = L"Control Page") {
    items.push_back(Button(kButtonNext, L"Next", 185, 170));
    items.push_back(Button(IDCANCEL, L"Cancel", 240, 170));
    std::vector<Entry> entries{Dialog(kControlPageId, PageSpec(title, std::move(items))),
                               String(78, " KB"),
                               String(258, "A required field is empty.\r\n\r\nPlease enter the required information.")};
    if (!styles.empty()) entries.push_back({kResourceControlTable, kControlPageId, styles});
    for (Entry& entry : more) entries.push_back(std::move(entry));
    UseContainer(entries);
    page_ = Page(kControlPageId);
  }

  HWND Open() {
    EXPECT_EQ(RunPage(*page_, db(), nullptr, false), 0);
    window_ = RecordWindow(*page_);
    EXPECT_NE(window_, nullptr);
    return window_;
  }
  using PageTest::SymbolText;
  std::wstring SymbolText(uint32_t number) {
    Record* symbol = FindSymbolByNumber(db(), number);
    return symbol ? GetSymbolText(*symbol) : L"<missing>";
  }
  HWND ItemWindow(int id) const { return GetDlgItem(window_, id); }
  std::wstring ItemText(int id) const { return test::DialogItemText(window_, id); }
  LRESULT Check(int id) const { return SendMessageW(ItemWindow(id), BM_GETCHECK, 0, 0); }
  void Click(int id) const { SendMessageW(ItemWindow(id), BM_CLICK, 0, 0); }
  // What a list or combo box tells its page when the user picks an item.
  void Pick(int id, UINT setSelection, WORD notification, int index) const {
    SendMessageW(ItemWindow(id), setSelection, static_cast<WPARAM>(index), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(ItemWindow(id)));
  }

  // Runs this thread's messages until done() holds (or about fifteen
  // seconds passed): it waits for the refresh timer, it measures nothing.
  static bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      PumpPending();
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  static void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // An event sequence that records "name:symbol=value" (or the number of a
  // symbol for the option tree's events) and answers result.
  void Recorded(uint32_t controlId, uint32_t event, const wchar_t* name) {
    Record* action = Scripted(name);
    effects_[name] = [](Record& action, SetupDatabase&, const EventBlock* block) {
      std::wstring line = Get(action, rec::a000::Name);
      if (block && block->param2) {
        const bool numbered = block->param1 > 0 && block->param1 < 0x10000;
        line += L":" + (numbered ? std::to_wstring(block->param1) : std::wstring(reinterpret_cast<const wchar_t*>(block->param1)));
        line += L"=" + std::wstring(reinterpret_cast<const wchar_t*>(block->param2));
      }
      events_.push_back(line);
      return 0;
    };
    OnEvent(*page_, controlId, event, {action});
  }

  // A component shown in the option tree (a user option) in the state.
  Record* Option(const wchar_t* name, int32_t state, uint32_t flags = kComponentUserOption) {
    Record* component = Add(rec::cmp9::kTag);
    Set(*component, rec::cmp9::Name, std::wstring(name));
    Set(*component, rec::cmp9::Title, LocalizedText{std::wstring(L"Title ") + name, {}});
    Set(*component, rec::cmp9::Description, LocalizedText{std::wstring(L"About ") + name, {}});
    Set(*component, rec::cmp9::Selection, state);
    Set(*component, rec::cmp9::ComponentFlags, flags);
    Set(*component, rec::cmp9::Size1, uint64_t{2048});
    return component;
  }
  void Product(const std::vector<Record*>& top) {
    Record* product = Add(rec::inst::kTag);
    for (Record* component : top) Mutable(*product, rec::inst::Components).push_back(component->id);
    ASSERT_EQ(IndexDatabase(db()), 0u);
  }
  static void Child(Record& parent, const Record& child) { Mutable(parent, rec::cmp9::Children).push_back(child.id); }

  Record* page_ = nullptr;
  HWND window_ = nullptr;
  std::vector<HWND> optionListeners_;
  HIMAGELIST images_ = nullptr;
  static inline std::vector<std::wstring> events_;
};

}  // namespace vel::testing
