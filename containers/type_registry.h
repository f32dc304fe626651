#pragma once
// The record types of the setup database: one constant descriptor per type
// (tag, parent, own serialized fields with their codes and names, stream
// operations) and the process-wide registry that finds a type by its tag.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/status.h"

namespace vel {

struct ByteStream;
struct Record;
struct TypeDescriptor;
struct ActionHandlerTable;  // the action engine's slots (Execute, Commit, Rollback)

// A tag is four ASCII characters in memory order, compared as a u32.
constexpr uint32_t MakeTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// How a field code is held in memory. Codes of one storage share their
// stream handlers; they differ only in what the owning Parts keep in them.
enum class FieldStorage : uint8_t {
  kNone,        // code 0 and codes above 16: reading or writing fails with 11
  kU32,         // 1 (read as signed by the owners), 3
  kU64,         // 2, 4, 16 (FILETIME), 9 (id of another record)
  kU32Array,    // 5, 7
  kU64Array,    // 6, 8, 10 (ids of other records)
  kText,        // 11, 12
  kTextList,    // 13
  kLocalized,   // 14
  kBytes,       // 15
};

constexpr FieldStorage StorageOf(uint32_t code) {
  switch (code) {
    case 1: case 3: return FieldStorage::kU32;
    case 2: case 4: case 9: case 16: return FieldStorage::kU64;
    case 5: case 7: return FieldStorage::kU32Array;
    case 6: case 8: case 10: return FieldStorage::kU64Array;
    case 11: case 12: return FieldStorage::kText;
    case 13: return FieldStorage::kTextList;
    case 14: return FieldStorage::kLocalized;
    case 15: return FieldStorage::kBytes;
    default: return FieldStorage::kNone;
  }
}

// One serialized field of a type's own layout.
struct FieldSpec {
  const char* name;  // stable name used by the builder and the inspect printer
  uint8_t code;      // field code of the stream encoding
};

using RecordReadOp = Status (*)(const TypeDescriptor& type, Record& record, ByteStream& input);
using RecordWriteOp = Status (*)(const TypeDescriptor& type, const Record& record, ByteStream& output);

struct TypeDescriptor {
  uint32_t tag;
  const TypeDescriptor* parent;  // null only for the root "objt"
  const FieldSpec* fields;       // own fields in stream order
  uint16_t fieldCount;           // number of own fields
  uint16_t firstField;           // index of the first own field in a record (the ancestors' fields come first)
  RecordReadOp read;             // parent's fields first, then the own ones
  RecordWriteOp write;
  const ActionHandlerTable* actionHandlers;  // bound by the action engine; null for other types
};

// Total number of serialized fields of a record of this type.
inline int TotalFieldCount(const TypeDescriptor& type) { return type.firstField + type.fieldCount; }

// The field at a record index (ancestors first), or null when out of range.
const FieldSpec* FieldAt(const TypeDescriptor& type, int index);
// The record index of the field with this name in the type or an ancestor; -1 when none.
int FindField(const TypeDescriptor& type, std::string_view name);

// True when the type is the tag or derives from it.
bool TypeDerivesFrom(const TypeDescriptor* type, uint32_t tag);

// The registry: a null-terminated array of descriptors, kept sorted by tag.
// Registering replaces an earlier registration.
void RegisterTypes(TypeDescriptor* const* types);
void UnregisterTypes();
const TypeDescriptor* FindType(uint32_t tag);
size_t RegisteredTypeCount();

// True for the action types that carry handler slots: "a" and three digits,
// except "a129" and "a130".
bool CarriesActionHandlers(uint32_t tag);

// Attaches the engine's handler table to a registered action type ("a" and
// three digits). 1630 for a tag that is not registered; 87 for a type that is
// not an action type or carries no handlers ("a129", "a130").
Status BindActionHandlers(uint32_t tag, const ActionHandlerTable* table);

// "%.4s (%08lX)": the tag's characters and its value, in one of four rotating
// buffers, so that up to four results can be used in one message.
const wchar_t* TagText(uint32_t tag);

}  // namespace vel
