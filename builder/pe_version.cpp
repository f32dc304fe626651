/*
 * Reads a version resource as a tree of blocks, each bounded by its parent. ParseVersionResource
 * takes the versions from the root's value, then walks the children, collecting the string tables
 * and the first translation. The table to keep is picked only after the walk, since the
 * translation may come after the tables. Alignment is counted from the start of the resource, not
 * from its address in memory.
 */
#include "builder/pe_version.h"

#include <algorithm>

#include "builder/pe_image.h"

namespace vel::builder {
namespace {

constexpr uint16_t kTextValue = 1;  // a block whose value is text, its length counted in units
constexpr size_t kFixedInfoSize = 52;

size_t Align4(size_t v) { return (v + 3) & ~size_t{3}; }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// One block: length, value length, type, key, value, children.
struct Block {
  // Offsets from the start of the resource; after a successful ReadBlock value <= valueEnd <=
  // children <= end.
  size_t end = 0;
  uint16_t type = 0;
  std::u16string key;
  size_t value = 0, valueEnd = 0, children = 0;
};

Status ReadBlock(const uint8_t* d, size_t at, size_t limit, Block& b) {
  // Testing at against limit first keeps the subtraction from wrapping.
  if (at > limit || limit - at < 6) return status::kInvalidData;
  const size_t length = PeU16(d + at);
  // A length of at least 6 also makes sure that EachChild moves forward with each block.
  if (length < 6 || length > limit - at) return status::kInvalidData;
  b = Block{};
  b.end = at + length;
  const uint16_t valueLength = PeU16(d + at + 2);
  b.type = PeU16(d + at + 4);
  size_t pos = at + 6;
  for (; pos + 2 <= b.end && PeU16(d + pos) != 0; pos += 2) b.key.push_back(static_cast<char16_t>(PeU16(d + pos)));
  // The key loop ends at the zero unit or for lack of room; only the second is a fault.
  if (pos + 2 > b.end) return status::kInvalidData;
  // With a key of five units in a block at 0, the zero unit is at 16 and the value starts at
  // Align4(18) = 20.
  b.value = std::min(Align4(pos + 2), b.end);
  // A text value of length 4 takes 8 bytes. A value longer than its block is cut at the block's
  // end, not refused.
  const size_t valueBytes = b.type == kTextValue ? size_t{valueLength} * 2 : valueLength;
  b.valueEnd = std::min(b.value + valueBytes, b.end);
  b.children = std::min(Align4(b.valueEnd), b.end);
  return status::kSuccess;
}

// Calls visit for each child block of parent; stops at the first fault.
template <class Visit>
Status EachChild(const uint8_t* d, const Block& parent, Visit visit) {
  // A child ending at 61 puts the next one at 64. If the parent ends by then, the rest was padding
  // and the walk is over.
  for (size_t at = parent.children; Align4(at) < parent.end;) {
    Block child;
    if (Status s = ReadBlock(d, Align4(at), parent.end, child)) return s;
    if (Status s = visit(child)) return s;
    at = child.end;
  }
  return status::kSuccess;
}

std::u16string TextOf(const uint8_t* d, const Block& b) {
  std::u16string text;
  for (size_t pos = b.value; pos + 2 <= b.valueEnd && PeU16(d + pos) != 0; pos += 2)
    text.push_back(static_cast<char16_t>(PeU16(d + pos)));
  return text;
}

// Language 0x0409 and code page 0x04B0 give "040904b0", the form in which string tables are keyed.
std::u16string TableKey(uint16_t language, uint16_t codePage) {
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string key;
  const uint32_t both = static_cast<uint32_t>(language) << 16 | codePage;
  for (int shift = 28; shift >= 0; shift -= 4) key.push_back(kHex[(both >> shift) & 0xF]);
  return key;
}

using Table = std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>;

Status ReadFileInfo(const uint8_t* d, const Block& info, PeVersionInfo& out, std::vector<Table>& tables) {
  if (SameKey(info.key, u"StringFileInfo")) {
    return EachChild(d, info, [&](const Block& table) {
      tables.push_back({table.key, {}});
      return EachChild(d, table, [&](const Block& string) {
        // A string with no value bytes is left out, so String reports it as missing rather than
        // empty.
        if (string.valueEnd > string.value) tables.back().second.emplace_back(string.key, TextOf(d, string));
        return status::kSuccess;
      });
    });
  }
  if (!SameKey(info.key, u"VarFileInfo")) return status::kSuccess;
  return EachChild(d, info, [&](const Block& var) {
    // Only the first pair counts; later ones are passed over.
    if (!out.hasTranslation && SameKey(var.key, u"Translation") && var.valueEnd - var.value >= 4) {
      out.hasTranslation = true;
      out.language = PeU16(d + var.value);
      out.codePage = PeU16(d + var.value + 2);
    }
    return status::kSuccess;
  });
}

}  // namespace

bool PeVersionInfo::String(std::u16string_view name, std::u16string& value) const {
  for (const auto& [key, text] : strings) {
    if (!SameKey(key, name)) continue;
    value = text;
    return true;
  }
  return false;
}

Status ParseVersionResource(const uint8_t* d, size_t size, PeVersionInfo& out) {
  // After an error out may hold versions or a translation already read, but strings is still
  // empty, as it is filled last.
  out = PeVersionInfo{};
  Block root;
  if (Status s = ReadBlock(d, 0, size, root)) return s;
  if (root.valueEnd - root.value >= kFixedInfoSize && PeU32(d + root.value) == kFixedFileInfoSignature) {
    const uint8_t* f = d + root.value;
    out.hasFixed = true;
    // The words 0x00010002 and 0x00030004 give 0x0001000200030004, which is version 1.2.3.4.
    out.fileVersion = static_cast<uint64_t>(PeU32(f + 8)) << 32 | PeU32(f + 12);
    out.productVersion = static_cast<uint64_t>(PeU32(f + 16)) << 32 | PeU32(f + 20);
  }
  std::vector<Table> tables;
  if (Status s = EachChild(d, root, [&](const Block& info) { return ReadFileInfo(d, info, out, tables); })) return s;
  // Without a translation no table can be chosen, so strings stays empty; that is not an error.
  if (!out.hasTranslation) return status::kSuccess;
  const std::u16string wanted = TableKey(out.language, out.codePage);
  for (Table& table : tables) {
    if (!SameKey(table.first, wanted)) continue;
    out.strings = std::move(table.second);
    break;
  }
  return status::kSuccess;
}

}  // namespace vel::builder
