#pragma once
// Reading a whole text file of any common encoding into UTF-16.
#include <windows.h>

#include <string>

namespace vel {

// The encodings ReadTextFile tells apart, named by their code pages.
inline constexpr UINT kTextUtf8 = CP_UTF8;  // 65001, after an EF BB BF mark
inline constexpr UINT kTextUtf16Le = 1200;  // after an FF FE mark
inline constexpr UINT kTextUtf16Be = 1201;  // after an FE FF mark

// Maps the file and decodes it: the byte order mark picks UTF-8, UTF-16
// little- or big-endian; without one the bytes are converted from codePage.
// Every carriage return is removed, so lines end with a line feed. *encoding
// receives the code page used (one of the above, or codePage).
DWORD ReadTextFile(const std::wstring& path, UINT codePage, std::wstring& text, UINT* encoding = nullptr);

}  // namespace vel
