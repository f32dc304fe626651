#pragma once
// A wizard page under test: the action engine's fixture plus a resource
// container made here with the page templates a test needs, the dialog
// engine's host bound to the fixture, and a hidden main window that runs the
// coalesced refresh as the setup's does. A driver thread finds the page and
// uses it as a person would while the test's thread waits in RunPage.
#include <windows.h>

#include <functional>
#include <thread>
#include <vector>

#include "builder/dialog_template_writer.h"
#include "containers/resource_container.h"
#include "containers/resource_writer.h"
#include "tests/engine/action_fixture.h"
#include "tests/support/ui_driver.h"
#include "ui/control_binding.h"
#include "ui/dialog_messages.h"
#include "ui/page_engine.h"
#include "ui/ui_host.h"
#include "ui/ui_resources.h"
#include "variables/symbol_notify.h"

namespace vel::testing {

class PageTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ResetUiHost();
    UiContext().database = &database_;
    database_ = &db();
    UiContext().rightToLeft = &rightToLeft_;
    UiContext().defaultOwner = [] { return main_; };
    Host().mainWindow = [] { return main_; };
    CreateMainWindow();
  }
  void TearDown() override {
    if (main_) DestroyWindow(main_);
    main_ = nullptr;
    ReleaseUserInterface();
    SetControlTypeHandlers({});
    ResetUiHost();
    SetRunResources(nullptr, 0);
    ActionTest::TearDown();
  }

  // Installs the container with the given dialogs (id, template) and extra
  // entries (type, id, bytes), in the language.
  struct Entry {
    uint16_t type;
    uint16_t id;
    std::vector<uint8_t> bytes;
  };
  void UseContainer(const std::vector<Entry>& entries, LANGID language = 0x0409) {
    ResourceContainerWriter writer;
    for (const Entry& entry : entries)
      ASSERT_EQ(writer.Add(entry.type, entry.id, 0, entry.bytes.data(), entry.bytes.size()), 0u);
    ASSERT_EQ(writer.Build(&container_), 0u);
    SetRunResources(container_.data(), language);
  }
  static Entry Dialog(uint16_t id, const builder::DialogSpec& spec) {
    return {kResourceDialog, id, builder::WriteDialogTemplate(spec)};
  }

  static builder::DialogItemSpec Button(uint32_t id, const wchar_t* text, int16_t x, int16_t y) {
    builder::DialogItemSpec item;
    item.id = id;
    item.classAtom = builder::kClassButton;
    item.style = WS_TABSTOP | BS_PUSHBUTTON;
    item.x = x, item.y = y, item.cx = 50, item.cy = 14;
    item.text = text;
    return item;
  }
  static builder::DialogItemSpec Edit(uint32_t id, int16_t x, int16_t y) {
    builder::DialogItemSpec item;
    item.id = id;
    item.classAtom = builder::kClassEdit;
    item.style = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    item.x = x, item.y = y, item.cx = 60, item.cy = 12;
    return item;
  }
  static builder::DialogSpec PageSpec(const wchar_t* title, std::vector<builder::DialogItemSpec> items) {
    builder::DialogSpec spec;
    spec.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    spec.cx = 300;
    spec.cy = 200;
    spec.title = title;
    spec.items = std::move(items);
    return spec;
  }

  Record* Symbol(const wchar_t* name, const wchar_t* value = L"") { return CreateSymbol(db(), 0, name, value); }
  std::wstring SymbolText(const wchar_t* name) { return GetSymbolText(*FindSymbolByName(db(), name)); }

  Record* Page(uint32_t dialogId) {
    Record* page = Add(rec::dlg::kTag);
    Set(*page, rec::dlg::DialogId, dialogId);
    Set(*page, rec::dlg::Position, int32_t{-1});
    return page;
  }
  Record* Control(Record& page, uint32_t tag, uint32_t id, const wchar_t* symbol = L"", const wchar_t* condition = L"",
                  uint32_t flags = 0) {
    Record* control = Add(tag);
    Set(*control, rec::c000::ControlId, id);
    Set(*control, rec::c000::ControlFlags, flags);
    Set(*control, rec::c000::Symbol, std::wstring(symbol));
    Set(*control, rec::c000::Condition, std::wstring(condition));
    Mutable(page, rec::dlg::Controls).push_back(control->id);
    return control;
  }
  // An event sequence of the page: control id, event, actions.
  Record* OnEvent(Record& page, uint32_t controlId, uint32_t event, const std::vector<const Record*>& actions) {
    Record* sequence = Sequence(L"event", actions);
    Set(*sequence, rec::aseq::EventId, MakeEventCode(controlId, event));
    Mutable(page, rec::dlg::Events).push_back(sequence->id);
    return sequence;
  }

  // Runs body on a driver thread once the page titled title is visible,
  // while this thread waits in RunPage; the page's closing id.
  int32_t RunPageDriven(Record& page, const wchar_t* title, const std::function<void(HWND)>& body) {
    std::thread driver([title, &body] {
      HWND window = WaitForTitle(title);
      if (window) body(window);
    });
    int32_t result = RunPage(page, db(), nullptr, true);
    driver.join();
    return result;
  }

  // Only this process's pages: test programs running side by side on one
  // desktop may show pages of the same title.
  static HWND WaitForTitle(const wchar_t* title) {
    for (int i = 0; i < 1500; ++i) {
      for (HWND window = FindWindowExW(nullptr, nullptr, test::kDialogClass, title); window;
           window = FindWindowExW(nullptr, window, test::kDialogClass, title)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window)) return window;
      }
      Sleep(10);
    }
    return nullptr;
  }
  // Polls until done() holds (or about fifteen seconds passed): waits for
  // the page's thread, never a measure of its speed.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      Sleep(10);
    }
    return done();
  }

  static inline HWND main_ = nullptr;
  SetupDatabase* database_ = nullptr;
  uint32_t rightToLeft_ = 0;
  std::vector<uint8_t> container_;

 private:
  static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kRefreshTimerId) {
      std::vector<HWND> pages = UiBroadcastWindows();
      SendRefresh(window, pages.data(), pages.size());
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void CreateMainWindow() {
    WNDCLASSW kind{};
    kind.lpfnWndProc = MainProc;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"PageTestMain";
    RegisterClassW(&kind);
    main_ = CreateWindowExW(0, kind.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, kind.hInstance, nullptr);
    ASSERT_NE(main_, nullptr) << GetLastError();
  }
};

}  // namespace vel::testing
