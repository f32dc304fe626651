/*
 * Keeps one progress model and mirrors its changes into built-in symbols. BeginProgressBand opens
 * a band at the current value, AdvanceProgress turns finished units into a value from that band,
 * and SetProgressValue bounds, stores and publishes it. PushProgress and PopProgress let a nested
 * operation use the same model and then give it back.
 */
#include "ui/progress.h"

#include <algorithm>
#include <array>
#include <string>

#include "containers/resource_strings.h"
#include "engine/cancel_query.h"
#include "runtime/trace_log.h"
#include "ui/ui_host.h"
#include "variables/symbols.h"

namespace vel {
namespace {

// The part of the model that a nested operation borrows and gives back.
struct SavedProgress {
  uint64_t range;
  uint64_t position;
  int32_t value;
  int32_t bandStart;
  int32_t bandEnd;
  uint32_t cancelSuppressed;
};

// Entries below count are in use; the last one is restored first.
struct ProgressStack {
  std::array<SavedProgress, kProgressStackDepth> models{};
  size_t count = 0;
};
ProgressStack g_stack;

// Windows maps no memory below 0x10000, so an id and a text pointer cannot be confused. Zero gives
// an empty text.
std::wstring TextOf(uintptr_t idOrText) {
  if (idOrText >= 0x10000) return reinterpret_cast<const wchar_t*>(idOrText);
  return idOrText ? LoadRunString(static_cast<uint16_t>(idOrText)) : std::wstring();
}

void Publish(uint32_t number, const wchar_t* text) {
  if (SetupDatabase* db = UiDatabase()) SetSymbolValue(*db, number, text);
}
void PublishValue(int32_t value) {
  if (SetupDatabase* db = UiDatabase()) SetSymbolInteger(*db, kSymbolProgress, value);
}
void PublishRange(uint64_t range) {
  if (SetupDatabase* db = UiDatabase()) SetSymbolUnsigned64(*db, kProgressRangeSymbol, range);
}
void PublishPosition(uint64_t position) {
  if (SetupDatabase* db = UiDatabase()) SetSymbolUnsigned64(*db, kSymbolProgressPos, position);
}

int32_t SaturateToInt32(__int128 value) {
  return static_cast<int32_t>(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void SetStatusText(uintptr_t idOrText) {
  std::wstring text = TextOf(idOrText);
  Publish(kSymbolActionName, text.c_str());
  // The old item belongs to the previous action.
  Publish(kSymbolActionItem, L"");
  TraceFormat(kTraceStatusText, text.c_str());
  UiPumpMessages();
}

void SetStatusItem(uintptr_t idOrText) {
  std::wstring text = TextOf(idOrText);
  Publish(kSymbolActionItem, text.c_str());
  UiPumpMessages();
}

void ResetProgress() {
  UiProgress() = ProgressModel{};
  Publish(kSymbolActionItem, L"");
  Publish(kSymbolActionName, L"");
  Publish(kSymbolProgress, L"");
  UiPumpMessages();
}

void BeginProgressBand(int32_t width, uint64_t range) {
  ProgressModel& model = UiProgress();
  // With value 200 and width 300 the band runs from 200 to 500.
  model.bandStart = model.value;
  model.bandEnd = SaturateToInt32(static_cast<__int128>(model.value) + width);
  if (model.range != range) {
    model.range = range;
    PublishRange(range);
  }
  if (model.position != 0) {
    model.position = 0;
    PublishPosition(0);
  }
}

void AdvanceProgress(uint64_t units) {
  ProgressModel& model = UiProgress();
  if (units != 0) {
    model.position += units;
    PublishPosition(model.position);
  }
  const int64_t width = static_cast<int64_t>(model.bandEnd) - model.bandStart;
  __int128 value = model.bandStart;
  // With band 200 to 500, range 4000 and position 1000 the value is 200 + 300 * 1000 / 4000 = 275;
  // 128 bits keep the product from overflowing. Without a range the value moves one step per 1024
  // units and starts over at the width: position 512000 gives 500 % 300 = 200, so value 400. A
  // width below 1 counts as 1, which avoids a remainder by zero.
  if (model.range != 0) {
    value += static_cast<__int128>(width) * model.position / model.range;
  } else {
    // The total is unknown: wander inside the band.
    value += static_cast<int64_t>((model.position / 1024) % static_cast<uint64_t>(std::max<int64_t>(width, 1)));
  }
  SetProgressValue(SaturateToInt32(value), false);
}

int32_t SetProgressValue(int32_t value, bool wrap) {
  ProgressModel& model = UiProgress();
  const int32_t previous = model.value;
  // The two modes differ at the limit itself: 1000 wraps to 0 but passes the clamp unchanged.
  value = wrap ? value % kProgressLimit : std::clamp(value, -kProgressLimit, kProgressLimit);
  if (value != previous) {
    model.value = value;
    PublishValue(value);
  }
  return previous;
}

int32_t StepProgressValue(int32_t delta, bool wrap) {
  // The sum is made in 128 bits and saturated, so a large delta cannot overflow before the wrap or
  // clamp.
  return SetProgressValue(SaturateToInt32(static_cast<__int128>(UiProgress().value) + delta), wrap);
}

bool PushProgress() {
  if (g_stack.count == kProgressStackDepth) return false;
  const ProgressModel& model = UiProgress();
  // The model itself is not reset, so the nested operation starts from the outer values.
  // CancelMarked is not saved: a cancellation marked in the nested operation survives PopProgress.
  g_stack.models[g_stack.count++] = SavedProgress{model.range,     model.position, model.value,
                                                  model.bandStart, model.bandEnd,  model.CancelSuppressed};
  return true;
}

bool PopProgress() {
  if (g_stack.count == 0) return false;
  // The slot keeps its contents until the next push, so the reference stays valid after the count
  // drops.
  const SavedProgress& saved = g_stack.models[--g_stack.count];
  ProgressModel& model = UiProgress();
  model.bandStart = saved.bandStart;
  model.bandEnd = saved.bandEnd;
  model.CancelSuppressed = saved.cancelSuppressed;
  if (model.range != saved.range) {
    model.range = saved.range;
    PublishRange(saved.range);
  }
  if (model.position != saved.position) {
    model.position = saved.position;
    PublishPosition(saved.position);
  }
  if (model.value != saved.value) {
    model.value = saved.value;
    PublishValue(saved.value);
  }
  return true;
}

size_t ProgressDepth() { return g_stack.count; }

DWORD ExtractionProgressCallback(uint32_t operation, uint64_t units) {
  if (operation != 2) return 0;
  // The units are counted before the poll, so the position includes this piece even when the run
  // is cancelled here.
  AdvanceProgress(units);
  return PollCancel(true) ? ERROR_CANCELLED : 0;
}

}  // namespace vel
