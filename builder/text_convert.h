#pragma once
// Text helpers of the builder: UTF-8 and UTF-16 conversion, case folding for
// names that the runtime compares without regard to case, and GUID texts.
// Everything here is the builder's own code, so that a project gives the same
// package whichever system builds it.
#include <string>
#include <string_view>

#include "builder/guid.h"
#include "builder/utf8_text.h"

namespace vel::builder {

// UTF-8 as text, each ill-formed sequence (its longest valid beginning, or
// one byte) given as U+FFFD; DecodeUtf8 (utf8_text.h) refuses them instead.
std::wstring Utf8ToWide(std::string_view text);
// UTF-8 of the text's code points; a lone surrogate is given as U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// The text in Windows-1252 (the code page's own mapping, its five unassigned
// bytes included); "?" for a character it lacks.
std::string ToWindows1252(std::wstring_view text);
// The upper case the runtime compares names in: only a to z fold
// (to A to Z), every other unit stays as it is.
std::wstring UpperInvariant(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace vel::builder
