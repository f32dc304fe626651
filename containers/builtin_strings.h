#pragma once
// The string ids that the runtime itself uses. Their default (English) and
// German texts are built into every program that links this library as its
// resource container (type 15, id 1) until the package builder writes the
// product's container there; see builtin_strings_table.inc.
#include <cstdint>

namespace vel {

enum BuiltinStringId : uint16_t {
#define VEL_BUILTIN_STRING(id, name, english, german) name = id,
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

inline constexpr uint16_t kBuiltinDefaultLanguage = 0;      // the English texts
inline constexpr uint16_t kBuiltinGermanLanguage = 0x0407;  // 1031

}  // namespace vel
