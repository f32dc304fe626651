/*
 * Registers the system's rich edit control again under the engine's class name.
 * RegisterRichTextClass copies the first class it finds and puts RichTextProc in front of the
 * original procedure, which g_richEditProc keeps for forwarding.
 */
#include "ui/rich_text_window.h"

#include "runtime/system_library.h"

namespace vel {
namespace {

// Also marks the class as registered; null otherwise.
WNDPROC g_richEditProc = nullptr;
const wchar_t* g_baseClass = nullptr;

LRESULT CALLBACK RichTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(g_richEditProc, window, message, wParam, lParam);
}

// The class a library registers: under the library's instance, or as a
// global class found without one.
bool FindRichEditClass(HMODULE library, const wchar_t* name, WNDCLASSEXW* info) {
  info->cbSize = sizeof *info;
  return GetClassInfoExW(library, name, info) || GetClassInfoExW(nullptr, name, info);
}

}  // namespace

bool RegisterRichTextClass(HINSTANCE instance) {
  for (const RichEditLibrary& candidate : kRichEditLibraries) {
    HMODULE library = LoadSystemLibrary(candidate.library, kLibInSystemFolder, nullptr);
    WNDCLASSEXW info{};
    if (!library || !FindRichEditClass(library, candidate.className, &info)) continue;
    g_richEditProc = info.lpfnWndProc;
    info.lpfnWndProc = RichTextProc;
    info.hInstance = instance;
    info.lpszClassName = kRichTextClass;
    // Lets windows created under other module instances of the process find the class.
    info.style |= CS_GLOBALCLASS;
    // A failure here ends the search; later candidates are not tried.
    if (!RegisterClassExW(&info)) {
      g_richEditProc = nullptr;
      return false;
    }
    g_baseClass = candidate.className;
    return true;
  }
  return false;
}

void UnregisterRichTextClass(HINSTANCE instance) {
  if (!g_richEditProc) return;
  // Windows of this class must be gone by now, because RichTextProc forwards through the pointer
  // cleared next.
  UnregisterClassW(kRichTextClass, instance);
  g_richEditProc = nullptr;
  g_baseClass = nullptr;
}

const wchar_t* RichTextBaseClass() { return g_baseClass; }

}  // namespace vel
