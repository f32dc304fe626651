#include "ui/window_classes.h"

#include <commctrl.h>

#include <string>

#include "ui/banner_window.h"
#include "ui/rich_text_window.h"

namespace vel {
namespace {

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// The main window's class name while it is registered (the name's text is
// the caller's and may not outlive the call).
std::wstring g_mainClass;
HINSTANCE g_mainInstance = nullptr;
bool g_bannerRegistered = false;

}  // namespace

bool RegisterWindowClasses(const WNDCLASSEXW& mainWindow) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  if (!InitCommonControlsEx(&controls)) return false;
  if (!RegisterClassExW(&mainWindow)) return false;
  g_mainClass = mainWindow.lpszClassName;
  g_mainInstance = mainWindow.hInstance;
  g_bannerRegistered = RegisterBannerClass(Module());
  if (!g_bannerRegistered || !RegisterRichTextClass(Module())) {
    UnregisterWindowClasses();
    return false;
  }
  return true;
}

void UnregisterWindowClasses() {
  UnregisterRichTextClass(Module());
  if (g_bannerRegistered) UnregisterClassW(kBannerClass, Module());
  g_bannerRegistered = false;
  if (!g_mainClass.empty()) UnregisterClassW(g_mainClass.c_str(), g_mainInstance);
  g_mainClass.clear();
}

}  // namespace vel
