#pragma once
// The control style table of a dialog (resource type 64, one per dialog id,
// shared by all languages): per control its type tag, font number, colours,
// transparency and extra data (the item texts of list and combo boxes).
// The table is untrusted data: an entry that does not fit in the resource
// ends the table there.
#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vel {

inline constexpr uint32_t kStyleFontMask = 0xFFFF;
inline constexpr uint32_t kStyleTransparent = 0x10000000;
inline constexpr size_t kStyleEntryHeader = 24;

struct ControlStyleEntry {
  uint32_t controlId = 0;
  uint32_t typeTag = 0;  // the four characters as bytes ("c002")
  uint32_t style = 0;
  uint32_t textColour = 0;
  uint32_t backColour = 0;
  std::span<const uint8_t> extra;  // points into the resource, which lives for the run

  uint32_t FontNumber() const { return style & kStyleFontMask; }
  bool Transparent() const { return (style & kStyleTransparent) != 0; }
};

// The entries up to the first with control id 0, the end of the data, or an
// entry whose extra data would run past the end.
std::vector<ControlStyleEntry> ParseControlStyles(const uint8_t* data, size_t size);

// The table of a dialog id from the run's container; empty when there is none.
std::vector<ControlStyleEntry> LoadControlStyles(uint16_t dialogId);

}  // namespace vel
