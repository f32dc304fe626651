#pragma once
// The integer syntax of conditions: an optional sign, then decimal digits or
// "0x"/"0X" and hexadecimal digits, not followed by a letter or "_". Values
// are read with the usual base rules (0x hexadecimal, a leading 0 octal,
// else decimal).
#include <cstdint>

#include "runtime/text_view.h"

namespace vel {

// When text starts with an integer: true, its value and the end of it.
bool ScanInteger(const wchar_t* text, int64_t* value, const wchar_t** end);

// The whole text (white space around it allowed) is one integer.
bool IsIntegerText(const wchar_t* text);

// A signed 64-bit number with the base rules (leading white space skipped);
// 0 when the text does not start with one.
int64_t TextToInt64(const wchar_t* text, int base = 0);

}  // namespace vel
