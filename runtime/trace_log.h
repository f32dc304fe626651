#pragma once
// The trace log: one coded line per event, UTF-8 with a byte order mark, in the
// user's temporary folder until the run driver moves it to its final name.
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vel {

// Trace codes: facility 7, a severity letter of "DIAQUWEF" and a message number.
constexpr uint32_t TraceCodeOf(uint32_t facility, uint32_t severity, uint32_t number) {
  return (facility << 16) | ((severity & 7u) << 13) | ((number - 1u) & 0x1FFFu);
}

enum LogOpenFlags : unsigned {
  kLogNameProcessId = 1u << 0,  // add the process id to the temporary name
  kLogNameRandom = 1u << 1,     // add a random number
};

// Value passed instead of a hidden, non-empty value.
inline constexpr const wchar_t* kHiddenValue = L"*HIDDEN*";
inline const wchar_t* HiddenOr(bool hidden, const wchar_t* value) {
  return (hidden && value && *value) ? kHiddenValue : value;
}

DWORD LogOpen(unsigned flags);
void LogClose();
DWORD LogMove(const wchar_t* newPath);
std::wstring LogPath();
void LogWriteText(const wchar_t* text, size_t length);
void LogWriteBytes(const char* bytes, size_t length);

// The language written into every trace line (the run's user-interface language).
void SetTraceLanguage(LANGID language);

void TraceFormat(uint32_t code, const wchar_t* format, ...);
void TraceFormatV(uint32_t code, const wchar_t* format, va_list args);
// Each argument preceded by "|"; a null argument gives an empty field.
void TraceArgs(uint32_t code, std::initializer_list<const wchar_t*> args);

}  // namespace vel
