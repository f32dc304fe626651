/*
 * Turns versions, GUIDs, byte strings and dates into text, and parses the first three back. The
 * parsers share small readers that take a position and return the one after what they consumed;
 * the hexadecimal readers return null when nothing fits. A null text is read as an empty one, and
 * the terminator ends a scan because it is neither a digit nor white space. No state is kept
 * between calls.
 */
#include "runtime/version_text.h"

#include "runtime/format.h"

namespace vel {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads a decimal number; the value wraps, which keeps it right modulo 65536.
const wchar_t* ReadDecimal(const wchar_t* p, uint32_t* value) {
  // 4294967299 wraps to 3, and 65537 is cut to 1 by the mask.
  uint32_t v = 0;
  while (IsDigit(*p)) v = v * 10 + static_cast<uint32_t>(*p++ - L'0');
  *value = v & 0xFFFF;
  return p;
}

// Reads up to maxDigits hexadecimal digits; at least one is required.
const wchar_t* ReadHex(const wchar_t* p, unsigned maxDigits, uint32_t* value) {
  uint32_t v = 0;
  unsigned n = 0;
  // Digits beyond the limit stay unread, so a fifth digit in a four-digit GUID group then fails
  // the caller's test for "-".
  while (n < maxDigits && HexValue(*p) >= 0) {
    v = (v << 4) | static_cast<uint32_t>(HexValue(*p++));
    ++n;
  }
  *value = v;
  return n ? p : nullptr;
}

// Exactly two hexadecimal digits.
const wchar_t* ReadHexByte(const wchar_t* p, uint8_t* byte) {
  int hi = HexValue(p[0]);
  if (hi < 0) return nullptr;
  // The second character is read only once the first has proved to be a digit, so the read cannot
  // pass the terminator.
  int lo = HexValue(p[1]);
  if (lo < 0) return nullptr;
  *byte = static_cast<uint8_t>((hi << 4) | lo);
  return p + 2;
}

std::wstring LocaleDate(const SYSTEMTIME& time, DWORD flags) {
  wchar_t buffer[128];
  int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &time, nullptr, buffer, 128);
  // The call also returns 0 when the text does not fit the buffer, which gives an empty string
  // here.
  return n > 0 ? std::wstring(buffer) : std::wstring();
}

std::wstring LocaleTime(const SYSTEMTIME& time) {
  wchar_t buffer[128];
  int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer, 128);
  return n > 0 ? std::wstring(buffer) : std::wstring();
}

}  // namespace

std::wstring FormatVersion(uint64_t version) {
  return FormatText(L"%u.%u.%u.%u", static_cast<unsigned>(version >> 48), static_cast<unsigned>((version >> 32) & 0xFFFF),
                    static_cast<unsigned>((version >> 16) & 0xFFFF), static_cast<unsigned>(version & 0xFFFF));
}

std::wstring FormatVersion(uint32_t ms, uint32_t ls) { return FormatVersion(PackVersion(ms, ls)); }

// The position p runs ahead over separators while end stays behind the last number read. "1.2.x"
// gives MS 0x00010002, LS 0 and an end just after the "2".
const wchar_t* ParseVersion(const wchar_t* text, VersionSyntax syntax, uint32_t* ms, uint32_t* ls) {
  uint32_t parts[4] = {};
  const bool lenient = syntax == VersionSyntax::Lenient;
  const wchar_t* p = text ? text : L"";
  const wchar_t* end = p;
  if (lenient)
    while (IsSpace(*p)) ++p;
  for (int i = 0; i < 4 && IsDigit(*p); ++i) {
    p = ReadDecimal(p, &parts[i]);
    end = p;
    if (i == 3) break;
    // A separator counts only when another number follows it.
    const wchar_t* q = p;
    if (lenient)
      while (IsSpace(*q)) ++q;
    if (*q == L'.' || (lenient && *q == L',')) {
      ++q;
    } else {
      break;
    }
    if (lenient)
      while (IsSpace(*q)) ++q;
    p = q;
  }
  if (ms) *ms = (parts[0] << 16) | parts[1];
  if (ls) *ls = (parts[2] << 16) | parts[3];
  return end;
}

// Digits are skipped without being converted, so a group may be of any length. "1.2." counts 2 and
// ends before the last dot.
unsigned CountVersionParts(const wchar_t* text, const wchar_t** end) {
  const wchar_t* p = text ? text : L"";
  while (IsSpace(*p)) ++p;
  const wchar_t* last = p;
  unsigned count = 0;
  while (IsDigit(*p)) {
    while (IsDigit(*p)) ++p;
    ++count;
    last = p;
    if (*p != L'.' || !IsDigit(p[1])) break;
    ++p;
  }
  if (end) *end = last;
  return count;
}

