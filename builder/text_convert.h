#pragma once
// Text helpers of the builder: UTF-8 and UTF-16 conversion, case folding for
// names that the runtime compares without regard to case, and GUID texts.
#include <windows.h>

#include <string>
#include <string_view>

namespace vel::builder {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// Upper case with the invariant culture, as the runtime's case-insensitive comparisons do.
std::wstring UpperInvariant(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional on input).
bool ParseGuid(std::wstring_view text, GUID& out);
std::wstring GuidText(const GUID& guid);

}  // namespace vel::builder
