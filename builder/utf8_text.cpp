/*
 * Converts between UTF-8 bytes and wide text, whether wchar_t holds 16 or 32 bits, and stops at
 * the first ill-formed sequence. Decoding classifies a lead byte, gathers the continuation bits,
 * checks the value against the range its length permits and only then appends it. When either
 * direction returns false, the output still holds what was converted before the bad spot, so it is
 * meaningful only after true.
 */
#include "builder/utf8_text.h"

#include <cstdint>

namespace vel::builder {
namespace {

void AppendCodePoint(char32_t c, std::wstring& text) {
  if constexpr (sizeof(wchar_t) == 2) {
    // U+1F600 leaves 0xF600 after the subtraction, which splits into the units D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      text += static_cast<wchar_t>(0xD800 + (c >> 10));
      text += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  text += static_cast<wchar_t>(c);
}

// The length of a sequence from its lead byte and the least value it may
// encode (anything lower is an overlong form); 0 for a byte that cannot lead.
struct Lead {
  unsigned length;
  char32_t least;
  char32_t bits;
};
Lead LeadOf(uint8_t b) {
  if (b < 0x80) return {1, 0, b};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, static_cast<char32_t>(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) return {3, 0x800, static_cast<char32_t>(b & 0x0F)};
  if (b >= 0xF0 && b <= 0xF4) return {4, 0x10000, static_cast<char32_t>(b & 0x07)};
  // Continuation bytes land here, as do C0 and C1, which could only begin overlong forms, and F5
  // upwards, which would exceed U+10FFFF.
  return {0, 0, 0};
}

}  // namespace

bool DecodeUtf8(std::string_view bytes, std::wstring& text) {
  text.clear();
  for (size_t i = 0; i < bytes.size();) {
    const Lead lead = LeadOf(static_cast<uint8_t>(bytes[i]));
    // Checked before the inner loop, which reads lead.length bytes without testing for the end.
    if (lead.length == 0 || bytes.size() - i < lead.length) return false;
    char32_t c = lead.bits;
    for (unsigned k = 1; k < lead.length; ++k) {
      const uint8_t b = static_cast<uint8_t>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = c << 6 | (b & 0x3F);
    }
    // E0 80 AF has a valid shape but yields 0x2F, below the 0x800 of three-byte forms, so it is
    // refused.
    if (c < lead.least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    AppendCodePoint(c, text);
    i += lead.length;
  }
  return true;
}

bool EncodeUtf8(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
    }
    // A surrogate still present here had no partner above.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

}  // namespace vel::builder
