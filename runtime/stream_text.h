#pragma once
// Text encodings of byte streams: UTF-16 units in and out of a stream in an
// 8-bit code page (UTF-8 is code page 65001), UTF-16 little- or big-endian,
// or raw bytes.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "runtime/byte_stream.h"

namespace vel {

enum StreamEncoding : int {
  kEncodingNone = -1,     // raw bytes; the code page is only recorded
  kEncodingCodePage = 0,  // 8-bit: the given code page, else the console's or the ANSI one
  kEncodingUtf8 = 1,      // code page 65001
  kEncodingUtf16Le = 2,
  kEncodingUtf16Be = 3,
};

// The operations of one encoding (ByteStream::codec).
struct StreamTextCodec {
  DWORD (*readUnit)(ByteStream& stream, wchar_t& unit);
  DWORD (*writeUnit)(ByteStream& stream, wchar_t unit);
};

// Sets the encoding and clears the pending units; 87 for an unknown encoding.
// A file stream whose encoding was never set reads and writes as encoding 0
// without a code page; any other stream as raw bytes.
DWORD SetStreamEncoding(ByteStream& stream, int encoding, UINT codePage);

// One UTF-16 unit. UTF-8 is decoded strictly: an ill-formed sequence gives
// 1113 (ERROR_NO_UNICODE_TRANSLATION); a code point above 0xFFFF comes out as
// its surrogate pair over two reads. The end of the stream gives 38.
DWORD StreamReadUnit(ByteStream& stream, wchar_t& unit);

// One UTF-16 unit; in 8-bit encodings a high surrogate waits for its low one.
DWORD StreamWriteUnit(ByteStream& stream, wchar_t unit);

// Writes the units of text up to its NUL or maximum units; carriage returns
// are dropped and each line feed is written as carriage return plus line feed.
DWORD StreamWriteText(ByteStream& stream, const wchar_t* text, size_t maximum = SIZE_MAX);

}  // namespace vel
