#pragma once
// Integers to text and back.
#include <cstdint>

namespace vel {

// Into (first, last) with a base: below 2 means 10, above 36 means 36; digits
// are 0-9 then upper-case A-Z; a negative value gets a leading "-". When the
// buffer is short the least significant digits are kept (then the sign when a
// cell is left for it). Returns the terminator.
wchar_t* Int32ToText(wchar_t* first, wchar_t* last, int32_t value, int base = 10);
wchar_t* UInt32ToText(wchar_t* first, wchar_t* last, uint32_t value, int base = 10);
wchar_t* Int64ToText(wchar_t* first, wchar_t* last, int64_t value, int base = 10);
wchar_t* UInt64ToText(wchar_t* first, wchar_t* last, uint64_t value, int base = 10);

// The rules of the standard wide string-to-integer conversions: leading white
// space and a sign are skipped; base 0 takes 16 after "0x", 8 after a leading 0,
// else 10; base 16 accepts a "0x" prefix; a value out of range saturates (the
// unsigned forms negate a value with a "-" sign). end, when given, receives the
// address after the last digit used, or text when none was. A null text gives 0
// and a null end.
int32_t TextToInt32(const wchar_t* text, const wchar_t** end = nullptr, int base = 10);
uint32_t TextToUInt32(const wchar_t* text, const wchar_t** end = nullptr, int base = 10);
uint64_t TextToUInt64(const wchar_t* text, const wchar_t** end = nullptr, int base = 10);

}  // namespace vel
