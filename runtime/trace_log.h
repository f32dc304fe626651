#pragma once
// The trace log: one coded line per event, UTF-8 with a byte order mark, in the
// user's temporary folder until the run driver moves it to its final name.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/status.h"
#include "runtime/trace_catalogue.h"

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

Status LogOpen(unsigned flags);
void LogClose();
Status LogMove(const wchar_t* newPath);
std::wstring LogPath();
void LogWriteText(const wchar_t* text, size_t length);
void LogWriteBytes(const char* bytes, size_t length);

// The language written into every trace line (the run's user-interface language).
void SetTraceLanguage(uint16_t language);

namespace trace_detail {

void WriteFormatted(uint32_t code, const wchar_t* format, ...);
void WriteFields(uint32_t code, std::initializer_list<const wchar_t*> fields);

// Whether an argument of type T is what a conversion of kind A reads.
template <TraceArg A, class T>
constexpr bool Fits() {
  using U = std::remove_cvref_t<T>;
  if constexpr (A == TraceArg::kText) return std::is_convertible_v<T, const wchar_t*>;
  if constexpr (A == TraceArg::kNarrowText) return std::is_convertible_v<T, const char*>;
  if constexpr (A == TraceArg::kInt32) return (std::is_integral_v<U> || std::is_enum_v<U>)&&sizeof(U) <= 4;
  if constexpr (A == TraceArg::kInt64) return std::is_integral_v<U> && sizeof(U) == 8;
  if constexpr (A == TraceArg::kPointer) return std::is_pointer_v<std::decay_t<T>> || std::is_null_pointer_v<U>;
  return false;
}

// The argument as the variable argument list passes it to that conversion.
template <TraceArg A, class T>
auto Passed(T&& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (A == TraceArg::kText)
    return static_cast<const wchar_t*>(value);
  else if constexpr (A == TraceArg::kNarrowText)
    return static_cast<const char*>(value);
  else if constexpr (A == TraceArg::kPointer)
    return static_cast<const void*>(value);
  else if constexpr (std::is_enum_v<U>)
    return static_cast<std::underlying_type_t<U>>(value);
  else
    return value;
}

}  // namespace trace_detail

// Writes a trace line whose arguments FormatBounded produces from the
// catalogue's format; the arguments must match its conversions.
template <TraceShape Shape, class... Args>
void TraceFormat(const TraceMessage<Shape>& message, Args&&... args) {
  static_assert(Shape.kind == TraceKind::kFormat, "a code of strings: write it with TraceArgs");
  static_assert(sizeof...(Args) == Shape.count, "the number of arguments differs from the code's format");
  if constexpr (sizeof...(Args) == Shape.count) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      static_assert((trace_detail::Fits<Shape.args[I], Args>() && ...),
                    "an argument does not fit its conversion in the code's format");
      trace_detail::WriteFormatted(message.code, message.format,
                                   trace_detail::Passed<Shape.args[I]>(std::forward<Args>(args))...);
    }
    (std::index_sequence_for<Args...>{});
  }
}

// Writes a trace line whose arguments are the strings, each preceded by "|";
// a null string gives an empty field.
template <TraceShape Shape, class... Args>
void TraceArgs(const TraceMessage<Shape>& message, Args&&... args) {
  static_assert(Shape.kind == TraceKind::kFields, "a formatted code: write it with TraceFormat");
  static_assert(sizeof...(Args) == Shape.count, "the number of strings differs from the code's fields");
  static_assert((std::is_convertible_v<Args, const wchar_t*> && ...), "every field is a string");
  trace_detail::WriteFields(message.code, {static_cast<const wchar_t*>(args)...});
}

}  // namespace vel
