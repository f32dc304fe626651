#pragma once
// The progress model and its operations. The engine reports what it does and
// how far it got; the model publishes it through built-in symbols that the
// progress pages bind controls to: 501 VlsActionName (status text), 500
// VlsActionItem (item text), 504 VlsProgress (value), 527 VlsProgressRange
// and 528 VlsProgressPos. Without a loaded database the model changes but
// nothing is published.
//
// The overall value runs from 0 to 1000 (tenths of a percent). An operation
// that knows its amount of work opens a band (its share of the value and its
// unit count) and reports units; the band's end is where the next one starts.
// Negative values are the busy indication (a bound bar shows the absolute
// value, a percentage text nothing).
#include <windows.h>

#include <cstdint>

namespace vel {

// 500, 501, 504 and 528 are named in variables/symbols.h (kSymbolActionItem,
// kSymbolActionName, kSymbolProgress, kSymbolProgressPos).
inline constexpr uint32_t kProgressRangeSymbol = 527;  // VlsProgressRange

inline constexpr int32_t kProgressLimit = 1000;
inline constexpr size_t kProgressStackDepth = 8;
inline constexpr UINT kBusyTickMilliseconds = 100;
inline constexpr int32_t kBusyStep = -2;

// idOrText: a string id below 0x10000 (loaded in the UI language) or a text.
// 501 := the text, 500 := empty, trace 0x72009 "%s" (the text), then pending
// messages run.
void SetStatusText(uintptr_t idOrText);
inline void SetStatusText(const wchar_t* text) { SetStatusText(reinterpret_cast<uintptr_t>(text)); }
// 500 := the text, then pending messages run.
void SetStatusItem(uintptr_t idOrText);
inline void SetStatusItem(const wchar_t* text) { SetStatusItem(reinterpret_cast<uintptr_t>(text)); }

// The whole model := 0 (with the cancel flags); 500, 501 and 504 := empty;
// pending messages run.
void ResetProgress();

// A band of width tenths of a percent from the current value, counting range
// units; position := 0. 527 and 528 are published when they change.
void BeginProgressBand(int32_t width, uint64_t range);
// position += units (528); value := the band's share done, or with range 0 a
// value that wanders inside the band (the total is not known).
void AdvanceProgress(uint64_t units);

// With wrap the value becomes its remainder by 1000 (sign kept: -1002 gives
// -2, 1500 gives 500); without it is clamped to -1000..1000. 504 is published
// when the value changes. Returns the previous value.
int32_t SetProgressValue(int32_t value, bool wrap);
int32_t StepProgressValue(int32_t delta, bool wrap);

// Saves range, position, value, band and CancelSuppressed; false when 8 are
// already saved (nothing changes then).
bool PushProgress();
// Restores the last saved model, publishing 527, 528 and 504 when they
// change; false when none is saved.
bool PopProgress();
// The number of saved models.
size_t ProgressDepth();

// Reference-counted busy indication: the first BusyBegin sets the value to 0
// and starts a 100 ms thread timer that moves it by -2 (wrapping: 0, -2, ...,
// -998, 0, ...); the last BusyEnd stops it and restores the earlier value (0
// when that was negative). An unbalanced BusyEnd does nothing.
void BusyBegin();
void BusyEnd();
uint32_t BusyCount();

// The archive reader's extraction progress: operation 2 advances by units and
// polls for cancellation; 1223 (ERROR_CANCELLED) when the run is cancelled.
DWORD ExtractionProgressCallback(uint32_t operation, uint64_t units);

}  // namespace vel
