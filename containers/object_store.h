#pragma once
// The object store: records with 64-bit ids in a hash table, typed by the
// descriptors of the type registry. A record holds its serialized fields in
// layout order (ancestors first) as typed values; object_store_fields.h gives
// named, typed access to them.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "containers/localized_text.h"
#include "containers/type_registry.h"
#include "runtime/ptr_list.h"
#include "runtime/status.h"

namespace vel {

struct SetupDatabase;

// One serialized field; the alternative follows FieldStorage (same order).
using FieldValue = std::variant<std::monostate, uint32_t, uint64_t, std::vector<uint32_t>, std::vector<uint64_t>,
                                std::wstring, std::vector<std::wstring>, LocalizedText, std::vector<uint8_t>>;

constexpr size_t StorageIndex(FieldStorage storage) { return static_cast<size_t>(storage); }

// Run-time fields that the owning Parts attach to a record after loading
// (resolved references, lists, paths of this run). Never serialized; destroyed
// with the record.
struct RecordRuntime {
  virtual ~RecordRuntime() = default;
};

struct Record {
  const TypeDescriptor* type = nullptr;  // the record's own (most derived) type
  SetupDatabase* owner = nullptr;
  Record* chainLink = nullptr;           // next record in the same bucket
  uint64_t id = 0;                       // 0 means none
  bool linked = false;                   // in its database's table
  std::vector<FieldValue> fields;        // TotalFieldCount(*type) values, layout order
  // "svc " only: the failure actions that follow its fields in the stream
  // (count given by its last field); absent until read or set.
  std::optional<std::vector<uint64_t>> trailingBlock;
  std::unique_ptr<RecordRuntime> runtime;
};

struct RecordDeleter {
  void operator()(Record* record) const;  // DestroyRecord
};
using RecordPtr = std::unique_ptr<Record, RecordDeleter>;

constexpr size_t kDatabaseHeaderSize = 256;
constexpr uint32_t kInitialBucketCount = 31;

// Offsets of the header fields that the system reads or writes.
enum DatabaseHeaderOffset : size_t {
  kHeaderMagic = 0,
  kHeaderFormatVersion = 4,
  kHeaderWriterBuild = 8,
  kHeaderWriterVersion = 12,
  kHeaderPackageCode = 16,     // GUID
  kHeaderWriteTime = 40,       // FILETIME (UTC)
  kHeaderFirstInstall = 48,    // FILETIME; 0 before the first installation
  kHeaderRecordCount = 64,
  kHeaderStoredFileCount = 196,
};

struct SetupDatabase {
  SetupDatabase() = default;
  ~SetupDatabase();  // destroys every record
  SetupDatabase(const SetupDatabase&) = delete;
  SetupDatabase& operator=(const SetupDatabase&) = delete;

  std::array<uint8_t, kDatabaseHeaderSize> header{};
  std::vector<Record*> buckets;  // chains; empty when the database has no table
  uint32_t recordCount = 0;
  std::atomic<int32_t> walkDepth{0};       // walks in progress
  std::atomic<int32_t> deferredGrowth{0};  // growth requests made during a walk
  // Indexes filled after loading by the setup core; they do not own the records.
  PtrList<Record> symbols;
  PtrList<Record> symbolsByNumber;  // the first symbol of each non-zero number, sorted by number
  PtrList<Record> languages;
  PtrList<Record> trackedPaths;
  PtrList<Record> components;
  PtrList<Record> folders;
  PtrList<Record> files;
  PtrList<Record> registryKeys;
  Record* product = nullptr;  // the "inst" record

  uint32_t BucketCount() const { return static_cast<uint32_t>(buckets.size()); }
};
using DatabasePtr = std::unique_ptr<SetupDatabase>;

// Little-endian header fields.
uint32_t HeaderU32(const SetupDatabase& db, size_t offset);
void SetHeaderU32(SetupDatabase& db, size_t offset, uint32_t value);
uint64_t HeaderU64(const SetupDatabase& db, size_t offset);
void SetHeaderU64(SetupDatabase& db, size_t offset, uint64_t value);

// A database with an empty table of 31 buckets.
DatabasePtr CreateDatabase();
void DestroyDatabase(DatabasePtr& db);

// A zero-filled record of the registered type, not yet in the table; null
// when the tag is not registered.
RecordPtr CreateRecord(SetupDatabase& db, uint32_t tag, uint64_t id);
void DestroyRecord(Record* record);

// On success the database owns the record and `record` is empty. 87 for a
// null record; 5023 when it is already linked, or when the table is full and
// cannot grow because a walk is in progress.
Status InsertRecord(SetupDatabase& db, RecordPtr& record);
// Unlinks the record and hands it back through `detached` (destroyed when
// that is null). 1168 when it is not in its bucket; 5023 without a table;
// 87 for a null record.
Status RemoveRecord(SetupDatabase& db, Record* record, RecordPtr* detached = nullptr);

// The record with this id; with a non-zero tag only when it is of that type.
Record* FindRecord(const SetupDatabase& db, uint64_t id, uint32_t tag = 0);
// The record itself when its type or an ancestor has the tag, else null.
Record* CastRecord(Record* record, uint32_t tag);
const Record* CastRecord(const Record* record, uint32_t tag);
bool IsRecordOf(const Record* record, uint32_t tag);

// Calls callback for every record in table order (bucket 0 first, each chain
// from its front), skipping records not of the tag when it is not 0. Stops
// at the first callback returning 0 and returns that record; null otherwise.
// A callback may remove the record it is given.
using WalkCallback = int (*)(Record& record, SetupDatabase& db, void* context);
Record* WalkRecords(SetupDatabase& db, WalkCallback callback, void* context, uint32_t tag = 0);

// The same with a callable f(Record&) -> bool (false stops the walk).
template <class F>
Record* ForEachRecord(SetupDatabase& db, uint32_t tag, F&& f) {
  using Callable = std::remove_reference_t<F>;
  return WalkRecords(
      db,
      [](Record& record, SetupDatabase&, void* context) { return (*static_cast<Callable*>(context))(record) ? 1 : 0; },
      const_cast<void*>(static_cast<const void*>(&f)), tag);
}

// The bucket a record with this id belongs to in a table of bucketCount buckets.
uint32_t BucketOf(uint64_t id, uint32_t bucketCount);

// The next value of the process-wide id generator for records created at run time.
uint64_t NewRecordId();

}  // namespace vel
