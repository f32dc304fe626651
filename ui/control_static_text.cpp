// Static texts ("c010") show the bound symbol as it is, as a size in
// kilobytes, or as a percentage of a progress position in tenths. Progress
// symbols change often: an unchanged size or percentage is not set again.
#include <cwchar>
#include <string>

#include "containers/builtin_strings.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "ui/control_type_handlers.h"
#include "ui/window_text.h"

namespace vel {
namespace {

enum DisplayMode : int32_t { kShowText = 0, kShowSize = 1, kShowPercent = 2 };

// The leading decimal digits (after white space and a sign when signed is
// allowed); a number too large for 64 bits saturates.
void ParseDecimal(const wchar_t* text, bool allowSign, bool* negative, uint64_t* value) {
  while (*text == L' ' || *text == L'\t') ++text;
  *negative = false;
  if (allowSign && (*text == L'-' || *text == L'+')) *negative = *text++ == L'-';
  uint64_t n = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    const uint64_t digit = static_cast<uint64_t>(*text - L'0');
    n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
  }
  *value = n;
}

std::wstring SizeText(const wchar_t* value) {
  bool negative = false;
  uint64_t bytes = 0;
  ParseDecimal(value, false, &negative, &bytes);
  // Whole kilobytes, rounded up (without the overflow of bytes + 1023).
  const uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  wchar_t number[32];
  swprintf(number, 32, L"%llu", static_cast<unsigned long long>(kilobytes));
  return number + LoadRunString(kStringKilobytes);
}

// False for a negative position: the text stays as it is.
bool PercentText(const wchar_t* value, std::wstring* text) {
  bool negative = false;
  uint64_t tenths = 0;
  ParseDecimal(value, true, &negative, &tenths);
  if (negative && tenths != 0) return false;
  if (tenths > UINT32_MAX - 9) tenths = UINT32_MAX - 9;
  wchar_t percent[32];
  swprintf(percent, 32, L"%u %%", static_cast<unsigned>((tenths + 9) / 10));
  *text = percent;
  return true;
}

}  // namespace

void StaticTextUpdate(ControlContext& control, const wchar_t* value) {
  switch (Get(*control.record, rec::c010::DisplayMode)) {
    case kShowSize:
      SetWindowTextIfChanged(control.window, SizeText(value).c_str());
      return;
    case kShowPercent: {
      std::wstring text;
      if (PercentText(value, &text)) SetWindowTextIfChanged(control.window, text.c_str());
      return;
    }
    default:
      SetWindowTextW(control.window, value);  // may be longer than the comparison reaches
      return;
  }
}

}  // namespace vel
