/*
 * Reads a text file through a mapping and converts it to UTF-16 in one pass over the whole
 * content. ReadTextFile looks for a byte order mark, skips it and hands the rest to Decode8Bit or
 * DecodeUtf16, then strips carriage returns from the result.
 */
#include "runtime/text_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/byte_swap.h"
#include "runtime/file_mapping.h"

namespace vel {
namespace {

DWORD Decode8Bit(UINT codePage, const uint8_t* bytes, size_t count, std::wstring& text) {
  // MultiByteToWideChar rejects a length of zero, so without this an empty file would be reported
  // as an error.
  if (count == 0) return 0;
  if (count > INT_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  const char* source = reinterpret_cast<const char*>(bytes);
  // The first call only measures; the second fills the text. Above INT_MAX the cast of count would
  // no longer hold the length.
  int need = MultiByteToWideChar(codePage, 0, source, static_cast<int>(count), nullptr, 0);
  if (need <= 0) return GetLastError();
  text.resize(static_cast<size_t>(need));
  int got = MultiByteToWideChar(codePage, 0, source, static_cast<int>(count), text.data(), need);
  if (got <= 0) return GetLastError();
  text.resize(static_cast<size_t>(got));
  return 0;
}

// A trailing odd byte is no whole unit and is dropped.
void DecodeUtf16(const uint8_t* bytes, size_t count, bool bigEndian, std::wstring& text) {
  text.resize(count / 2);
  std::memcpy(text.data(), bytes, text.size() * sizeof(wchar_t));
  if (bigEndian) {
    // The copy reads units as little-endian: bytes 00 41 arrive as 0x4100 and are swapped to
    // 0x0041, "A".
    for (wchar_t& unit : text) unit = static_cast<wchar_t>(ByteSwap16(static_cast<uint16_t>(unit)));
  }
}

}  // namespace

DWORD ReadTextFile(const std::wstring& path, UINT codePage, std::wstring& text, UINT* encoding) {
  text.clear();
  // Preset so that a failed read still reports the requested code page.
  if (encoding) *encoding = codePage;
  MappedFile file;
  if (DWORD error = MapFile(path, PAGE_READONLY, 0, 0, file)) return error;
  const uint8_t* bytes = file.data;
  size_t count = file.size;
  UINT used = codePage;
  DWORD error = 0;
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    used = kTextUtf8;
    error = Decode8Bit(CP_UTF8, bytes + 3, count - 3, text);
  } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    used = kTextUtf16Le;
    DecodeUtf16(bytes + 2, count - 2, false, text);
  } else if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    used = kTextUtf16Be;
    DecodeUtf16(bytes + 2, count - 2, true, text);
  } else {
    error = Decode8Bit(codePage, bytes, count, text);
  }
  if (error) {
    text.clear();
    return error;
  }
  // Done after decoding, because in UTF-16 a 0D byte may be half of another character, such as
  // U+0D05.
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  if (encoding) *encoding = used;
  return 0;
}

}  // namespace vel
