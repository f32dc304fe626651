/*
 * Converts between the three-level resource tree of a PE section and flat lists. For reading,
 * TreeReader descends through type, name and language tables and appends one leaf per data entry,
 * checking offsets before following them. For writing, BuildResourceSection checks the order of
 * the items, Group nests them by type and name, and SectionWriter measures, allocates and fills
 * the section. The grouped nodes point into the caller's items, which must stay unchanged until
 * the write is done.
 */
#include "builder/pe_resource_tree.h"

#include <algorithm>
#include <set>

#include "builder/pe_image.h"

namespace vel::builder {
namespace {

// In an entry's name field this bit marks a string offset, in its data field a child table; the
// remaining 31 bits are the offset.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kTableSize = 16, kEntrySize = 8, kDataEntrySize = 16;
constexpr int kLanguageLevel = 2;

// Walks the tables from the root; every offset is relative to the root.
class TreeReader {
 public:
  TreeReader(const uint8_t* section, size_t size, uint32_t sectionRva, uint32_t rootOffset,
             std::vector<ResourceLeaf>& leaves)
      : section_(section), size_(size), rva_(sectionRva), root_(rootOffset), leaves_(leaves) {}

  Status Table(uint32_t offset, int level, const ResourceName& type, const ResourceName& name) {
    // The level already bounds the depth. Refusing a second visit keeps a table shared by many
    // entries from being expanded again for each of them.
    if (!visited_.insert(offset).second) return status::kInvalidData;
    if (!Holds(offset, kTableSize)) return status::kInvalidData;
    const uint8_t* table = At(offset);
    const size_t named = PeU16(table + 12), total = named + PeU16(table + 14);
    // Holds has shown that the subtraction cannot wrap. With 40 bytes from the table to the end,
    // (40 - 16) / 8 allows 3 entries.
    if ((RootSize() - offset - kTableSize) / kEntrySize < total) return status::kInvalidData;
    for (size_t k = 0; k < total; ++k) {
      const uint8_t* entry = table + kTableSize + k * kEntrySize;
      const uint32_t nameField = PeU32(entry), dataField = PeU32(entry + 4);
      const bool isNamed = (nameField & kHighBit) != 0;
      // Named entries come first, so the flag must agree with the position: with named at 2,
      // entries 0 and 1 carry strings and the rest numbers. Languages are numbers only.
      if (isNamed != (k < named) || (isNamed && level == kLanguageLevel)) return status::kInvalidData;
      ResourceName id;
      if (Status s = Name(nameField, id)) return s;
      const bool isTable = (dataField & kHighBit) != 0;
      if (isTable != (level < kLanguageLevel)) return status::kInvalidData;
      // The id just read is the type at level 0, the name at level 1 and the language at level 2,
      // so each call passes down what the levels above have found.
      Status s = level == 0   ? Table(dataField & ~kHighBit, 1, id, {})
                 : level == 1 ? Table(dataField & ~kHighBit, 2, type, id)
                              : Data(dataField, type, name, id.id);
      if (s) return s;
    }
    return status::kSuccess;
  }

 private:
  size_t RootSize() const { return size_ - root_; }
  // Subtracting instead of adding avoids overflow. It needs root_ <= size_, which ReadResourceTree
  // checks before making the reader.
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= RootSize() && RootSize() - offset >= length; }
  const uint8_t* At(uint32_t offset) const { return section_ + root_ + offset; }

  Status Name(uint32_t field, ResourceName& out) {
    if (!(field & kHighBit)) {
      if (field > 0xFFFF) return status::kInvalidData;
      out = ResourceName::Number(static_cast<uint16_t>(field));
      return status::kSuccess;
    }
    const uint32_t offset = field & ~kHighBit;
    if (!Holds(offset, 2)) return status::kInvalidData;
    // A string is a 16-bit count of units followed by the units, without a terminator.
    const size_t units = PeU16(At(offset));
    if (!Holds(static_cast<uint64_t>(offset) + 2, units * 2)) return status::kInvalidData;
    out.named = true;
    out.text.resize(units);
    for (size_t i = 0; i < units; ++i) out.text[i] = static_cast<char16_t>(PeU16(At(offset) + 2 + 2 * i));
    return status::kSuccess;
  }

