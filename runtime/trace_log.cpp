#include "runtime/trace_log.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <memory>
#include <string_view>

#include "runtime/code_page.h"
#include "runtime/error.h"
#include "runtime/format.h"
#include "runtime/memory.h"
#include "runtime/random.h"
#include "runtime/runtime_context.h"
#include "runtime/runtime_message.h"

namespace vel {
namespace {

constexpr unsigned kLogLock = 0;
constexpr LONGLONG kLogSizeLimit = 65536;
constexpr size_t kLineCells = 16384;  // one trace line, terminator included
constexpr size_t kSmallLineBytes = 3072;
constexpr wchar_t kSeverityLetters[] = L"DIAQUWEF";

LANGID g_traceLanguage = 0;

// Writes 8-bit text to the open log; the caller holds the lock.
void WriteRaw(HANDLE file, const char* bytes, size_t length) {
  DWORD written = 0;
  if (length) WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
}

void WriteTimeLine(HANDLE file, const wchar_t* format, const wchar_t* path) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  wchar_t line[1100];
  wchar_t* end = FormatBounded(line, line + 1099, format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                               t.wMilliseconds, path);
  std::string bytes = TextToCodePage(LogCodePage(), line, static_cast<size_t>(end - line));
  WriteRaw(file, bytes.data(), bytes.size());
}

// Header of a trace line, "%08lX|VLS:%c%04u|%04X-%08lX%08lX" written by hand:
// every line has one, and the general formatter took a fifth of a line's cost.
constexpr size_t kHeaderCells = 40;

wchar_t* PutHex(wchar_t* at, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *at++ = L"0123456789ABCDEF"[(value >> shift) & 0xFu];
  return at;
}

wchar_t* PutText(wchar_t* at, std::wstring_view text) { return std::copy(text.begin(), text.end(), at); }

// Returns the terminator; the line buffer always has room for the header.
wchar_t* WriteHeader(wchar_t* first, uint32_t code) {
  static_assert(kHeaderCells < kLineCells);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  uint32_t number = (code & 0x1FFFu) + 1u;  // at most 8192: four digits
  wchar_t* at = PutHex(first, code, 8);
  at = PutText(at, L"|VLS:");
  *at++ = kSeverityLetters[(code >> 13) & 7u];
  for (uint32_t unit : {1000u, 100u, 10u, 1u}) *at++ = static_cast<wchar_t>(L'0' + number / unit % 10u);
  *at++ = L'|';
  at = PutHex(at, g_traceLanguage, 4);
  *at++ = L'-';
  at = PutHex(at, now.dwHighDateTime, 8);
  at = PutHex(at, now.dwLowDateTime, 8);
  *at = L'\0';
  return at;
}

// Appends "|" and the field (null: nothing) as far as the line's last cell
// allows, as the bounded formatter would; returns the terminator.
wchar_t* AppendField(wchar_t* end, wchar_t* last, const wchar_t* field) {
  if (end < last) *end++ = L'|';
  for (const wchar_t* c = field; c && *c && end < last; ++c) *end++ = *c;
  *end = L'\0';
  return end;
}

// Removes carriage returns, drops a line feed that ends the text, turns every
// other line feed into "#", then ends the line with one line feed, and writes
// it. A text cut off at the final cell gives up its last character for the line
// feed, so that the next line still starts on a line of its own.
void NormaliseAndWrite(wchar_t* line, wchar_t* last) {
  wchar_t* end = std::remove(line, line + wcslen(line), L'\r');
  if (end > line && end[-1] == L'\n') --end;
  std::replace(line, end, L'\n', L'#');
  if (end == last) --end;
  *end++ = L'\n';
  *end = L'\0';
  LogOpen(0);
  LogWriteText(line, static_cast<size_t>(end - line));
}

// A line of fields is written cell by cell up to its terminator and needs no
// clearing, which cost more than formatting and writing the line; a formatted
// line keeps the zero fill, so that nothing but what the formatter wrote can
// reach the log even when it gives up half-way.
struct LineBuffer {
  explicit LineBuffer(bool zeroed)
      : cells(static_cast<wchar_t*>(MemAlloc(kLineCells * sizeof(wchar_t), (zeroed ? kMemZero : 0u) | kMemRaise))) {
    cells[0] = L'\0';
    *last() = L'\0';
  }
  ~LineBuffer() { MemFree(cells); }
  wchar_t* cells;
  wchar_t* last() const { return cells + kLineCells - 1; }
};

}  // namespace

