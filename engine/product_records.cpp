/*
 * Reads product-wide facts from the records, giving null or an empty list where a record is
 * absent.
 */
#include "engine/product_records.h"

namespace vel {

ProductVersion ProductVersionOf(const Record& product) {
  // Each field packs two 16-bit numbers: a VersionHigh of 0x00020005 gives major 2, minor 5.
  uint32_t high = Get(product, rec::inst::VersionHigh);
  uint32_t low = Get(product, rec::inst::VersionLow);
  return ProductVersion{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
                        static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)};
}

Record* SingleRecord(SetupDatabase& db, uint32_t tag) {
  // Returning false ends the walk at the first match.
  return ForEachRecord(db, tag, [](Record&) { return false; });
}

const PtrList<Record>& PrerequisiteList(SetupDatabase& db) {
  static const PtrList<Record> kNone;
  Record* list = SingleRecord(db, rec::pres::kTag);
  const PrerequisitesRuntime* fields = list ? FindRuntimeFields<PrerequisitesRuntime>(*list) : nullptr;
  return fields ? fields->Prerequisites : kNone;
}

}  // namespace vel
