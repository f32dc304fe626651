#pragma once
// Wizard pages: a dialog template of the container plus a page record ("dlg ")
// whose control records bind the template's items to symbols and whose
// event sequences run on control events. RunPage shows a page, modeless
// always: with the wait flag the engine's own loop waits until the page is
// closed, so that timers, refreshes and other modeless pages keep working.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "containers/object_store.h"
#include "ui/control_styles.h"

namespace vel {

struct PageContext {
  uint32_t kind = 0;               // kPageContextKind
  HWND window = nullptr;
  uint32_t typeTag = 0;            // the page record's type
  SetupDatabase* db = nullptr;
  Record* page = nullptr;
  bool registered = false;         // held by a sequence frame (pages shown without waiting)
  HICON largeIcon = nullptr;
  HICON smallIcon = nullptr;
  int positioning = 0;             // > 0 while the engine moves the page itself
  // The style table; its controls carry pointers into it as a window
  // property, and they are destroyed before the page.
  std::vector<ControlStyleEntry> styles;
};
inline constexpr uint32_t kPageContextKind = 0x45474150;  // "PAGE"

// The closing id of the page, 0 when shown without waiting, -1 on failure
// (its window still exists, the template is missing or the dialog could not
// be made, or the wait failed).
int32_t RunPage(Record& page, SetupDatabase& db, HWND owner, bool wait);

// The action result of a closing button id: Back 5; Retry and Try Again 4;
// Cancel, Abort and No 6; -1 (failure) -2; everything else 0.
int32_t MapPageResult(int32_t buttonId);

// The context of an engine page; null for any other window.
PageContext* FindPageContext(HWND window);

// The page procedure (for RunPage and the tests).
INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vel