DWORD LogOpen(unsigned flags) {
  RuntimeContext* context = Runtime();
  if (!context) return ERROR_INVALID_DATA;
  if (context->logHandle != INVALID_HANDLE_VALUE) return 0;
  if (context->logOpenAttempted) return ERROR_INVALID_HANDLE;
  LastErrorGuard keepError;
  ScopedLock lock(kLogLock);
  if (context->logHandle != INVALID_HANDLE_VALUE) return 0;
  if (context->logOpenAttempted) return ERROR_INVALID_HANDLE;
  if (context->executablePath.empty()) return ERROR_INVALID_DATA;

  if (context->logPath[0] == L'\0') {
    wchar_t* last = context->logPath + 263;
    DWORD n = GetTempPathW(261, context->logPath);
    wchar_t* end = context->logPath + (n < 261 ? n : 0);
    *end = L'\0';
    end = FormatBounded(end, last, L"%s", ExecutableBaseName().c_str());
    if (flags & kLogNameProcessId) end = FormatBounded(end, last, L"%08lX", GetCurrentProcessId());
    if (flags & kLogNameRandom) end = FormatBounded(end, last, L"%08lX", static_cast<unsigned long>(RandomNext32()));
    FormatBounded(end, last, L".log");
  }

  context->logOpenAttempted = 1;
  HANDLE file = CreateFileW(context->logPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DebugPrint(L"Error %lu while opening log file %s\n", error, context->logPath);
    return error;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > kLogSizeLimit) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  LARGE_INTEGER zero{}, position{};
  SetFilePointerEx(file, zero, &position, FILE_END);
  if (position.QuadPart == 0 && LogCodePage() == CP_UTF8) WriteRaw(file, "\xEF\xBB\xBF", 3);
  WriteTimeLine(file, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ===== Logging %s =====\n",
                context->executablePath.c_str());
  context->logHandle = file;
  return 0;
}

// Also ends the failed state of an earlier attempt, so that the log may be
// opened again afterwards.
void LogClose() {
  RuntimeContext* context = Runtime();
  if (!context || (context->logHandle == INVALID_HANDLE_VALUE && !context->logOpenAttempted)) return;
  LastErrorGuard keepError;
  ScopedLock lock(kLogLock);
  if (context->logHandle != INVALID_HANDLE_VALUE) {
    WriteTimeLine(context->logHandle, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ===== Closing log file =====\n", nullptr);
    CloseHandle(context->logHandle);
    context->logHandle = INVALID_HANDLE_VALUE;
  }
  context->logOpenAttempted = 0;
}

DWORD LogMove(const wchar_t* newPath) {
  RuntimeContext* context = Runtime();
  if (!context || !newPath) return ERROR_INVALID_PARAMETER;
  ScopedLock lock(kLogLock);
  if (context->logHandle != INVALID_HANDLE_VALUE && !MoveFileW(context->logPath, newPath)) {
    DWORD error = GetLastError();
    DebugPrint(L"Error %lu while moving log file from %s to %s\n", error, context->logPath, newPath);
    return error;
  }
  FormatBounded(context->logPath, context->logPath + 263, L"%s", newPath);
  return 0;
}

std::wstring LogPath() {
  RuntimeContext* context = Runtime();
  return context ? std::wstring(context->logPath) : std::wstring();
}

void LogWriteText(const wchar_t* text, size_t length) {
  RuntimeContext* context = Runtime();
  if (!context || context->logHandle == INVALID_HANDLE_VALUE || !text || !length) return;
  LastErrorGuard keepError;
  // A short text takes one conversion into the stack (a UTF-16 unit never
  // needs more than three bytes in the log's code pages) instead of a
  // measuring pass and a heap buffer; anything else goes the long way.
  char small[kSmallLineBytes];
  if (length <= kSmallLineBytes / 3) {
    int n = WideCharToMultiByte(LogCodePage(), 0, text, static_cast<int>(length), small, sizeof small, nullptr,
                                nullptr);
    if (n > 0) {
      ScopedLock lock(kLogLock);
      if (context->logHandle != INVALID_HANDLE_VALUE) WriteRaw(context->logHandle, small, static_cast<size_t>(n));
      return;
    }
  }
  int n = WideCharToMultiByte(LogCodePage(), 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
  if (!bytes) return;
  WideCharToMultiByte(LogCodePage(), 0, text, static_cast<int>(length), bytes.get(), n, nullptr, nullptr);
  bytes[n] = '\0';
  ScopedLock lock(kLogLock);
  if (context->logHandle != INVALID_HANDLE_VALUE) WriteRaw(context->logHandle, bytes.get(), static_cast<size_t>(n));
}

void LogWriteBytes(const char* bytes, size_t length) {
  RuntimeContext* context = Runtime();
  if (!context || context->logHandle == INVALID_HANDLE_VALUE || !bytes) return;
  LastErrorGuard keepError;
  ScopedLock lock(kLogLock);
  if (context->logHandle != INVALID_HANDLE_VALUE) WriteRaw(context->logHandle, bytes, length);
}

void SetTraceLanguage(uint16_t language) { g_traceLanguage = language; }

namespace trace_detail {

void WriteFormatted(uint32_t code, const wchar_t* format, ...) {
  LastErrorGuard keepError;
  LineBuffer line(true);
  wchar_t* end = WriteHeader(line.cells, code);
  end = FormatBounded(end, line.last(), L"|");
  va_list args;
  va_start(args, format);
  FormatBoundedV(end, line.last(), format, args);
  va_end(args);
  NormaliseAndWrite(line.cells, line.last());
}

void WriteFields(uint32_t code, std::initializer_list<const wchar_t*> fields) {
  LastErrorGuard keepError;
  LineBuffer line(false);
  wchar_t* end = WriteHeader(line.cells, code);
  for (const wchar_t* field : fields) end = AppendField(end, line.last(), field);
  NormaliseAndWrite(line.cells, line.last());
}

}  // namespace trace_detail

}  // namespace vel
