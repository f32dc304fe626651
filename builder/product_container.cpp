#include "builder/product_container.h"

#include "containers/builtin_strings.h"
#include "containers/resource_writer.h"

namespace vel::builder {
namespace {

struct StringRow {
  uint16_t id;
  const char8_t* english;
  const char8_t* german;
};

constexpr StringRow kBuiltinStrings[] = {
#define VEL_BUILTIN_STRING(id, name, english, german) {id, english, german},
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

}  // namespace

DWORD BuildProductContainer(const Project&, std::vector<uint8_t>& wrapped) {
  ResourceContainerWriter writer;
  for (const StringRow& row : kBuiltinStrings) {
    if (DWORD error = writer.AddUtf8String(row.id, kBuiltinDefaultLanguage, row.english)) return error;
    if (row.german)
      if (DWORD error = writer.AddUtf8String(row.id, kBuiltinGermanLanguage, row.german)) return error;
  }
  std::vector<uint8_t> container;
  if (DWORD error = writer.Build(&container)) return error;
  return WrapLzma(container, &wrapped);
}

}  // namespace vel::builder
