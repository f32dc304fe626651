#pragma once
// Typed access to the serialized fields of a record. The field constants of
// record_types.h (rec::file::TargetPath, rec::lang::LangFlags, ...) carry the
// field's code and its index in the record, so that
//   Get(*file, rec::file::TargetPath)        -> const std::wstring&
//   Get(*lang, rec::lang::LangFlags)         -> uint32_t
//   Get(*item, rec::insi::InstallAction)     -> int32_t (code 1 reads as signed)
//   Set(*lang, rec::lang::LangFlags, 3u);  Mutable(*file, rec::file::Digest).push_back(0);
// Use them on a record of the field's type (CastRecord first); a field of
// another type is a programming error that ends the process.
// By index or by name (builder, inspect): FieldValueAt, SetFieldValue, FindField.
// Run-time fields (never serialized): RuntimeFields<T>.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include "containers/object_store.h"

namespace vel {

template <uint8_t Code>
struct Field {
  int index;  // position in Record::fields
};

// The C++ type that holds a field of this code in Record::fields.
template <uint8_t Code>
using FieldStorageType = std::variant_alternative_t<StorageIndex(StorageOf(Code)), FieldValue>;

template <uint8_t Code>
const FieldStorageType<Code>& Get(const Record& record, Field<Code> field) {
  return std::get<StorageIndex(StorageOf(Code))>(record.fields.at(field.index));
}

template <uint8_t Code>
FieldStorageType<Code>& Mutable(Record& record, Field<Code> field) {
  return std::get<StorageIndex(StorageOf(Code))>(record.fields.at(field.index));
}

template <uint8_t Code, class Value>
void Set(Record& record, Field<Code> field, Value&& value) {
  Mutable(record, field) = std::forward<Value>(value);
}

// Code 1 is a u32 in the stream that its owners read as signed.
inline int32_t Get(const Record& record, Field<1> field) {
  return static_cast<int32_t>(std::get<uint32_t>(record.fields.at(field.index)));
}
inline void Set(Record& record, Field<1> field, int32_t value) {
  Mutable(record, field) = static_cast<uint32_t>(value);
}

// By index: null when the index is out of range.
inline const FieldValue* FieldValueAt(const Record& record, int index) {
  return index >= 0 && static_cast<size_t>(index) < record.fields.size() ? &record.fields[index] : nullptr;
}

// Stores a value of the field's storage; 87 when the index is out of range
// or the value's alternative does not fit the field's code.
inline Status SetFieldValue(Record& record, int index, FieldValue value) {
  const FieldSpec* definition = record.type ? FieldAt(*record.type, index) : nullptr;
  if (!definition || static_cast<size_t>(index) >= record.fields.size() ||
      value.index() != StorageIndex(StorageOf(definition->code)) || value.index() == 0) {
    return status::kInvalidParameter;
  }
  record.fields[index] = std::move(value);
  return 0;
}

// The run-time fields of a record: one struct per record type family,
// derived from RecordRuntime and defined by the folder that owns the type
// (for example the resolved folder and SetAsidePath of a "file" record).
// Created empty on first use; null from FindRuntimeFields until then.
template <class T>
T* FindRuntimeFields(const Record& record) {
  return dynamic_cast<T*>(record.runtime.get());
}

template <class T>
T& RuntimeFields(Record& record) {
  if (!record.runtime) record.runtime = std::make_unique<T>();
  T* fields = dynamic_cast<T*>(record.runtime.get());
  if (!fields) std::abort();  // two Parts disagree about the run-time fields of one record type
  return *fields;
}

}  // namespace vel
