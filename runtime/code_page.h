#pragma once
// Conversions between UTF-16 and 8-bit text: through the system's code pages
// (Windows only), and the system's own UTF-8 coder for the length-prefixed
// strings of the setup database and the resource container (portable). The
// own coder works on UTF-16 units: a surrogate unit is encoded on its own as
// 3 bytes, and the decoder gives units (joined into code points again where a
// wchar_t holds code points), so the bytes are the same on every platform.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/text_view.h"

namespace vel {

// A length of kNulTerminated, or of 2^31 or more, means "up to the NUL".
inline constexpr size_t kNulTerminated = SIZE_MAX;

// The system's code pages (code_page_win.cpp; the builder's portable parts use
// the own coder below instead).
// A new string; empty when the source is empty or the conversion fails (the
// last-error value then holds the system's code). A null source is empty.
std::wstring CodePageToText(unsigned int codePage, const char* bytes, size_t length = kNulTerminated);
std::string TextToCodePage(unsigned int codePage, const wchar_t* text, size_t length = kNulTerminated);

// Into bounded buffers (see string_buffer.h; the 8-bit form is the same with
// char). When the system reports the buffer too small, the source is halved
// and the conversion retried until it fits or fewer than 2 source units remain.
wchar_t* CodePageToBuffer(wchar_t* first, wchar_t* last, unsigned int codePage, const char* bytes,
                          size_t length = kNulTerminated);
char* TextToCodePageBuffer(char* first, char* last, unsigned int codePage, TextView text);

// The own UTF-8 decoder: a byte below 128 is one unit, a lead byte below 224
// takes one continuation byte (11 bits), any other lead byte two (16 bits).
// Continuation bytes are not checked; a NUL or the end of the input stops.
wchar_t* Utf8ToBuffer(wchar_t* first, wchar_t* last, const char* bytes, size_t length);
// The wchar_t cells Utf8ToBuffer needs for the whole input (without the NUL).
size_t Utf8LengthInUnits(const char* bytes, size_t length);
// The own UTF-8 encoder: each unit gives 1, 2 or 3 bytes. A unit whose bytes
// do not all fit is not written.
char* TextToUtf8Buffer(char* first, char* last, TextView text);
size_t Utf8ByteCount(TextView text);

// Each byte becomes the unit of the same value (ASCII and Latin-1 text); stops
// after count bytes or at a NUL.
wchar_t* WidenBytes(wchar_t* first, wchar_t* last, const char* bytes, size_t count);

}  // namespace vel
