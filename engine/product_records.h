#pragma once
// The records that describe the product as a whole: the product record
// "inst" (one per database), the prerequisites list "pres", the customer
// record "cust" and the stored files "stof". Their serialized fields are the
// constants of containers/record_types.h (rec::inst::ProductFlags, ...) and the
// meaning of their flag bits is in containers/record_flags.h; this header adds
// their run-time fields.
#include <array>
#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "runtime/ptr_list.h"

namespace vel {

// Product version from VersionHigh (major, minor) and VersionLow (build, revision).
struct ProductVersion {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
};
ProductVersion ProductVersionOf(const Record& product);

// Run-time fields of "inst".
struct ProductRuntime : RecordRuntime {
  std::wstring ProductFolder;       // full path of the product cache folder
  std::wstring ProductFolderAside;  // its "._rb" set-aside path
};

// Run-time fields of "pres": the resolved "preh" records, in list order.
struct PrerequisitesRuntime : RecordRuntime {
  PtrList<Record> Prerequisites;
};

// Run-time fields of "cust": the three values read or entered this run.
struct CustomerRuntime : RecordRuntime {
  std::array<std::wstring, 3> Values;
};

// The database's product record (set by IndexDatabase); null before.
inline Record* ProductRecord(const SetupDatabase& db) { return db.product; }
inline uint32_t ProductFlags(const SetupDatabase& db) {
  return db.product ? Get(*db.product, rec::inst::ProductFlags) : 0;
}

// The first record of a type that occurs at most once ("reqs", "pres",
// "cust"); null when the database has none.
Record* SingleRecord(SetupDatabase& db, uint32_t tag);

// The resolved prerequisites of the database's "pres" record (empty when it
// has none or it was not indexed).
const PtrList<Record>& PrerequisiteList(SetupDatabase& db);

}  // namespace vel
