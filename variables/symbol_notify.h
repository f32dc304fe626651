#pragma once
// Change notification of symbols. Each symbol has sixteen listener slots:
// windows that receive MsgSymbolChanged (wParam the symbol record, lParam its
// new value text) synchronously on every change. Every change also (re)starts
// the 10 ms refresh timer on the main window, so that a burst of changes ends
// in one refresh (MsgRefresh) of the open wizard pages.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "containers/object_store.h"

namespace vel {

inline constexpr UINT kMsgSymbolChanged = WM_APP + 0xC0;  // 0x80C0
inline constexpr UINT kMsgRefresh = WM_APP + 0xC3;        // 0x80C3
inline constexpr UINT_PTR kRefreshTimerId = 0xABCD;
inline constexpr UINT kRefreshTimerDelay = 10;  // milliseconds
inline constexpr size_t kSymbolListenerSlots = 16;

// Registers a window in a free slot of the symbol; false when the record is
// no symbol, the window is null or already registered, or all slots are taken.
bool AddSymbolListener(Record& symbol, HWND window);
// Frees the window's slot; false when it was not registered.
bool RemoveSymbolListener(Record& symbol, HWND window);
// The number of registered listener windows.
uint32_t SymbolListenerCount(const Record& symbol);

// Step 5 of every change: restarts the refresh timer on the host's main
// window (nothing without one), then sends MsgSymbolChanged to each listener.
void NotifySymbolChanged(Record& symbol, const wchar_t* value);

// For the main window's WM_TIMER handler: stops timer 0xABCD on window and
// sends MsgRefresh to each of the pages in order.
void SendRefresh(HWND window, const HWND* pages, size_t count);

// How many refresh passes SendRefresh made in this process: lets a test see
// that a burst of changes cost one pass.
uint64_t RefreshPassCount();

}  // namespace vel
