#pragma once
// The catalogue of trace codes as a table, for the checks that no single
// constant can make itself: that every code is used once and every section is
// in code order (see runtime/trace_catalogue.h for how to add a code).
#include <cstdint>

#include "runtime/trace_catalogue.h"

namespace vel {

struct TraceCatalogueRow {
  const char* name;  // the constant's name, or the folder of a section row
  bool section;      // a row that starts the section of a folder
  bool shared;       // a second layout of a code listed earlier
  uint32_t code;
  TraceKind kind;
  const wchar_t* format;
  TraceShape shape;
};

#define VEL_TRACE_SECTION(folder) {#folder, true, false, 0, TraceKind::kFormat, nullptr, TraceShape{}},
#define VEL_TRACE(kind, name, code, format) \
  {#name, false, false, code, TraceKind::k##kind, format, TraceShapeOf(TraceKind::k##kind, format)},
#define VEL_TRACE_SHARED(kind, name, code, format) \
  {#name, false, true, code, TraceKind::k##kind, format, TraceShapeOf(TraceKind::k##kind, format)},
inline constexpr TraceCatalogueRow kTraceCatalogue[] = {
#include "runtime/trace_catalogue.inc"
};
#undef VEL_TRACE_SHARED
#undef VEL_TRACE
#undef VEL_TRACE_SECTION

}  // namespace vel
