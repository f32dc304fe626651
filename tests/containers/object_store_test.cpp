// The in-memory object store: table growth, walks, lookups, casts, ids.
#include "containers/object_store.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "record_samples.h"
#include "runtime/random.h"

namespace vel {
namespace {

// Drives the object store through its functions and reads its table directly: bucket and record
// counts, chain links, walk depth. Most tests build their own database and fill it through Add,
// which hands the record to the table and returns a raw pointer that stays good while the record
// remains stored. The shared environment is registered here, during static initialisation, and
// gtest sets it up before the first test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::StoreEnvironment);

// The raw pointer is taken before the insertion, because InsertRecord takes the RecordPtr by
// reference and the table owns the record afterwards.
Record* Add(SetupDatabase& db, uint32_t tag, uint64_t id) {
  RecordPtr record = CreateRecord(db, tag, id);
  Record* raw = record.get();
  EXPECT_EQ(InsertRecord(db, record), 0u);
  return raw;
}

TEST(ObjectStore, TableGrowsFromTheStoredCountOrTheRecordCount) {
  struct Case {
    uint32_t stored;
    uint32_t afterGrowth;
  };
  // The 32nd record triggers the growth. The sizes seen are the largest primes below powers of
  // two, and the stored count can push the choice up: 40 fits 61, 70 does not and takes 127, 1000
  // takes 1021. A stored 0 or 31 gives the next step, 61.
  for (Case c : {Case{0, 61}, Case{1000, 1021}, Case{31, 61}, Case{40, 61}, Case{70, 127}}) {
    DatabasePtr db = CreateDatabase();
    SetHeaderU32(*db, kHeaderRecordCount, c.stored);
    for (uint64_t id = 1; id <= 31; ++id) Add(*db, rec::a100::kTag, id);
    EXPECT_EQ(db->BucketCount(), 31u) << c.stored;
    Add(*db, rec::a100::kTag, 32);
    EXPECT_EQ(db->BucketCount(), c.afterGrowth) << c.stored;
    for (uint64_t id = 1; id <= 32; ++id) EXPECT_NE(FindRecord(*db, id), nullptr) << id;
  }
  // A loaded table grows once to fit the stored count, then by doubling.
  DatabasePtr db = CreateDatabase();
  SetHeaderU32(*db, kHeaderRecordCount, 1000);
  std::set<uint32_t> sizes;
  for (uint64_t id = 1; id <= 1100; ++id) {
    Add(*db, rec::a100::kTag, id);
    sizes.insert(db->BucketCount());
  }
  // The set holds the sizes passed through, with nothing between: 1021 from the 32nd record on,
  // and 2039 once the 1022nd no longer fits.
  EXPECT_EQ(sizes, (std::set<uint32_t>{31, 1021, 2039}));
}

TEST(ObjectStore, RecordsSitInTheBucketOfTheirIdAndTheSeed) {
  uint32_t seed = Runtime()->randomSeedFolded;
  uint64_t id = 0x0123456789ABCDEFull;
  // The two halves of this id XOR to 0x88888888, so the bucket is (0x88888888 ^ seed) % 31 and
  // changes with the seed.
  EXPECT_EQ(BucketOf(id, 31), (0x01234567u ^ 0x89ABCDEFu ^ seed) % 31);
  DatabasePtr db = CreateDatabase();
  Record* first = Add(*db, rec::lang::kTag, id);
  Record* second = Add(*db, rec::lang::kTag, id + 31);  // not necessarily the same bucket
  uint32_t b = BucketOf(id, 31);
  // Pushed at the front of its chain.
  EXPECT_EQ(db->buckets[b], BucketOf(id + 31, 31) == b ? second : first);
}

TEST(ObjectStore, InsertInsideAWalkOfAFullTableFailsAndGrowsAfterwards) {
  DatabasePtr db = CreateDatabase();
  for (uint64_t id = 1; id <= 31; ++id) Add(*db, rec::a100::kTag, id);
  int visits = 0;
  DWORD inner = 0;
  ForEachRecord(*db, 0, [&](Record&) {
    if (++visits == 1) {
      // A nested walk: the table grows only when the outermost walk ends.
      ForEachRecord(*db, 0, [&](Record&) {
        // Growing would relink chains that both walks are following, so an insert into 31 buckets
        // already holding 31 records is refused with 5023. The refused record stays with extra and
        // dies with it.
        RecordPtr extra = CreateRecord(*db, rec::a100::kTag, 1000);
        inner = InsertRecord(*db, extra);
        return false;
      });
      EXPECT_EQ(db->BucketCount(), 31u);
      EXPECT_EQ(db->walkDepth, 1);
    }
    return true;
  });
  EXPECT_EQ(inner, 5023u);
  EXPECT_EQ(visits, 31);
  EXPECT_EQ(db->walkDepth, 0);
  EXPECT_EQ(db->deferredGrowth, 0);
  // The growth put off during the walk happens as the outermost walk ends, without the refused
  // record, so the next insert has room.
  EXPECT_EQ(db->BucketCount(), 61u);
  EXPECT_EQ(db->recordCount, 31u);
  Add(*db, rec::a100::kTag, 1000);
  EXPECT_EQ(db->BucketCount(), 61u);
}

TEST(ObjectStore, InsertRejectsNullAndLinkedRecords) {
  DatabasePtr db = CreateDatabase();
  RecordPtr none;
  EXPECT_EQ(InsertRecord(*db, none), 87u);
  // The only record of its bucket has no chain link, and is still linked.
  Record* only = Add(*db, rec::lang::kTag, 42);
  ASSERT_EQ(only->chainLink, nullptr);
  RecordPtr alias(only);
  // The chain link cannot tell whether a record is stored, since a lone record has a null link;
  // the linked state has to be known separately.
  EXPECT_EQ(InsertRecord(*db, alias), 5023u);
  // The failed insert left alias owning a record the table also owns; without the release it would
  // be deleted twice.
  alias.release();
  EXPECT_EQ(db->recordCount, 1u);
  EXPECT_EQ(db->buckets[BucketOf(42, 31)], only);
  EXPECT_EQ(only->chainLink, nullptr);
}

TEST(ObjectStore, RemoveUnlinksAndHandsTheRecordBack) {
  DatabasePtr db = CreateDatabase();
  std::vector<Record*> records;
  for (uint64_t id = 0; id < 100; ++id) records.push_back(Add(*db, rec::fldr::kTag, id * 31));  // long chains
  RecordPtr detached;
  EXPECT_EQ(RemoveRecord(*db, records[50], &detached), 0u);
  EXPECT_EQ(detached.get(), records[50]);
  EXPECT_FALSE(detached->linked);
  EXPECT_EQ(detached->chainLink, nullptr);
  EXPECT_EQ(db->recordCount, 99u);
  EXPECT_EQ(FindRecord(*db, 50 * 31), nullptr);
  EXPECT_EQ(RemoveRecord(*db, detached.get()), 1168u);
  EXPECT_EQ(InsertRecord(*db, detached), 0u);
  EXPECT_EQ(FindRecord(*db, 50 * 31), records[50]);
  // With no third argument the record is destroyed, so records[0] dangles from here on and the
  // closing loop starts at id 1.
  EXPECT_EQ(RemoveRecord(*db, records[0]), 0u);  // destroyed
  EXPECT_EQ(RemoveRecord(*db, nullptr), 87u);
  SetupDatabase noTable;
  EXPECT_EQ(RemoveRecord(noTable, records[1]), 5023u);
  for (uint64_t id = 1; id < 100; ++id) EXPECT_EQ(FindRecord(*db, id * 31), records[id]);
}

TEST(ObjectStore, FindAndCastFollowTheTypeTree) {
  DatabasePtr db = CreateDatabase();
  Record* regv = Add(*db, rec::regv::kTag, 7);
  Record* file = Add(*db, rec::file::kTag, 8);
  // A cast succeeds for the ancestors of the record's type: regv reaches insi, sysx and objt,
  // while file shares insi but not sysx.
  EXPECT_EQ(CastRecord(regv, rec::insi::kTag), regv);
  EXPECT_EQ(CastRecord(regv, rec::sysx::kTag), regv);
  EXPECT_EQ(CastRecord(regv, rec::objt::kTag), regv);
  EXPECT_EQ(CastRecord(regv, rec::file::kTag), nullptr);
  EXPECT_EQ(CastRecord(static_cast<Record*>(nullptr), rec::insi::kTag), nullptr);
  EXPECT_TRUE(IsRecordOf(file, rec::insi::kTag));
  EXPECT_FALSE(IsRecordOf(file, rec::sysx::kTag));
  EXPECT_EQ(FindRecord(*db, 8), file);
  EXPECT_EQ(FindRecord(*db, 8, rec::insi::kTag), file);
  EXPECT_EQ(FindRecord(*db, 8, rec::regv::kTag), nullptr);
  EXPECT_EQ(FindRecord(*db, 9), nullptr);
  EXPECT_EQ(CreateRecord(*db, MakeTag("zzzz"), 1), nullptr);
}

TEST(ObjectStore, WalkVisitsBucketsInOrderChainsFromTheFrontAndFilters) {
  DatabasePtr db = CreateDatabase();
  test::Rng rng(11);
  const uint32_t tags[] = {rec::file::kTag, rec::regv::kTag, rec::lang::kTag, rec::a115::kTag};
  // Thirty records fit in 31 buckets without growth. Tags cycle by i % 4, giving 8 file, 8 regv, 7
  // lang and 7 a115 records; hence 16 under insi and 7 under a005 below.
  for (int i = 0; i < 30; ++i) Add(*db, tags[i % 4], rng.Next());
  std::vector<Record*> expected;
  for (Record* head : db->buckets) {
    for (Record* r = head; r; r = r->chainLink) expected.push_back(r);
  }
  std::vector<Record*> seen;
  EXPECT_EQ(ForEachRecord(*db, 0, [&](Record& r) { seen.push_back(&r); return true; }), nullptr);
  EXPECT_EQ(seen, expected);

  int items = 0, actions = 0;
  ForEachRecord(*db, rec::insi::kTag, [&](Record& r) { items += IsRecordOf(&r, rec::insi::kTag); return true; });
  ForEachRecord(*db, rec::a005::kTag, [&](Record&) { ++actions; return true; });
  EXPECT_EQ(items, 16);
  EXPECT_EQ(actions, 7);

  int calls = 0;
  Record* stopped = ForEachRecord(*db, 0, [&](Record&) { return ++calls < 5; });
  EXPECT_EQ(stopped, expected[4]);
  EXPECT_EQ(db->walkDepth, 0);

  // A callback may remove the record it is given.
  ForEachRecord(*db, 0, [&](Record& r) { return RemoveRecord(*db, &r) == 0; });
  // Each removed record is destroyed at once, so the walk must have read its chain link before
  // calling back.
  EXPECT_EQ(db->recordCount, 0u);
}

TEST(ObjectStore, NewRecordIdsFollowThePsdesChain) {
  // The two calls must be consecutive: b is a after one Psdes call on its low and high halves, so
  // an id taken in between would break the equality.
  uint64_t a = NewRecordId();
  uint64_t b = NewRecordId();
  uint32_t left = static_cast<uint32_t>(a), right = static_cast<uint32_t>(a >> 32);
  Psdes(left, right);
  EXPECT_EQ(b, (static_cast<uint64_t>(right) << 32) | left);
  std::set<uint64_t> ids;
  for (int i = 0; i < 10000; ++i) ids.insert(NewRecordId());
  EXPECT_EQ(ids.size(), 10000u);
}

TEST(ObjectStore, TypedAndNamedFieldAccess) {
  DatabasePtr db = CreateDatabase();
  RecordPtr item = CreateRecord(*db, rec::shct::kTag, 1);
  Set(*item, rec::shct::InstallAction, -4);
  EXPECT_EQ(Get(*item, rec::shct::InstallAction), -4);
  EXPECT_EQ(Get(*item, rec::shct::ComponentRefs).size(), 0u);
  Mutable(*item, rec::shct::ComponentRefs).push_back(99);
  Set(*item, rec::shct::ShortcutName, LocalizedText{L"App", {{0x0407, L"Anw"}}});
  EXPECT_EQ(LocalizedTextFor(Get(*item, rec::shct::ShortcutName), 0x0407), L"Anw");

  int index = FindField(*item->type, "ShowCommand");
  ASSERT_EQ(index, rec::shct::ShowCommand.index);
  EXPECT_EQ(SetFieldValue(*item, index, uint32_t{3}), 0u);
  EXPECT_EQ(Get(*item, rec::shct::ShowCommand), 3);
  EXPECT_EQ(SetFieldValue(*item, index, std::wstring(L"x")), 87u);
  EXPECT_EQ(SetFieldValue(*item, FindField(*item->type, "ComponentRefs"), std::vector<uint64_t>{5}), 0u);
  EXPECT_EQ(Get(*item, rec::shct::ComponentRefs), std::vector<uint64_t>{5});
  EXPECT_EQ(SetFieldValue(*item, TotalFieldCount(*item->type), uint32_t{1}), 87u);
  EXPECT_EQ(FindField(*item->type, "NoSuchField"), -1);
  // FindField's -1 for an unknown name can go straight into FieldValueAt, which answers null.
  EXPECT_EQ(FieldValueAt(*item, -1), nullptr);
}

struct FileRuntime : RecordRuntime {
  Record* folder = nullptr;
  std::wstring setAsidePath;
  static inline int destroyed = 0;
  ~FileRuntime() override { ++destroyed; }
};

TEST(ObjectStore, RunTimeFieldsLiveAndDieWithTheRecord) {
  DatabasePtr db = CreateDatabase();
  Record* folder = Add(*db, rec::fldr::kTag, 1);
  Record* file = Add(*db, rec::file::kTag, 2);
  EXPECT_EQ(FindRuntimeFields<FileRuntime>(*file), nullptr);
  // The first call creates the fields and the next returns the same object, which is why folder is
  // still set after the path is stored. FindRuntimeFields does not create them.
  RuntimeFields<FileRuntime>(*file).folder = folder;
  RuntimeFields<FileRuntime>(*file).setAsidePath = L"C:\\a._rb";
  ASSERT_NE(FindRuntimeFields<FileRuntime>(*file), nullptr);
  EXPECT_EQ(FindRuntimeFields<FileRuntime>(*file)->folder, folder);
  // Never written to the stream.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(test::SaveToBytes(*db, bytes), 0u);
  DatabasePtr loaded = CreateDatabase();
  ASSERT_EQ(test::LoadFromBytes(*loaded, bytes), 0u);
  EXPECT_EQ(FindRecord(*loaded, 2)->runtime, nullptr);
  FileRuntime::destroyed = 0;
  db.reset();
  EXPECT_EQ(FileRuntime::destroyed, 1);
}

TEST(ObjectStore, TagTextRotatesFourBuffers) {
  const wchar_t* texts[5];
  uint32_t tags[5] = {rec::file::kTag, rec::svc::kTag, MakeTag("EoF!"), 0x00006261, rec::a000::kTag};
  for (int i = 0; i < 5; ++i) texts[i] = TagText(tags[i]);
  // The tag's bytes are shown lowest first: 0x20637673 is 73 's', 76 'v', 63 'c' and 20, a space.
  // Zero bytes add no characters, so 0x00006261 shows as ab.
  EXPECT_STREQ(texts[1], L"svc  (20637673)");
  EXPECT_STREQ(texts[2], L"EoF! (21466F45)");
  EXPECT_STREQ(texts[3], L"ab (00006261)");
  EXPECT_STREQ(texts[4], L"a000 (30303061)");
  // texts[0] now reads as the fifth tag, so a returned text lasts only until the fourth call after
  // it.
  EXPECT_EQ(texts[0], texts[4]);  // the fifth reuses the first buffer
  std::set<const wchar_t*> distinct(texts, texts + 4);
  EXPECT_EQ(distinct.size(), 4u);
}

}  // namespace
}  // namespace vel
