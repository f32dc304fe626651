/*
 * Turns a packed control table into a vector of entries. LoadControlStyles finds the table and
 * hands it to ParseControlStyles, which steps from header to header over the extra bytes between
 * them. The header fields are copied, but each extra span keeps pointing into the resource.
 */
#include "ui/control_styles.h"

#include <cstring>

#include "containers/resource_container.h"
#include "containers/resource_strings.h"

namespace vel {
namespace {

// Copied bytewise because extra data of any length can leave the next header unaligned.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

}  // namespace

std::vector<ControlStyleEntry> ParseControlStyles(const uint8_t* data, size_t size) {
  std::vector<ControlStyleEntry> entries;
  size_t at = 0;
  // The check on extra keeps at within size, so the subtraction cannot wrap. With 60 bytes and a
  // first extra of 10, at becomes 34 and 26 bytes remain: one more header with up to 2 extra
  // bytes.
  while (data && size - at >= kStyleEntryHeader) {
    const uint8_t* entry = data + at;
    ControlStyleEntry parsed;
    parsed.controlId = ReadU32(entry);
    if (parsed.controlId == 0) break;
    parsed.typeTag = ReadU32(entry + 4);
    parsed.style = ReadU32(entry + 8);
    parsed.textColour = ReadU32(entry + 12);
    parsed.backColour = ReadU32(entry + 16);
    const uint32_t extra = ReadU32(entry + 20);
    if (extra > size - at - kStyleEntryHeader) break;  // lies about its length
    parsed.extra = std::span<const uint8_t>(entry + kStyleEntryHeader, extra);
    entries.push_back(parsed);
    at += kStyleEntryHeader + extra;
  }
  return entries;
}

std::vector<ControlStyleEntry> LoadControlStyles(uint16_t dialogId) {
  // A dialog without a table is normal: no lookup failure is traced.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (FindResourceData(RunContainer(), kResourceControlTable, dialogId, RunLanguageArgument(), &data, &size) != 0)
    return {};
  return ParseControlStyles(data, size);
}

}  // namespace vel
