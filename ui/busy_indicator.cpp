// The busy indication of the progress model (progress.h).
#include "ui/progress.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

struct BusyState {
  uint32_t count = 0;
  UINT_PTR timer = 0;
  int32_t remembered = 0;  // the value before the first BusyBegin
};
BusyState g_busy;

void CALLBACK BusyTick(HWND, UINT, UINT_PTR, DWORD) { StepProgressValue(kBusyStep, true); }

}  // namespace

void BusyBegin() {
  if (g_busy.count++ != 0) return;
  g_busy.timer = SetTimer(nullptr, 0, kBusyTickMilliseconds, BusyTick);
  g_busy.remembered = SetProgressValue(0, true);
}

void BusyEnd() {
  if (g_busy.count == 0 || --g_busy.count != 0) return;
  if (g_busy.timer) KillTimer(nullptr, g_busy.timer);
  g_busy.timer = 0;
  SetProgressValue(g_busy.remembered < 0 ? 0 : g_busy.remembered, false);
}

uint32_t BusyCount() { return g_busy.count; }

}  // namespace vel
