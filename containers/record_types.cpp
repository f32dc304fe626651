/*
 * Expands the record type table three times: into constant field layouts, into descriptors that
 * point at their layout and at the parent's descriptor, and into a null-terminated pointer array
 * for registration. Compile-time checks tie the results to the field and type counts of the
 * header.
 */
#include "containers/record_types.h"

#include <iterator>

#include "containers/database_stream.h"

namespace vel {
namespace {

// Own field layouts.
#define VEL_SPEC(name, code) {#name, code},
// For aseq this yields {"Name", 11}, {"Actions", 10}, {"EventId", 3}; the stringised names are
// what a lookup by name can compare with.
#define VEL_LAYOUT(id, tagText, parent) constexpr FieldSpec kFields_##id[] = {VEL_FIELDS_##id(VEL_SPEC)};
#define VEL_NO_LAYOUT(id, tagText, parent)
VEL_RECORD_TYPES(VEL_LAYOUT, VEL_NO_LAYOUT)
#undef VEL_LAYOUT
#undef VEL_NO_LAYOUT
#undef VEL_SPEC

// "svc " reads and writes its failure actions after its fields.
constexpr RecordReadOp ReadOpFor(uint32_t tag) {
  return tag == rec::svc::kTag ? ReadServiceRecord : ReadRecordFields;
}
constexpr RecordWriteOp WriteOpFor(uint32_t tag) {
  return tag == rec::svc::kTag ? WriteServiceRecord : WriteRecordFields;
}

// Written by hand because the root is not in the table; it must precede the others, whose
// initialisers take its address.
TypeDescriptor kType_objt{rec::objt::kTag, nullptr, nullptr, 0, 0, ReadRecordFields, WriteRecordFields, nullptr};

// The inherited count is the index of the first own field: preh has 3 from aseq and 5 own, 8 in
// all.
#define VEL_DESCRIPTOR(id, tagText, parent)                                                                  \
  TypeDescriptor kType_##id{rec::id::kTag,                                                                   \
                            &kType_##parent,                                                                 \
                            kFields_##id,                                                                    \
                            static_cast<uint16_t>(std::size(kFields_##id)),                                  \
                            static_cast<uint16_t>(rec::parent::kCount),                                      \
                            ReadOpFor(rec::id::kTag),                                                        \
                            WriteOpFor(rec::id::kTag),                                                       \
                            nullptr};                                                                        \
  static_assert(rec::id::kCount == rec::parent::kCount + std::size(kFields_##id));
// A type without own fields has no array to point at, so it passes null and 0.
#define VEL_EMPTY_DESCRIPTOR(id, tagText, parent)                                                           \
  TypeDescriptor kType_##id{rec::id::kTag,    &kType_##parent,       nullptr, 0,                             \
                            static_cast<uint16_t>(rec::parent::kCount), ReadOpFor(rec::id::kTag),            \
                            WriteOpFor(rec::id::kTag), nullptr};
VEL_RECORD_TYPES(VEL_DESCRIPTOR, VEL_EMPTY_DESCRIPTOR)
#undef VEL_DESCRIPTOR
#undef VEL_EMPTY_DESCRIPTOR

#define VEL_ENTRY(id, tagText, parent) &kType_##id,
TypeDescriptor* const kTable[] = {&kType_objt, VEL_RECORD_TYPES(VEL_ENTRY, VEL_ENTRY) nullptr};
#undef VEL_ENTRY

// One root, 107 listed types and the null terminator make 109; adding a type means raising
// kRecordTypeCount too.
static_assert(std::size(kTable) == kRecordTypeCount + 1);

}  // namespace

TypeDescriptor* const* RecordTypeTable() { return kTable; }

}  // namespace vel
