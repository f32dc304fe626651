/*
 * Keeps the open modeless dialogs in a fixed array, oldest first, of which the first count slots
 * are in use and hold no duplicates.
 */
#include "setup/modeless_dialogs.h"

#include <algorithm>
#include <array>

#include "engine/action_handlers.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// Process-wide, like the dialogs it lists; only window handles, nothing to free.
struct ModelessStack {
  std::array<HWND, kModelessStackLimit> windows{};
  size_t count = 0;
};

ModelessStack g_stack;

HWND* Begin() { return g_stack.windows.data(); }
// One past the last used slot, so searches never see the cleared ones behind it.
HWND* End() { return g_stack.windows.data() + g_stack.count; }

}  // namespace

void PushModeless(HWND window) {
  if (!window) return;
  HWND* found = std::find(Begin(), End(), window);
  if (found != End()) {
    std::rotate(found, found + 1, End());  // the entry moves to the top
    return;
  }
  // Tested after the search, so a listed window can still move to the top when all 16 slots are
  // taken.
  if (g_stack.count == kModelessStackLimit) return;
  g_stack.windows[g_stack.count++] = window;
}

HWND RemoveModeless(HWND window) {
  HWND* found = std::find(Begin(), End(), window);
  if (found != End()) {
    // Removing B from A, B, C rotates to A, C, B; dropping the last slot leaves A, C in order.
    std::rotate(found, found + 1, End());
    g_stack.windows[--g_stack.count] = nullptr;
  }
  return TopModeless();
}

HWND TopModeless() { return g_stack.count ? g_stack.windows[g_stack.count - 1] : nullptr; }

size_t ModelessCount() { return g_stack.count; }

HWND OwnerWindow(const EventBlock* context) {
  if (HWND page = ContextOwner(context)) return page;
  if (HWND top = TopModeless()) return top;
  SetupState* state = CurrentSetup();
  return state ? state->MainWindow : nullptr;
}

}  // namespace vel
