#pragma once
// The record types of the setup database, generated from record_types_table.h:
// for every type a struct in vel::rec named after its tag ("svc " and "dlg "
// without the blank) that inherits its parent's field constants and adds its
// own, so that rec::file::ComponentRefs (an "insi" field) and
// rec::file::TargetPath are both fields of a "file" record. Each struct has
// kTag, kCount (the number of serialized fields of such a record) and one
// Field<code> constant per own field, named as in the table.
#include <cstdint>

#include "containers/object_store_fields.h"
#include "containers/record_types_table.h"
#include "containers/type_registry.h"

namespace vel {

namespace rec {

struct objt {
  static constexpr uint32_t kTag = MakeTag("objt");
  enum : int { kCount = 0 };
};

#define VEL_REC_INDEX(name, code) name##Index_,
#define VEL_REC_FIELD(name, code) static constexpr Field<code> name{name##Index_};
#define VEL_REC_TYPE(id, tagText, parent)                                              \
  struct id : parent {                                                                \
    static constexpr uint32_t kTag = MakeTag(tagText);                                 \
    enum : int { id##First_ = parent::kCount - 1, VEL_FIELDS_##id(VEL_REC_INDEX) kCount }; \
    VEL_FIELDS_##id(VEL_REC_FIELD)                                                     \
  };
#define VEL_REC_EMPTY(id, tagText, parent) \
  struct id : parent {                    \
    static constexpr uint32_t kTag = MakeTag(tagText); \
  };
VEL_RECORD_TYPES(VEL_REC_TYPE, VEL_REC_EMPTY)
#undef VEL_REC_TYPE
#undef VEL_REC_EMPTY
#undef VEL_REC_FIELD
#undef VEL_REC_INDEX

}  // namespace rec

// The descriptors of all 108 record types, null-terminated, for RegisterTypes.
TypeDescriptor* const* RecordTypeTable();
constexpr size_t kRecordTypeCount = 108;

}  // namespace vel
