#include "builder/text_convert.h"

#include <cwctype>

namespace vel::builder {

std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring UpperInvariant(std::wstring_view text) {
  std::wstring out(text);
  if (!out.empty())
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), out.data(),
                  static_cast<int>(out.size()), nullptr, nullptr, 0);
  return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && UpperInvariant(a) == UpperInvariant(b);
}

namespace {

bool HexValue(wchar_t c, unsigned& v) {
  if (c >= L'0' && c <= L'9') v = static_cast<unsigned>(c - L'0');
  else if (c >= L'a' && c <= L'f') v = static_cast<unsigned>(c - L'a' + 10);
  else if (c >= L'A' && c <= L'F') v = static_cast<unsigned>(c - L'A' + 10);
  else return false;
  return true;
}

}  // namespace

bool ParseGuid(std::wstring_view text, GUID& out) {
  if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t k = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != L'-') return false;
      ++i;
      continue;
    }
    unsigned hi, lo;
    if (!HexValue(text[i], hi) || !HexValue(text[i + 1], lo)) return false;
    bytes[k++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  // The text gives Data1 to Data3 most significant byte first.
  out.Data1 = static_cast<unsigned long>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  out.Data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
  out.Data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
  return true;
}

std::wstring GuidText(const GUID& g) {
  wchar_t buffer[40];
  swprintf(buffer, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
           g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
           g.Data4[7]);
  return buffer;
}

}  // namespace vel::builder
