#include "builder/rich_text_convert.h"

#include <windows.h>

#include <cstring>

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
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8));
    return true;
  }
  size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  if (start == bytes.size()) return true;
  const char* data = reinterpret_cast<const char*>(bytes.data() + start);
  const int size = static_cast<int>(bytes.size() - start);
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
  if (n <= 0) return false;
  text.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, text.data(), n);
  return true;
}

std::string PlainTextToRtf(const std::wstring& text) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Shell Dlg;}}\\uc1\\f0\\fs17 ";
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out += "\\par\n";
    } else if (c == L'\t') {
      out += "\\tab ";
    } else if (c == L'\\' || c == L'{' || c == L'}') {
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
