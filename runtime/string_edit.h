#pragma once
// Counting, in-place edits, skipping and trimming. White space is code units
// 9 to 13 and 32.
#include <cstddef>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

size_t CountChar(TextView text, wchar_t c);
// In place on a terminated string; return the new terminator (null for null).
wchar_t* RemoveChar(wchar_t* text, wchar_t c);
void ReplaceChar(wchar_t* text, wchar_t from, wchar_t to);

// Copies text into (first, last), replacing every occurrence of pattern
// (ignoring case, A to Z only) by replacement; an empty pattern copies text.
wchar_t* ReplaceAllIgnoreCase(wchar_t* first, wchar_t* last, TextView text, TextView pattern, TextView replacement);

// The rest of text after the skipped characters; it ends where text ends.
std::wstring_view SkipWhiteSpace(TextView text);
std::wstring_view SkipToWhiteSpace(TextView text);
std::wstring_view SkipIdentifier(TextView text);  // letters, digits, "_" and "."

std::wstring_view TrimTrailing(TextView text);
std::wstring_view Trim(TextView text);
// Both ends, in place: leading white space is removed by moving the text down.
// Returns the new terminator (null for null).
wchar_t* TrimInPlace(wchar_t* text);

}  // namespace vel
