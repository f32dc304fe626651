/*
 * Keeps the listener windows of a symbol in its record's run-time part and tells them of changes.
 * A change restarts a timer on the main window and then messages the listeners directly, while the
 * page refresh waits until the timer's handler calls SendRefresh.
 */
#include "variables/symbol_notify.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "containers/record_types.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// The listener slots live in the record's run-time part.
struct SymbolListeners : RecordRuntime {
  std::array<HWND, kSymbolListenerSlots> slots{};
  // Equals the number of non-null slots; adding and removing must keep the two in step, since
  // notification stops early on zero.
  uint32_t count = 0;
};

// Read by test drivers on other threads.
std::atomic<uint64_t> g_refreshPasses{0};

// Null both when there is no run-time part and when it is of another type.
SymbolListeners* Listeners(const Record& symbol) {
  return symbol.runtime ? dynamic_cast<SymbolListeners*>(symbol.runtime.get()) : nullptr;
}

}  // namespace

bool AddSymbolListener(Record& symbol, HWND window) {
  if (!window || !IsRecordOf(&symbol, rec::symb::kTag)) return false;
  SymbolListeners* listeners = Listeners(symbol);
  if (!listeners) {
    if (symbol.runtime) return false;  // another owner's run-time part
    symbol.runtime = std::make_unique<SymbolListeners>();
    listeners = static_cast<SymbolListeners*>(symbol.runtime.get());
  }
  auto& slots = listeners->slots;
  if (std::find(slots.begin(), slots.end(), window) != slots.end()) return false;
  // Null marks a free slot, which is why a null window is refused above.
  auto free = std::find(slots.begin(), slots.end(), nullptr);
  if (free == slots.end()) return false;
  *free = window;
  ++listeners->count;
  return true;
}

// Other windows keep their slots; the gap is reused by a later registration.
bool RemoveSymbolListener(Record& symbol, HWND window) {
  SymbolListeners* listeners = Listeners(symbol);
  if (!listeners || !window) return false;
  auto found = std::find(listeners->slots.begin(), listeners->slots.end(), window);
  if (found == listeners->slots.end()) return false;
  *found = nullptr;
  --listeners->count;
  return true;
}

uint32_t SymbolListenerCount(const Record& symbol) {
  const SymbolListeners* listeners = Listeners(symbol);
  return listeners ? listeners->count : 0;
}

void NotifySymbolChanged(Record& symbol, const wchar_t* value) {
  if (HWND main = HostMainWindow(); main && HostRefreshWanted()) {
    // Setting a timer with the same id replaces the pending one: changes at 0, 4 and 8 ms leave
    // one timer, due around 18 ms.
    SetTimer(main, kRefreshTimerId, kRefreshTimerDelay, nullptr);
  }
  const SymbolListeners* listeners = Listeners(symbol);
  if (!listeners || listeners->count == 0) return;
  // A listener may register or remove windows while it handles the message.
  const auto slots = listeners->slots;
  // Walks the copy, so a window removed during this pass is still messaged and one added waits for
  // the next change.
  for (HWND window : slots) {
    if (window) SendMessageW(window, kMsgSymbolChanged, reinterpret_cast<WPARAM>(&symbol), reinterpret_cast<LPARAM>(value));
  }
}

void SendRefresh(HWND window, const HWND* pages, size_t count) {
  // Stopped first: a page that changes a symbol while refreshing restarts it.
  if (window) KillTimer(window, kRefreshTimerId);
  // Counts the pass even when there are no pages to refresh.
  ++g_refreshPasses;
  for (size_t i = 0; i < count; ++i) {
    if (pages[i]) SendMessageW(pages[i], kMsgRefresh, 0, 0);
  }
}

uint64_t RefreshPassCount() { return g_refreshPasses.load(); }

}  // namespace vel
