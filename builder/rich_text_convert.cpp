/*
 * Brings licence and information files into rich text. IsRichTextFile recognises files that need
 * no conversion, DecodePlainText gets the text out of the others, and PlainTextToRtf wraps it. The
 * output is pure ASCII, so no code page can change it.
 */
#include "builder/rich_text_convert.h"

#include <cstring>
#include <string_view>

#include "builder/text_convert.h"
#include "runtime/utf16.h"

namespace vel::builder {

bool IsRichTextFile(const std::vector<uint8_t>& bytes) {
  auto startsWith = [&bytes](const char* prefix) {
    const size_t n = std::strlen(prefix);
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
  };
  return startsWith("{\\rtf") || startsWith("{\\urtf");
}

bool DecodePlainText(const std::vector<uint8_t>& bytes, std::wstring& text) {
  text.clear();
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text = ReadUtf16Le(bytes.data() + 2, (bytes.size() - 2) / 2);
    return true;
  }
  size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  // An empty file, or one holding only the mark, is valid and gives an empty text.
  if (start == bytes.size()) return true;
  return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + start), bytes.size() - start), text);
}

std::string PlainTextToRtf(const std::wstring& text) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Shell Dlg;}}\\uc1\\f0\\fs17 ";
  // By UTF-16 units: a character above U+FFFF is its two surrogates, each a \uN.
  const std::u16string units = ToUtf16(text);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
      out += "\\par\n";
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      // A signed 16-bit number, then "?" for readers without Unicode.
      out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
  }
  out += "}";
  return out;
}

}  // namespace vel::builder
