#pragma once
// The catalogue of trace codes. runtime/trace_catalogue.inc lists every code
// this system writes, once, with its symbolic name and the layout of its
// arguments; this header turns each line into a constant kTrace... whose type
// carries that layout, so that TraceFormat and TraceArgs (runtime/trace_log.h)
// check the number and the kind of the arguments at compile time.
//
// To add a code: add one line to the section of the folder that writes it,
// in code order:  VEL_TRACE(Format, kTraceName, 0x7xxxx, L"%s|%lu")  for
// TraceFormat (a FormatBounded format), or  VEL_TRACE(Fields, kTraceName,
// 0x7xxxx, L"%s|%s")  for TraceArgs (one "%s" per string, "|" between them,
// L"" for none). Then call TraceFormat(kTraceName, args...) or
// TraceArgs(kTraceName, strings...). The catalogue test checks that the code is
// unused and the section still in order.
#include <cstddef>
#include <cstdint>

namespace vel {

// How the arguments of a code are written: by FormatBounded from the format,
// or as a list of strings, each preceded by "|".
enum class TraceKind : uint8_t { kFormat, kFields };

// What a conversion of a format takes from the argument list.
enum class TraceArg : uint8_t { kNone, kText, kNarrowText, kInt32, kInt64, kPointer };

inline constexpr size_t kTraceMaxArgs = 32;

// The argument layout of a code; a structural type, so that it can be a
// template argument of the code's constant.
struct TraceShape {
  TraceKind kind = TraceKind::kFormat;
  uint8_t count = 0;
  TraceArg args[kTraceMaxArgs] = {};
};

namespace trace_detail {

// Reached only for a malformed catalogue line: it makes the constant
// evaluation of TraceShapeOf fail, and so the build.
inline void MalformedTraceFormat(const char*) {}

consteval bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads one conversion after its "%"; returns the index after it.
consteval size_t ReadConversion(const wchar_t* f, size_t i, TraceArg& arg) {
  while (f[i] == L'-' || f[i] == L'+' || f[i] == L' ' || f[i] == L'#' || f[i] == L'0') ++i;
  while (IsDigit(f[i])) ++i;
  if (f[i] == L'.') {
    ++i;
    while (IsDigit(f[i])) ++i;
  }
  bool narrow = false, wide64 = false;
  if (f[i] == L'h') {
    narrow = true;
    ++i;
  } else if (f[i] == L'l') {
    ++i;
    if (f[i] == L'l') {
      wide64 = true;
      ++i;
    }
  } else if (f[i] == L'I') {
    ++i;
    if (f[i] == L'6' && f[i + 1] == L'4') {
      wide64 = true;
      i += 2;
    } else if (f[i] == L'3' && f[i + 1] == L'2') {
      i += 2;
    } else {
      wide64 = true;  // pointer-sized on x64
    }
  }
  switch (f[i]) {
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'o': arg = wide64 ? TraceArg::kInt64 : TraceArg::kInt32; break;
    case L'c': arg = TraceArg::kInt32; break;
    case L's': arg = narrow ? TraceArg::kNarrowText : TraceArg::kText; break;
    case L'p': arg = TraceArg::kPointer; break;
    default: MalformedTraceFormat("unsupported conversion (\"*\" widths and %n are not allowed either)");
  }
  return i + 1;
}

consteval TraceShape FormatShape(const wchar_t* f) {
  TraceShape shape{};
  for (size_t i = 0; f[i];) {
    if (f[i++] != L'%') continue;
    if (f[i] == L'%') {
      ++i;
      continue;
    }
    if (shape.count == kTraceMaxArgs) MalformedTraceFormat("too many conversions");
    i = ReadConversion(f, i, shape.args[shape.count++]);
  }
  return shape;
}

// A field list is written as "" or "%s" repeated with "|" between.
consteval TraceShape FieldsShape(const wchar_t* f) {
  TraceShape shape{TraceKind::kFields};
  for (size_t i = 0; f[i]; i += 2) {
    if (shape.count && f[i++] != L'|') MalformedTraceFormat("fields are separated by \"|\"");
    if (f[i] != L'%' || f[i + 1] != L's') MalformedTraceFormat("every field is \"%s\"");
    if (shape.count == kTraceMaxArgs) MalformedTraceFormat("too many fields");
    shape.args[shape.count++] = TraceArg::kText;
  }
  return shape;
}

}  // namespace trace_detail

consteval TraceShape TraceShapeOf(TraceKind kind, const wchar_t* format) {
  return kind == TraceKind::kFields ? trace_detail::FieldsShape(format) : trace_detail::FormatShape(format);
}

// One catalogue entry: the code and the format its arguments are written with.
template <TraceShape Shape>
struct TraceMessage {
  uint32_t code;
  const wchar_t* format;
};

#define VEL_TRACE_SECTION(folder)
#define VEL_TRACE(kind, name, code, format) \
  inline constexpr TraceMessage<TraceShapeOf(TraceKind::k##kind, format)> name{code, format};
// A second argument layout that the same message has where another folder writes it.
#define VEL_TRACE_SHARED(kind, name, code, format) VEL_TRACE(kind, name, code, format)
#include "runtime/trace_catalogue.inc"
#undef VEL_TRACE_SHARED
#undef VEL_TRACE
#undef VEL_TRACE_SECTION

}  // namespace vel
