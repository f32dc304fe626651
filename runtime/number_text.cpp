/*
 * Converts integers to text and back through two shared cores. The writers reduce a value to a
 * magnitude and a sign for MagnitudeToText; the readers take both from ParseInteger and then clamp
 * or wrap them to their own width. Because the cores work in 64 bits, the narrower forms need no
 * digit loops of their own.
 */
#include "runtime/number_text.h"

#include <algorithm>
#include <cstdint>

#include "runtime/char_class.h"

namespace vel {
namespace {

constexpr wchar_t kDigits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

unsigned ClampBase(int base) { return base < 2 ? 10u : base > 36 ? 36u : static_cast<unsigned>(base); }

// Digits least significant first (at least one, more while the value is not
// zero and two cells remain), then the sign when a cell is left, then reversed.
wchar_t* MagnitudeToText(wchar_t* first, wchar_t* last, uint64_t magnitude, bool negative, int base) {
  // last is the cell kept for the terminator, so first == last is still valid and yields an empty
  // text.
  if (!first || first > last) return first;
  wchar_t* p = first;
  if (p < last) {  // a buffer of one cell holds only the terminator
    unsigned b = ClampBase(base);
    do {
      *p++ = kDigits[magnitude % b];
      magnitude /= b;
    } while (magnitude != 0 && p < last);
    if (negative && p < last) *p++ = L'-';
  }
  *p = L'\0';
  // -12 stands as "21-" here and turns into "-12"; with room for two digits, 1234 was stored as
  // "43" and reads "34".
  std::reverse(first, p);
  return p;
}

uint64_t Magnitude(int64_t value) {
  // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude 2^63 does not fit
  // int64_t.
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

struct Parsed {
  uint64_t magnitude = 0;  // saturated at UINT64_MAX on overflow
  bool overflow = false;
  bool negative = false;
};

Parsed ParseInteger(const wchar_t* text, const wchar_t** end, int base) {
  Parsed result;
  if (end) *end = text;
  if (!text) return result;
  if (base < 0 || base == 1 || base > 36) return result;
  const wchar_t* p = text;
  while (IsWhiteSpace(*p)) ++p;
  if (*p == L'+' || *p == L'-') result.negative = *p++ == L'-';
  // The prefix counts only with a hex digit after it: in base 16, "0xg" reads as 0 and ends at the
  // "x".
  bool hexPrefix = p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && IsHexDigit(p[2]);
  if (base == 0) base = hexPrefix ? 16 : p[0] == L'0' ? 8 : 10;
  if (base == 16 && hexPrefix) p += 2;
  const wchar_t* digits = p;
  for (;; ++p) {
    int d = IsDecimalDigit(*p) ? *p - L'0' : IsLetter(*p) ? ToLowerAscii(*p) - L'a' + 10 : 99;
    if (d >= base) break;
    // Tested before the multiplication, which could wrap. Digits after an overflow are still
    // consumed, so end lands behind the whole number.
    if (result.magnitude > (UINT64_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
      result.overflow = true;
    } else {
      result.magnitude = result.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
  }
  // No digit was used: the sign is dropped, and end still holds text, even when white space was
  // skipped.
  if (p == digits) return Parsed{};
  if (result.overflow) result.magnitude = UINT64_MAX;
  if (end) *end = p;
  return result;
}

uint64_t ToUnsigned(const Parsed& v, uint64_t maximum) {
  if (v.overflow || v.magnitude > maximum) return maximum;
  // maximum must be all ones, as it also serves as the mask: "-1" gives 0 - 1, cut to 4294967295
  // for 32 bits.
  return (v.negative ? 0 - v.magnitude : v.magnitude) & maximum;
}

}  // namespace

wchar_t* Int32ToText(wchar_t* first, wchar_t* last, int32_t value, int base) {
  return MagnitudeToText(first, last, Magnitude(value), value < 0, base);
}

wchar_t* UInt32ToText(wchar_t* first, wchar_t* last, uint32_t value, int base) {
  return MagnitudeToText(first, last, value, false, base);
}

wchar_t* Int64ToText(wchar_t* first, wchar_t* last, int64_t value, int base) {
  return MagnitudeToText(first, last, Magnitude(value), value < 0, base);
}

wchar_t* UInt64ToText(wchar_t* first, wchar_t* last, uint64_t value, int base) {
  return MagnitudeToText(first, last, value, false, base);
}

int32_t TextToInt32(const wchar_t* text, const wchar_t** end, int base) {
  Parsed v = ParseInteger(text, end, base);
  // A magnitude of exactly 0x80000000 passes and becomes INT32_MIN.
  if (v.negative) return v.magnitude > 0x80000000ull ? INT32_MIN : static_cast<int32_t>(0 - v.magnitude);
  return v.magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(v.magnitude);
}

uint32_t TextToUInt32(const wchar_t* text, const wchar_t** end, int base) {
  Parsed v = ParseInteger(text, end, base);
  return static_cast<uint32_t>(ToUnsigned(v, UINT32_MAX));
}

uint64_t TextToUInt64(const wchar_t* text, const wchar_t** end, int base) {
  Parsed v = ParseInteger(text, end, base);
  return ToUnsigned(v, UINT64_MAX);
}

}  // namespace vel
