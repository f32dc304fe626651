#pragma once
// GUIDs as the package stores them: 16 bytes, the first three fields
// little-endian (the layout of a GUID in memory on Windows), so that the
// database header and the archive options take them as they are.
#include <cstdint>
#include <string>
#include <string_view>

namespace vel::builder {

struct Guid {
  uint8_t bytes[16] = {};
};
static_assert(sizeof(Guid) == 16);

// The GUID whose text gives these bytes in order ("{00010203-0405-...}").
Guid GuidFromTextOrder(const uint8_t (&text)[16]);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional on input).
bool ParseGuid(std::wstring_view text, Guid& out);
std::wstring GuidText(const Guid& guid);

}  // namespace vel::builder
