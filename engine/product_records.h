#pragma once
// The records that describe the product as a whole: the product record
// "inst" (one per database), the prerequisites list "pres", the customer
// record "cust" and the stored files "stof". Their serialized fields are the
// constants of containers/record_types.h (rec::inst::ProductFlags, ...); this
// header adds the meaning of the flag bits and their run-time fields.
#include <array>
#include <cstdint>
#include <string>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/ptr_list.h"

namespace vel {

// ProductFlags bits.
enum ProductFlagBits : uint32_t {
  kProductUninstallString = 1u << 0,       // write "UninstallString"
  kProductQuietUninstallString = 1u << 1,  // write "QuietUninstallString"
  kProductNoLanguageDialog = 1u << 2,      // never show the language dialog
  kProductExtensionDll = 1u << 4,          // the package carries "_Setupx.dll"
  kProductRetryCancelOnly = 1u << 5,       // the running-process check offers Retry and Cancel
  kProductDeferLockedFiles = 1u << 6,      // replace locked files at the next start without asking
  kProductAddOn = 1u << 7,                 // an add-on of a main product
  kProductModifyPath = 1u << 9,            // write "ModifyPath"
  kProductRestartManager = 1u << 11,       // shut down applications holding files to replace
  kProductKey32BitView = 1u << 12,         // the product key lives in the 32-bit registry view
  kProductSelfRegOption = 1u << 13,        // self-registration option (with bits 24 to 26)
  kProductSelfRegMask = 7u << 24,          // self-registration options
  kProductFilesInOwnArchive = 1u << 28,    // product files in the setup's own archive
  kProductFilesSpanned = 1u << 29,         // product files in disk-spanned archives
  kProductWebPackage = 1u << 30,           // the main archive is downloaded
};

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

// PrereqFlags of "preh".
inline constexpr uint32_t kPrereqNeedsAdmin = 1u << 0;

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
