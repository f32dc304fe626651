// Build step: writes the built-in string table as an "rlzm" resource
// container file, which the resource script then embeds as type 15, id 1.
#include <cstdio>
#include <vector>

#include "containers/builtin_strings.h"
#include "containers/resource_writer.h"

namespace {

// german may be null, in which case the string gets only its default-language entry.
struct Row {
  uint16_t id;
  const char8_t* english;
  const char8_t* german;
};

// The table is expanded from the include file, dropping the symbolic name. Row order does not
// affect the output, because the writer sorts its entries.
constexpr Row kRows[] = {
#define VEL_BUILTIN_STRING(id, name, english, german) {id, english, german},
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_builtin_strings OUTPUT\n");
    return 2;
  }
  vel::ResourceContainerWriter writer;
  for (const Row& row : kRows) {
    vel::Status error = writer.AddUtf8String(row.id, vel::kBuiltinDefaultLanguage, row.english);
    if (!error && row.german) error = writer.AddUtf8String(row.id, vel::kBuiltinGermanLanguage, row.german);
    // A repeated id ends up here too, since the writer refuses a second entry with the same id and
    // language.
    if (error) {
      std::fprintf(stderr, "string %u: error %lu\n", unsigned(row.id), static_cast<unsigned long>(error));
      return 1;
    }
  }
  std::vector<uint8_t> container, wrapped;
  vel::Status error = writer.Build(&container);
  if (!error) error = vel::WrapLzma(container, &wrapped);
  if (error) {
    std::fprintf(stderr, "building the container: error %lu\n", static_cast<unsigned long>(error));
    return 1;
  }
  // Opened only after the container is complete, so a failed build does not truncate an existing
  // output file.
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(wrapped.data(), 1, wrapped.size(), out) == wrapped.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts as well. It stands
  // first in the condition so that the file is closed even after a short write.
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
