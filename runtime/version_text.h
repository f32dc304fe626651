#pragma once
// Versions, GUIDs, byte strings and dates between their numeric and text forms.
// A version a.b.c.d is held as MS = a << 16 | b and LS = c << 16 | d, or as
// one u64 with MS in the high half; versions compare as these numbers.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vel {

constexpr uint64_t PackVersion(uint32_t ms, uint32_t ls) { return (static_cast<uint64_t>(ms) << 32) | ls; }

std::wstring FormatVersion(uint64_t version);           // "%u.%u.%u.%u"
std::wstring FormatVersion(uint32_t ms, uint32_t ls);

enum class VersionSyntax {
  Lenient,  // "." or "," between the parts, white space around them
  Strict,   // "." only, no white space
};

// Up to four decimal parts, each modulo 65536, missing ones 0. Returns the end
// of the parsed text (text itself when it does not start with a number).
const wchar_t* ParseVersion(const wchar_t* text, VersionSyntax syntax, uint32_t* ms, uint32_t* ls);

// Number of dot-separated groups of digits at the start of the text (after
// leading white space); end receives the end of the last group.
unsigned CountVersionParts(const wchar_t* text, const wchar_t** end = nullptr);

int CompareVersions(uint32_t aMs, uint32_t aLs, uint32_t bMs, uint32_t bLs);  // 1, -1 or 0

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", empty for a null GUID.
std::wstring FormatGuid(const GUID* guid);
// Reads "{", three hexadecimal numbers separated by "-", two bytes, "-", six
// bytes and an optional "}"; stops at the first character that does not fit
// and returns its position. complete tells whether all sixteen bytes were read.
const wchar_t* ParseGuid(const wchar_t* text, GUID* guid, bool* complete = nullptr);

// Two upper-case digits per byte, then the separator when it is not 0; stops
// when the buffer (first, last) is full. Returns the terminator's address.
wchar_t* BytesToHex(wchar_t* first, wchar_t* last, const uint8_t* bytes, size_t count, wchar_t separator);
// Bytes of one or two hexadecimal digits, each after optional white space, up
// to maximum; stops at the first character that is not a hexadecimal digit.
size_t HexToBytes(const wchar_t* text, uint8_t* bytes, size_t maximum);

// Mode: bits 0-3 the date part (1 "YYYYMMDD", 2 "YYYY-MM-DD", 3 short and 4
// long locale date), bits 4-7 the time part (16 "HHMMSS", 32 "HH:MM:SS", 48
// locale time), 0x1000 "T" instead of a space between the two.
enum DateTimeMode : unsigned {
  kDateCompact = 1,
  kDateDashed = 2,
  kDateShort = 3,
  kDateLong = 4,
  kTimeCompact = 16,
  kTimeColons = 32,
  kTimeLocale = 48,
  kDateTimeSeparatorT = 0x1000,
};
std::wstring FormatDateTime(const SYSTEMTIME& time, unsigned mode);

}  // namespace vel