  Status Data(uint32_t offset, const ResourceName& type, const ResourceName& name, uint16_t language) {
    if (!Holds(offset, kDataEntrySize)) return status::kInvalidData;
    const uint8_t* entry = At(offset);
    const uint32_t rva = PeU32(entry), length = PeU32(entry + 4);
    // Unlike the other offsets, this one is an image address, so it is checked against the whole
    // section and not from the root. With rva_ 0x5000, size_ 0x800 and rva 0x5700, a length up to
    // 0x100 passes. The leaf records the position from the section's start, not the bytes.
    if (rva < rva_ || rva - rva_ > size_ || size_ - (rva - rva_) < length) return status::kInvalidData;
    leaves_.push_back({type, name, language, PeU32(entry + 8), rva - rva_, length});
    return status::kSuccess;
  }

  const uint8_t* section_;
  size_t size_;
  uint32_t rva_, root_;
  std::vector<ResourceLeaf>& leaves_;
  std::set<uint32_t> visited_;
};

size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

struct NameNode {
  const ResourceName* name;
  std::vector<const ResourceItem*> items;
};
struct TypeNode {
  const ResourceName* type;
  std::vector<NameNode> names;
};

// Each item is compared only with the last node, so equal types and names must be adjacent, as the
// sorted order ensures. Items (A, 1, x), (A, 1, y), (A, 2, x) give one type with two names, the
// first holding two items.
std::vector<TypeNode> Group(const std::vector<ResourceItem>& items) {
  std::vector<TypeNode> types;
  for (const ResourceItem& item : items) {
    if (types.empty() || !(*types.back().type == item.type)) types.push_back({&item.type, {}});
    std::vector<NameNode>& names = types.back().names;
    if (names.empty() || !(*names.back().name == item.name)) names.push_back({&item.name, {}});
    names.back().items.push_back(&item);
  }
  return types;
}

// Lays the section out in one pass of offsets, then fills it.
class SectionWriter {
 public:
  SectionWriter(const std::vector<TypeNode>& types, uint32_t rva) : types_(types), rva_(rva) {}

  // The layout is tables, strings, data entries, then data, with the entries and each data block
  // aligned to 8. One numbered type with one numbered name and one language holding 5 bytes takes
  // 3 * 24 = 72 bytes of tables, an entry at 72 and data at 88, so end is 93.
  Status Write(std::vector<uint8_t>& out) {
    size_t tables = kTableSize + types_.size() * kEntrySize, strings = 0, leaves = 0;
    for (const TypeNode& t : types_) {
      tables += kTableSize + t.names.size() * kEntrySize;
      strings += StringSize(*t.type);
      for (const NameNode& n : t.names) {
        tables += kTableSize + n.items.size() * kEntrySize;
        strings += StringSize(*n.name);
        leaves += n.items.size();
      }
    }
    size_t end = AlignUp(tables + strings, 8) + leaves * kDataEntrySize;
    // Languages repeats this rounding as it places the data; the two must stay in step or the
    // copies would run past the buffer.
    for (const TypeNode& t : types_)
      for (const NameNode& n : t.names)
        for (const ResourceItem* item : n.items) end = AlignUp(end, 8) + item->data.size();
    // Keeps rva_ + end within 32 bits, so the narrowing casts made while filling lose nothing.
    if (end > UINT32_MAX - rva_) return status::kFileTooLarge;
    out.assign(end, 0);
    out_ = &out;
    string_ = tables;
    entry_ = AlignUp(tables + strings, 8);
    data_ = entry_ + leaves * kDataEntrySize;
    FillTables();
    return status::kSuccess;
  }

 private:
  static size_t StringSize(const ResourceName& n) { return n.named ? 2 + 2 * n.text.size() : 0; }

  void FillTables() {
    // Tables go level by level: the root, all name tables, then all language tables. A child's
    // position is known only when it is placed, so nameTables keeps the name tables' positions for
    // the second pass to link from.
    size_t nextTable = kTableSize + types_.size() * kEntrySize;
    std::vector<size_t> nameTables;
    Table(0, types_.size(), [&](size_t i) { return types_[i].type; });
    for (size_t i = 0; i < types_.size(); ++i) {
      Link(0, i, nextTable);
      Table(nextTable, types_[i].names.size(), [&](size_t k) { return types_[i].names[k].name; });
      nameTables.push_back(nextTable);
      nextTable += kTableSize + types_[i].names.size() * kEntrySize;
    }
    for (size_t i = 0; i < types_.size(); ++i) {
      for (size_t k = 0; k < types_[i].names.size(); ++k) {
        const NameNode& n = types_[i].names[k];
        Link(nameTables[i], k, nextTable);
        Languages(nextTable, n.items);
        nextTable += kTableSize + n.items.size() * kEntrySize;
      }
    }
  }

