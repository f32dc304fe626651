#pragma once
// Record ids of a package, derived from what the project calls the record, so
// that every build of the same project gives a record the same id and an
// installed copy of the database agrees with a later package.
#include <cstdint>
#include <string>
#include <string_view>

#include "containers/type_registry.h"

namespace vel::builder {

std::wstring TagString(uint32_t tag);

// The id of the record of type tag named name: FNV-1a (64 bits) over the UTF-8
// bytes of the tag, ":" and the name in invariant upper case, then the
// SplitMix64 finaliser. Values the system reserves (0, ids whose upper 48 bits
// are all set: archive entries of the setup itself and the folder mark of
// tracked paths) are avoided by hashing again with a "#" appended.
uint64_t DeriveRecordId(uint32_t tag, std::wstring_view name);

// True for an id no record may carry.
constexpr bool IsReservedId(uint64_t id) { return id == 0 || (id >> 16) == 0xFFFFFFFFFFFFull; }

}  // namespace vel::builder
