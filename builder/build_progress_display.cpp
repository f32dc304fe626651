/*
 * Rewrites one progress line on standard error and ends with a summary, both timed from the
 * construction of the object. Show may be called as often as progress is made, since it limits its
 * own redraws. It also keeps the latest progress, from which Finish works out the rate, so Finish
 * belongs after the last Show.
 */
#include "builder/build_progress_display.h"

#include <chrono>
#include <cwchar>

#include "builder/console_output.h"

namespace vel::builder {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr uint64_t kRedrawMs = 100;

// A steady clock, so that setting the system time during a build cannot bend the elapsed time.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// A larger unit starts at ten of it: 5000 stays "5000 bytes", 10240 becomes "10.0 KiB" and two
// mebibytes are still "2048.0 KiB".
std::wstring SizeText(uint64_t bytes) {
  wchar_t text[64];
  if (bytes >= 10u << 20) swprintf(text, 64, L"%.1f MiB", bytes / 1048576.0);
  else if (bytes >= 10u << 10) swprintf(text, 64, L"%.1f KiB", bytes / 1024.0);
  else swprintf(text, 64, L"%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

BuildProgressDisplay::BuildProgressDisplay() : on_(ErrIsTerminal()), start_(NowMs()) {}

double BuildProgressDisplay::Seconds() const { return (NowMs() - start_) / 1000.0; }

void BuildProgressDisplay::Show(const BuildProgress& progress) {
  last_ = progress;
  if (!on_) return;
  uint64_t now = NowMs();
  bool done = progress.bytesDone >= progress.bytesTotal;
  // The first and the completed state are drawn whatever the interval.
  if (shown_ && !done && now - lastShown_ < kRedrawMs) return;
  lastShown_ = now;
  shown_ = true;
  double seconds = Seconds();
  // An empty total counts as 100 percent, which also avoids a division by zero.
  unsigned percent = progress.bytesTotal ? static_cast<unsigned>(progress.bytesDone * 100 / progress.bytesTotal) : 100;
  // In the first 0.05 seconds no rate is given, as the divisor would be close to zero.
  std::wstring rate = seconds > 0.05 ? L", " + SizeText(static_cast<uint64_t>(progress.bytesDone / seconds)) + L"/s" : L"";
  // Erased to the end of the line: a shorter line leaves nothing of a longer one.
  WriteErr(L"\r" + std::to_wstring(progress.filesScanned) + L" files scanned, compressed " +
           SizeText(progress.bytesDone) + L" of " + SizeText(progress.bytesTotal) + L" (" + std::to_wstring(percent) +
           L"%)" + rate + L"\x1b[K");
}

void BuildProgressDisplay::Finish(const BuildReport* report) {
  if (!on_) return;
  if (shown_) WriteErr(L"\r\x1b[K");
  if (!report) return;
  double seconds = Seconds();
  wchar_t time[32];
  swprintf(time, 32, L"%.1f s", seconds);
  std::wstring rate = seconds > 0.05 ? L", " + SizeText(static_cast<uint64_t>(last_.bytesDone / seconds)) + L"/s" : L"";
  WriteErr(L"built in " + std::wstring(time) + L": " + SizeText(report->payloadBytes) + L" of files into " +
           SizeText(report->packageBytes) + rate + L"\n");
}

}  // namespace vel::builder