int CompareVersions(uint32_t aMs, uint32_t aLs, uint32_t bMs, uint32_t bLs) {
  if (aMs != bMs) return aMs > bMs ? 1 : -1;
  if (aLs != bLs) return aLs > bLs ? 1 : -1;
  return 0;
}

std::wstring FormatGuid(const GUID* guid) {
  if (!guid) return {};
  // These bytes are printed in memory order, two to a conversion: 0x12, 0x34 gives "1234".
  const BYTE* d = guid->Data4;
  return FormatText(L"{%08lX-%04X-%04X-%04X-%04X%04X%04X}", guid->Data1, guid->Data2, guid->Data3,
                    (d[0] << 8) | d[1], (d[2] << 8) | d[3], (d[4] << 8) | d[5], (d[6] << 8) | d[7]);
}

const wchar_t* ParseGuid(const wchar_t* text, GUID* guid, bool* complete) {
  GUID g{};
  if (complete) *complete = false;
  const wchar_t* p = text ? text : L"";
  // Each exit goes through here, so guid is overwritten even when parsing stops early: fields not
  // reached are zero.
  auto done = [&](const wchar_t* at) {
    if (guid) *guid = g;
    return at;
  };
  if (*p != L'{') return done(p);
  ++p;
  uint32_t v = 0;
  const wchar_t* q = ReadHex(p, 8, &v);
  if (!q) return done(p);
  g.Data1 = v;
  p = q;
  for (unsigned short* field : {&g.Data2, &g.Data3}) {
    if (*p != L'-') return done(p);
    q = ReadHex(p + 1, 4, &v);
    if (!q) return done(p + 1);
    *field = static_cast<unsigned short>(v);
    p = q;
  }
  if (*p != L'-') return done(p);
  ++p;
  for (int i = 0; i < 8; ++i) {
    // The text has a "-" between the second and third of these eight bytes.
    if (i == 2) {
      if (*p != L'-') return done(p);
      ++p;
    }
    q = ReadHexByte(p, &g.Data4[i]);
    if (!q) return done(p);
    p = q;
  }
  if (*p == L'}') ++p;
  if (complete) *complete = true;
  return done(p);
}

// The cell at last is kept for the terminator, so a full buffer may end in the middle of a byte.
// The separator also follows the final byte: AB, CD with "-" gives "AB-CD-".
wchar_t* BytesToHex(wchar_t* first, wchar_t* last, const uint8_t* bytes, size_t count, wchar_t separator) {
  if (!first || first > last) return first;
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  wchar_t* p = first;
  for (size_t i = 0; i < count && p < last; ++i) {
    *p++ = kDigits[bytes[i] >> 4];
    if (p < last) *p++ = kDigits[bytes[i] & 15];
    if (separator && p < last) *p++ = separator;
  }
  *p = L'\0';
  return p;
}

// "1 2F" gives 01, 2F and "ABC" gives AB, 0C. White space is skipped only before a byte's first
// digit, so a space after one digit ends that byte.
size_t HexToBytes(const wchar_t* text, uint8_t* bytes, size_t maximum) {
  const wchar_t* p = text ? text : L"";
  size_t count = 0;
  while (count < maximum) {
    while (IsSpace(*p)) ++p;
    int hi = HexValue(*p);
    if (hi < 0) break;
    ++p;
    int lo = HexValue(*p);
    if (lo >= 0) {
      ++p;
      bytes[count++] = static_cast<uint8_t>((hi << 4) | lo);
    } else {
      bytes[count++] = static_cast<uint8_t>(hi);
    }
  }
  return count;
}

// Mode 0x1012 combines the dashed date, the compact time and the "T", as in "2024-03-05T140709".
// An unlisted value in either group of bits leaves that part out, and the separator with it.
std::wstring FormatDateTime(const SYSTEMTIME& time, unsigned mode) {
  std::wstring date;
  bool hasDate = true, hasTime = true;
  switch (mode & 0xF) {
    case kDateCompact: date = FormatText(L"%04u%02u%02u", time.wYear, time.wMonth, time.wDay); break;
    case kDateDashed: date = FormatText(L"%04u-%02u-%02u", time.wYear, time.wMonth, time.wDay); break;
    case kDateShort: date = LocaleDate(time, DATE_SHORTDATE); break;
    case kDateLong: date = LocaleDate(time, DATE_LONGDATE); break;
    default: hasDate = false; break;
  }
  std::wstring clock;
  switch (mode & 0xF0) {
    case kTimeCompact: clock = FormatText(L"%02u%02u%02u", time.wHour, time.wMinute, time.wSecond); break;
    case kTimeColons: clock = FormatText(L"%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond); break;
    case kTimeLocale: clock = LocaleTime(time); break;
    default: hasTime = false; break;
  }
  if (hasDate && hasTime) date += (mode & kDateTimeSeparatorT) ? L'T' : L' ';
  return date + clock;
}

}  // namespace vel
