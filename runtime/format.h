#pragma once
// printf-style wide formatting into bounded buffers, with the Windows
// convention: %s takes a UTF-16 string, %hs an 8-bit one, %c a UTF-16 character,
// l on an integer means 32 bits, I64 64 bits. The POSIX form rewrites each
// format for the C library, so the same format gives the same text there.
#include <cstdarg>
#include <string>

namespace vel {

// Writes at most last - first characters and a terminator (at last at the
// latest); returns the address of the terminator. Truncation is silent; a null
// format writes an empty string; a null first or first > last writes nothing.
wchar_t* FormatBounded(wchar_t* first, wchar_t* last, const wchar_t* format, ...);
wchar_t* FormatBoundedV(wchar_t* first, wchar_t* last, const wchar_t* format, va_list args);

// Unbounded convenience form for callers that keep the result as a std::wstring.
std::wstring FormatText(const wchar_t* format, ...);
std::wstring FormatTextV(const wchar_t* format, va_list args);

}  // namespace vel
