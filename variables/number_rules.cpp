/*
 * Reads signed integers from text, with a strict and a lenient way in. ScanInteger accepts a
 * number at the very start of the text and reports where it ends, and IsIntegerText builds on it
 * to test a whole text, allowing white space around the number. TextToInt64 instead converts what
 * it can and gives 0 when no digit is found. Both ways read the magnitude unsigned and leave sign
 * and limits to Signed.
 */
#include "variables/number_rules.h"

#include "runtime/char_class.h"
#include "runtime/number_text.h"

namespace vel {
namespace {

bool IsWordCharacter(wchar_t c) { return IsLetter(c) || c == L'_'; }

// Saturates like the standard conversions.
int64_t Signed(uint64_t magnitude, bool negative) {
  // A magnitude of exactly 2^63 counts as too large in both directions, yet for negative numbers
  // INT64_MIN is its true value. Magnitudes up to kMax can be negated without overflow.
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (negative) return magnitude > kMax ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude > kMax ? INT64_MAX : static_cast<int64_t>(magnitude);
}

}  // namespace

// value and end may be null, and neither is written unless the scan succeeds.
bool ScanInteger(const wchar_t* text, int64_t* value, const wchar_t** end) {
  const wchar_t* p = text ? text : L"";
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  const wchar_t* digits = p;
  uint64_t magnitude = 0;
  // Requires a digit after the x. A bare "0x" goes to the decimal branch, which reads the 0, and
  // is then refused because a letter follows.
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && IsHexDigit(p[2])) {
    p += 2;
    while (IsHexDigit(*p)) ++p;
    magnitude = TextToUInt64(digits, nullptr, 16);
  } else {
    if (!IsDecimalDigit(*p)) return false;
    while (IsDecimalDigit(*p)) ++p;
    magnitude = TextToUInt64(digits, nullptr, 0);
  }
  // A number must not run into a word: "12ab" fails, while "12)" succeeds with end at the
  // parenthesis.
  if (IsWordCharacter(*p)) return false;
  if (value) *value = Signed(magnitude, negative);
  if (end) *end = p;
  return true;
}

bool IsIntegerText(const wchar_t* text) {
  const wchar_t* p = text ? text : L"";
  while (IsWhiteSpace(*p)) ++p;
  const wchar_t* end = p;
  if (!ScanInteger(p, nullptr, &end)) return false;
  while (IsWhiteSpace(*end)) ++end;
  return *end == 0;
}

int64_t TextToInt64(const wchar_t* text, int base) {
  const wchar_t* p = text ? text : L"";
  while (IsWhiteSpace(*p)) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  // Also stops a second sign: "--5" gives 0.
  if (!IsDecimalDigit(*p)) return 0;
  uint64_t magnitude = TextToUInt64(p, nullptr, base);
  return Signed(magnitude, negative);
}

}  // namespace vel
