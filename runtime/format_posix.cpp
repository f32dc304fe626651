#include <algorithm>
#include <cwchar>

#include "runtime/format.h"

namespace vel {
namespace {

// A result longer than this is refused (empty), as a failed format is.
constexpr size_t kMaxFormatted = size_t{1} << 20;

bool IsIntegerConversion(wchar_t c) { return std::wstring_view(L"diouxX").find(c) != std::wstring_view::npos; }

// The length modifier of one conversion as the system's convention reads
// it, rewritten for the C library: %s and %c take wide text unless h makes
// them 8-bit (%S and %C are 8-bit), l on an integer is 32 bits, I64 is ll and
// I is the width of a pointer, and a plain %p is 16 upper-case hex digits.
void AppendConversion(std::wstring& out, std::wstring_view spec, std::wstring_view modifier, wchar_t conversion) {
  if (conversion == L'p' && spec.empty() && modifier.empty()) {
    // A pointer travels through the argument list as a 64-bit integer does
    // on the 64-bit systems the builder runs on.
    static_assert(sizeof(void*) == sizeof(unsigned long long));
    out += L"016llX";
  } else if (conversion == L's' || conversion == L'c') {
    out += modifier == L"h" ? L"" : L"l";
    out += conversion;
  } else if (conversion == L'S' || conversion == L'C') {
    out += modifier == L"l" || modifier == L"w" ? L"l" : L"";
    out += static_cast<wchar_t>(conversion + (L'a' - L'A'));
  } else if (IsIntegerConversion(conversion)) {
    if (modifier == L"I64" || modifier == L"ll") out += L"ll";
    else if (modifier == L"I") out += L"z";
    else if (modifier != L"l" && modifier != L"I32") out += modifier;
    out += conversion;
  } else {
    out += modifier;
    out += conversion;
  }
}

// The format in the C library's terms; flags, width and precision stay.
std::wstring LibraryFormat(std::wstring_view format) {
  std::wstring out;
  out.reserve(format.size() + 8);
  size_t i = 0;
  while (i < format.size()) {
    wchar_t c = format[i++];
    out += c;
    if (c != L'%') continue;
    size_t specStart = i;
    while (i < format.size() && std::wstring_view(L"-+ #0").find(format[i]) != std::wstring_view::npos) ++i;
    while (i < format.size() && (format[i] == L'*' || (format[i] >= L'0' && format[i] <= L'9'))) ++i;
    if (i < format.size() && format[i] == L'.') {
      ++i;
      while (i < format.size() && (format[i] == L'*' || (format[i] >= L'0' && format[i] <= L'9'))) ++i;
    }
    std::wstring_view spec = format.substr(specStart, i - specStart);
    out.append(spec);
    size_t modifierStart = i;
    if (format.substr(i, 3) == L"I64" || format.substr(i, 3) == L"I32") i += 3;
    else if (format.substr(i, 2) == L"ll" || format.substr(i, 2) == L"hh") i += 2;
    else if (i < format.size() && std::wstring_view(L"hlwIzjtL").find(format[i]) != std::wstring_view::npos) ++i;
    std::wstring_view modifier = format.substr(modifierStart, i - modifierStart);
    if (i >= format.size()) {
      out.append(modifier);
      break;
    }
    AppendConversion(out, spec, modifier, format[i++]);
  }
  return out;
}

}  // namespace

std::wstring FormatTextV(const wchar_t* format, va_list args) {
  if (!format) return {};
  const std::wstring library = LibraryFormat(format);
  std::wstring out(64, L'\0');
  for (;;) {
    va_list attempt;
    va_copy(attempt, args);
    int n = std::vswprintf(out.data(), out.size() + 1, library.c_str(), attempt);
    va_end(attempt);
    if (n >= 0 && static_cast<size_t>(n) <= out.size()) {
      out.resize(static_cast<size_t>(n));
      return out;
    }
    // vswprintf tells a result too long only by failing: grow until it fits.
    if (out.size() >= kMaxFormatted) return {};
    out.resize(out.size() * 4);
  }
}

// The same text as FormatTextV, cut to the room the buffer has.
wchar_t* FormatBoundedV(wchar_t* first, wchar_t* last, const wchar_t* format, va_list args) {
  if (!first || first > last) return first;
  const std::wstring text = FormatTextV(format, args);
  const size_t n = std::min(text.size(), static_cast<size_t>(last - first));
  wchar_t* end = std::copy_n(text.data(), n, first);
  *end = L'\0';
  return end;
}

}  // namespace vel
