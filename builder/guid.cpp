/*
 * Converts GUIDs between their text and the stored byte layout. One index table serves both
 * directions, because reversing a group of bytes twice restores it. Parsing collects the bytes in
 * text order and reorders them at the end; formatting picks them through the table as it goes.
 */
#include "builder/guid.h"

#include "runtime/char_class.h"

namespace vel::builder {
namespace {

// The text order of a byte in the stored layout: Data1 to Data3 reversed.
constexpr uint8_t kTextIndex[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
// Where a hyphen follows the text's byte: after bytes 4, 6, 8 and 10.
constexpr bool HyphenAfter(size_t textByte) { return textByte == 3 || textByte == 5 || textByte == 7 || textByte == 9; }

}  // namespace

Guid GuidFromTextOrder(const uint8_t (&text)[16]) {
  Guid g;
  // Text bytes 00 01 02 03 are stored as 03 02 01 00; the last eight keep their order.
  for (size_t i = 0; i < 16; ++i) g.bytes[i] = text[kTextIndex[i]];
  return g;
}

bool ParseGuid(std::wstring_view text, Guid& out) {
  // 36 characters are 32 digits and 4 hyphens; braces count only as a pair.
  if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t at = 0;
  for (size_t k = 0; k < 16; ++k) {
    const int hi = HexDigitValue(text[at]), lo = HexDigitValue(text[at + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[k] = static_cast<uint8_t>(hi << 4 | lo);
    at += 2;
    // After byte 3, at is 8, the first hyphen; the increment steps past it.
    if (HyphenAfter(k) && text[at++] != L'-') return false;
  }
  // Assigned only now, so a failed parse leaves out untouched.
  out = GuidFromTextOrder(bytes);
  return true;
}

std::wstring GuidText(const Guid& guid) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text = L"{";
  for (size_t k = 0; k < 16; ++k) {
    const uint8_t b = guid.bytes[kTextIndex[k]];
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
    if (HyphenAfter(k)) text += L'-';
  }
  return text + L"}";
}

}  // namespace vel::builder