  // A table's header and the name half of its entries.
  template <class NameAt>
  void Table(size_t at, size_t count, NameAt nameAt) {
    uint8_t* p = out_->data() + at;
    size_t named = 0;
    for (size_t i = 0; i < count; ++i) {
      const ResourceName* name = nameAt(i);
      named += name->named ? 1 : 0;
      PePut32(p + kTableSize + i * kEntrySize, name->named ? String(*name) : name->id);
    }
    // Entries keep the order of the items and only the counts tell the two kinds apart, so named
    // ones must come before numbered ones.
    PePut16(p + 12, static_cast<uint16_t>(named));
    PePut16(p + 14, static_cast<uint16_t>(count - named));
  }

  void Link(size_t table, size_t index, size_t child) {
    PePut32(out_->data() + table + kTableSize + index * kEntrySize + 4, static_cast<uint32_t>(child) | kHighBit);
  }

  // Language entries are numbers, so the named count stays at the zero the buffer was filled with.
  // The offset written without the high bit marks a data entry rather than a table.
  void Languages(size_t at, const std::vector<const ResourceItem*>& items) {
    uint8_t* p = out_->data() + at;
    PePut16(p + 14, static_cast<uint16_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      const ResourceItem& item = *items[i];
      PePut32(p + kTableSize + i * kEntrySize, item.language);
      PePut32(p + kTableSize + i * kEntrySize + 4, static_cast<uint32_t>(entry_));
      data_ = AlignUp(data_, 8);
      uint8_t* e = out_->data() + entry_;
      // The only field written as an image address; the others are offsets from the section's
      // start, where the root table lies.
      PePut32(e, static_cast<uint32_t>(rva_ + data_));
      PePut32(e + 4, static_cast<uint32_t>(item.data.size()));
      PePut32(e + 8, item.codePage);
      if (!item.data.empty()) std::copy(item.data.begin(), item.data.end(), out_->begin() + static_cast<ptrdiff_t>(data_));
      entry_ += kDataEntrySize;
      data_ += item.data.size();
    }
  }

  // Writes a name's string and returns its entry's name field.
  uint32_t String(const ResourceName& name) {
    const size_t at = string_;
    PePut16(out_->data() + at, static_cast<uint16_t>(name.text.size()));
    for (size_t i = 0; i < name.text.size(); ++i) PePut16(out_->data() + at + 2 + 2 * i, name.text[i]);
    string_ += StringSize(name);
    return static_cast<uint32_t>(at) | kHighBit;
  }

  const std::vector<TypeNode>& types_;
  uint32_t rva_;
  std::vector<uint8_t>* out_ = nullptr;
  // Cursors from the section's start for the next string, data entry and data block; they only
  // move forward, through the room Write measured.
  size_t string_ = 0, entry_ = 0, data_ = 0;
};

}  // namespace

Status ReadResourceTree(const uint8_t* section, size_t size, uint32_t sectionRva, uint32_t rootOffset,
                        std::vector<ResourceLeaf>& leaves) {
  // Old contents go first; after a failure leaves may hold what was read before it.
  leaves.clear();
  if (rootOffset > size) return status::kInvalidData;
  TreeReader reader(section, size, sectionRva, rootOffset, leaves);
  return reader.Table(0, 0, {}, {});
}

bool ResourceKeyLess(const ResourceName& typeA, const ResourceName& nameA, uint16_t languageA,
                     const ResourceName& typeB, const ResourceName& nameB, uint16_t languageB) {
  if (!(typeA == typeB)) return typeA < typeB;
  if (!(nameA == nameB)) return nameA < nameB;
  return languageA < languageB;
}

Status BuildResourceSection(const std::vector<ResourceItem>& items, uint32_t sectionRva, std::vector<uint8_t>& out) {
  for (size_t i = 1; i < items.size(); ++i) {
    const ResourceItem &a = items[i - 1], &b = items[i];
    // The order must be strict, so a repeated type, name and language is refused as well.
    if (!ResourceKeyLess(a.type, a.name, a.language, b.type, b.name, b.language)) return status::kInvalidParameter;
  }
  // Bounding the total also bounds each table, whose entry counts are 16 bits wide. An empty list
  // passes and gives a 16-byte section with an empty root table.
  if (items.size() > 0xFFFF) return status::kInvalidParameter;
  const std::vector<TypeNode> types = Group(items);
  SectionWriter writer(types, sectionRva);
  return writer.Write(out);
}

}  // namespace vel::builder
