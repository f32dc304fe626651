#pragma once
// A strict UTF-8 decoder of our own for what reaches the builder as bytes
// (the command line and environment on Linux, file names a folder listing
// gives): overlong forms, surrogates, values above U+10FFFF and cut-off
// sequences are refused rather than replaced, because a replaced character
// would name another file.
#include <string>
#include <string_view>

namespace vel::builder {

// The text of bytes: one wchar_t per code point where wchar_t is 32 bits
// wide, UTF-16 units (surrogate pairs above U+FFFF) where it is 16 bits.
bool DecodeUtf8(std::string_view bytes, std::wstring& text);

// UTF-8 of a text (either width); false for a lone surrogate.
bool EncodeUtf8(std::wstring_view text, std::string& bytes);

}  // namespace vel::builder
