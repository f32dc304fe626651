#include "containers/object_store.h"

#include <algorithm>
#include <cstring>

#include "runtime/random.h"

namespace vel {
namespace {

// 1 and 1 for 2^0 and 2^1, then the largest prime below each power of two
// from 2^2 to 2^32.
constexpr uint32_t kTableSizes[33] = {
    1u,         1u,         3u,         7u,         13u,        31u,         61u,        127u,       251u,
    509u,       1021u,      2039u,      4093u,      8191u,      16381u,      32749u,     65521u,     131071u,
    262139u,    524287u,    1048573u,   2097143u,   4194301u,   8388593u,    16777213u,  33554393u,  67108859u,
    134217689u, 268435399u, 536870909u, 1073741789u, 2147483647u, 4294967291u};

// The record count of the stream header only sizes the table in advance; a
// corrupt count must not turn into a huge bucket array before a single record
// has been read: it sizes the table for at most a million records (1048573
// buckets); beyond that the table grows step by step as records arrive.
constexpr uint32_t kMaxSizingHint = 1000000;

uint32_t TableSizeFor(uint64_t wanted) {
  for (uint32_t size : kTableSizes) {
    if (size >= wanted) return size;
  }
  return kTableSizes[32];
}

// Moves every record to its bucket in a table of the wanted size.
void GrowTable(SetupDatabase& db) {
  uint32_t stored = std::min(HeaderU32(db, kHeaderRecordCount), kMaxSizingHint);
  uint32_t count = db.BucketCount();
  uint64_t fromHeader = count > stored ? count : static_cast<uint64_t>(stored) + 1;
  uint64_t wanted = std::max<uint64_t>(fromHeader, static_cast<uint64_t>(db.recordCount) + 1);
  uint32_t size = TableSizeFor(wanted);
  if (size == count) return;
  std::vector<Record*> grown(size, nullptr);  // raises when memory runs out
  for (Record* head : db.buckets) {
    while (head) {
      Record* next = head->chainLink;
      Record*& slot = grown[BucketOf(head->id, size)];
      head->chainLink = slot;
      slot = head;
      head = next;
    }
  }
  db.buckets.swap(grown);
}

}  // namespace

void RecordDeleter::operator()(Record* record) const { DestroyRecord(record); }

SetupDatabase::~SetupDatabase() {
  for (Record*& head : buckets) {
    while (head) {
      Record* next = head->chainLink;
      DestroyRecord(head);
      head = next;
    }
  }
}

uint32_t HeaderU32(const SetupDatabase& db, size_t offset) {
  uint32_t value;
  std::memcpy(&value, db.header.data() + offset, sizeof value);
  return value;
}

void SetHeaderU32(SetupDatabase& db, size_t offset, uint32_t value) {
  std::memcpy(db.header.data() + offset, &value, sizeof value);
}

uint64_t HeaderU64(const SetupDatabase& db, size_t offset) {
  uint64_t value;
  std::memcpy(&value, db.header.data() + offset, sizeof value);
  return value;
}

void SetHeaderU64(SetupDatabase& db, size_t offset, uint64_t value) {
  std::memcpy(db.header.data() + offset, &value, sizeof value);
}

DatabasePtr CreateDatabase() {
  auto db = std::make_unique<SetupDatabase>();
  db->buckets.assign(kInitialBucketCount, nullptr);
  return db;
}

void DestroyDatabase(DatabasePtr& db) { db.reset(); }

RecordPtr CreateRecord(SetupDatabase& db, uint32_t tag, uint64_t id) {
  const TypeDescriptor* type = FindType(tag);
  if (!type) return nullptr;
  RecordPtr record(new Record);
  record->type = type;
  record->owner = &db;
  record->id = id;
  record->fields.resize(TotalFieldCount(*type));
  // Every slot starts as the zero value of its field code's storage.
  for (const TypeDescriptor* t = type; t; t = t->parent) {
    for (int i = 0; i < t->fieldCount; ++i) {
      FieldValue& value = record->fields[t->firstField + i];
      switch (StorageOf(t->fields[i].code)) {
        case FieldStorage::kNone: break;
        case FieldStorage::kU32: value.emplace<uint32_t>(0u); break;
        case FieldStorage::kU64: value.emplace<uint64_t>(0u); break;
        case FieldStorage::kU32Array: value.emplace<std::vector<uint32_t>>(); break;
        case FieldStorage::kU64Array: value.emplace<std::vector<uint64_t>>(); break;
        case FieldStorage::kText: value.emplace<std::wstring>(); break;
        case FieldStorage::kTextList: value.emplace<std::vector<std::wstring>>(); break;
        case FieldStorage::kLocalized: value.emplace<LocalizedText>(); break;
        case FieldStorage::kBytes: value.emplace<std::vector<uint8_t>>(); break;
      }
    }
  }
  return record;
}

void DestroyRecord(Record* record) { delete record; }

uint32_t BucketOf(uint64_t id, uint32_t bucketCount) {
  uint32_t hash = static_cast<uint32_t>(id >> 32) ^ static_cast<uint32_t>(id) ^ RandomSeedFolded();
  return bucketCount ? hash % bucketCount : 0;
}

Status InsertRecord(SetupDatabase& db, RecordPtr& record) {
  if (!record) return status::kInvalidParameter;
  // A linked record that ends its chain has no chain link, so membership is
  // kept as a flag of its own.
  if (record->linked || record->chainLink) return status::kInvalidState;
  if (db.recordCount >= db.BucketCount()) {
    if (db.walkDepth > 0) {
      ++db.deferredGrowth;
      return status::kInvalidState;
    }
    GrowTable(db);
  }
  Record* raw = record.release();
  Record*& head = db.buckets[BucketOf(raw->id, db.BucketCount())];
  raw->chainLink = head;
  raw->linked = true;
  head = raw;
  ++db.recordCount;
  return 0;
}

Status RemoveRecord(SetupDatabase& db, Record* record, RecordPtr* detached) {
  if (db.buckets.empty()) return status::kInvalidState;
  if (!record) return status::kInvalidParameter;
  for (Record** link = &db.buckets[BucketOf(record->id, db.BucketCount())]; *link; link = &(*link)->chainLink) {
    if (*link != record) continue;
    *link = record->chainLink;
    record->chainLink = nullptr;
    record->linked = false;
    --db.recordCount;
    RecordPtr owned(record);
    if (detached) *detached = std::move(owned);
    return 0;
  }
  return status::kNotFound;
}

Record* FindRecord(const SetupDatabase& db, uint64_t id, uint32_t tag) {
  if (db.buckets.empty()) return nullptr;
  for (Record* r = db.buckets[BucketOf(id, db.BucketCount())]; r; r = r->chainLink) {
    if (r->id == id) return tag == 0 || TypeDerivesFrom(r->type, tag) ? r : nullptr;
  }
  return nullptr;
}

Record* CastRecord(Record* record, uint32_t tag) {
  return record && TypeDerivesFrom(record->type, tag) ? record : nullptr;
}

const Record* CastRecord(const Record* record, uint32_t tag) {
  return record && TypeDerivesFrom(record->type, tag) ? record : nullptr;
}

bool IsRecordOf(const Record* record, uint32_t tag) { return CastRecord(record, tag) != nullptr; }

Record* WalkRecords(SetupDatabase& db, WalkCallback callback, void* context, uint32_t tag) {
  ++db.walkDepth;
  Record* stoppedAt = nullptr;
  // Growth is deferred while a walk runs, so the bucket array stays put.
  for (size_t b = 0; b < db.buckets.size() && !stoppedAt; ++b) {
    for (Record* r = db.buckets[b]; r;) {
      Record* next = r->chainLink;  // taken first: the callback may remove r
      if ((tag == 0 || TypeDerivesFrom(r->type, tag)) && callback(*r, db, context) == 0) {
        stoppedAt = r;
        break;
      }
      r = next;
    }
  }
  if (--db.walkDepth == 0 && db.deferredGrowth.exchange(0) != 0) {
    GrowTable(db);
  }
  return stoppedAt;
}

uint64_t NewRecordId() {
  static std::atomic<uint64_t> state{0};
  uint64_t current = state.load();
  for (;;) {
    uint64_t value = current;
    if (value == 0) RandomSeed(&value);  // seeded once per process
    uint32_t left = static_cast<uint32_t>(value);
    uint32_t right = static_cast<uint32_t>(value >> 32);
    Psdes(left, right);
    uint64_t next = (static_cast<uint64_t>(right) << 32) | left;
    // On a lost race current holds the value another thread stored.
    if (state.compare_exchange_strong(current, next)) return next;
  }
}

}  // namespace vel
