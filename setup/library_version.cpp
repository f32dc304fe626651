/*
 * Builds the library's identity strings from compile-time macros and traces them as one banner
 * line.
 */
#include "setup/library_version.h"

#include <cstring>

#include "runtime/format.h"
#include "runtime/trace_log.h"
#include "setup/setup_state.h"
#include "setup/version_config.h"

namespace vel {
namespace {

// Two steps let the argument expand before L is pasted on; one step would give the token
// LVEL_LIBRARY_VERSION_TEXT.
#define VEL_WIDEN2(x) L##x
#define VEL_WIDEN(x) VEL_WIDEN2(x)

// __DATE__ ("Mmm dd yyyy") as yyyy-mm-dd.
std::wstring BuildDate() {
  // Three letters per month: "Mar" matches at offset 6, where i is 2, and gives 3.
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* date = __DATE__;
  int month = 1;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(kMonths + 3 * i, date, 3) == 0) month = i + 1;
  // Days below 10 are padded with a space: "Jan  5 2025" gives 0 * 10 + 5.
  int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
  int year = (date[7] - '0') * 1000 + (date[8] - '0') * 100 + (date[9] - '0') * 10 + (date[10] - '0');
  return FormatText(L"%04d-%02d-%02d", year, month, day);
}

}  // namespace

std::wstring LibraryVersionText() {
  return FormatText(L"%s (%s %s)", VEL_WIDEN(VEL_LIBRARY_VERSION_TEXT), BuildDate().c_str(),
                    VEL_WIDEN(VEL_BUILD_CONFIGURATION));
}

std::wstring LibraryBuildNumber() { return VEL_WIDEN(VEL_LIBRARY_BUILD_TEXT); }

void TraceLibraryBanner() {
  std::wstring version = LibraryVersionText();
  std::wstring build = LibraryBuildNumber();
  TraceArgs(kTraceLibraryBanner, kLibraryBanner, version.c_str(), kLibraryDescription, build.c_str());
}

}  // namespace vel
