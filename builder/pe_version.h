#pragma once
// The version resource of a program file (VS_VERSIONINFO) read from its
// bytes: the fixed block's versions and the string table of the first
// translation the file lists, as the setup's version rules and `inspect` use them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct PeVersionInfo {
  bool hasFixed = false;  // a VS_FIXEDFILEINFO with its signature
  uint64_t fileVersion = 0, productVersion = 0;  // most significant word first
  bool hasTranslation = false;
  uint16_t language = 0, codePage = 0;  // the first translation
  // The strings of the first translation's table, in the file's order.
  std::vector<std::pair<std::u16string, std::u16string>> strings;

  // The value of a string of the first translation's table (names compared
  // without regard to ASCII case); false when there is none.
  bool String(std::u16string_view name, std::u16string& value) const;
};

// Parses a version resource's bytes. kInvalidData when a block's length,
// key or value reaches outside its parent or the blocks nest too deep.
Status ParseVersionResource(const uint8_t* data, size_t size, PeVersionInfo& out);

}  // namespace vel::builder
