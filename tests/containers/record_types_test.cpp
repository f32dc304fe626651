// The registered record types against the type table, written out here a
// second time by hand: a slip in either shows as a difference.
#include "containers/record_types.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record_samples.h"

namespace vel {
namespace {

// Checks the record type registry against a hand-written table, then checks the records created
// from it. Google Test owns the environment and runs its SetUp before the first test, so the
// registry is filled once and shared by the tests below. They walk it through RecordTypeTable,
// look types up with FindType and take the expected tags, parents and codes from TableRows. The
// handler test is the one that writes to a shared descriptor, and it passes null for that slot
// before it ends.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::StoreEnvironment);

// Shorter texts are padded with spaces to four characters, and longer ones are cut after the
// fourth. The buffer has five cells, the size of the four-letter literals that MakeTag gets
// elsewhere in these tests.
uint32_t Tag(const std::string& text) {
  char buffer[5] = {' ', ' ', ' ', ' ', 0};
  for (size_t i = 0; i < 4 && i < text.size(); ++i) buffer[i] = text[i];
  return MakeTag(buffer);
}

// One row covers the types that share a parent and a list of own field codes. Inherited fields are
// not repeated here: "a205" lists 3 codes but has 15 fields, with 9 from "a000" and 3 from "a215".
struct Row {
  std::vector<std::string> tags;
  std::string parent;
  std::vector<int> codes;
};

// The rows are built on the first call and live until the program ends, so callers may keep the
// reference. The root type "objt" has no row because it has no parent to compare; the tests deal
// with it separately.
const std::vector<Row>& TableRows() {
  static const std::vector<Row> rows = {
      {{"aseq"}, "objt", {11, 10, 3}},
      {{"preh"}, "aseq", {3, 3, 3, 1, 11}},
      {{"a000"}, "objt", {3, 3, 3, 1, 3, 11, 11, 14, 14}},
      {{"a005"}, "a000", {}},
      {{"a001", "a002", "a006"}, "a000", {9}},
      {{"a200"}, "a000", {3, 3, 1}},
      {{"a201"}, "a000", {9, 3}},
      {{"a202"}, "a000", {9, 1}},
      {{"a203"}, "a000", {9, 14, 1, 1}},
      {{"a207"}, "a000", {11, 1}},
      {{"a208"}, "a000", {11, 11}},
      {{"a209"}, "a000", {3, 11, 11}},
      {{"a211"}, "a000", {11, 11, 11, 1}},
      {{"a212"}, "a000", {14, 14, 1, 3, 11}},
      {{"a213"}, "a000", {11, 14}},
      {{"a214"}, "a000", {3, 11, 14, 14}},
      {{"a215"}, "a000", {3, 1, 11}},
      {{"a205"}, "a215", {11, 11, 1}},
      {{"a206"}, "a215", {11, 11, 11, 11, 9}},
      {{"a210"}, "a215", {1, 3, 11, 11}},
      {{"symb"}, "objt", {3, 3, 11, 14, 14}},
      {{"inst"}, "objt", {9, 9, 3, 1, 3, 3, 3, 11, 11, 11, 11, 11, 11, 10, 1, 3, 3, 11}},
      {{"reqs"}, "objt", {11, 14, 3, 3, 1, 1, 1, 1, 3}},
      {{"pres"}, "objt", {10}},
      {{"stof"}, "objt", {11, 11}},
      {{"cmp9"}, "objt", {11, 11, 11, 11, 14, 14, 10, 7, 3, 3, 3, 1, 4, 4, 1, 1, 1, 1}},
      {{"asm9"}, "cmp9", {9, 9, 4, 12, 11, 11, 10}},
      {{"lang"}, "objt", {3, 3, 11, 11}},
      {{"cust"}, "objt", {11, 11, 11, 11, 3, 1, 1}},
      {{"fsta"}, "objt", {9, 9, 1, 11, 11}},
      {{"dlg "}, "objt", {10, 10, 3, 1}},
      {{"insi"}, "objt", {10, 1, 1, 1, 3}},
      {{"fldr"}, "insi", {9, 11, 11, 11, 3}},
      {{"file"}, "insi", {9, 9, 4, 3, 3, 1, 1, 14, 11, 11, 11, 11, 11, 11, 11, 16, 16, 4, 4, 15}},
      {{"shct"}, "insi", {9, 9, 14, 14, 14, 11, 11, 11, 1, 1, 3}},
      {{"sysx"}, "insi", {3, 3, 14, 14, 11}},
      {{"regk"}, "insi", {11, 11, 1, 1}},
      {{"regv"}, "sysx", {9, 3, 3}},
      {{"iniv"}, "sysx", {14, 14}},
      {{"evar"}, "sysx", {3}},
      {{"svca"}, "insi", {11, 11, 3, 3}},
      {{"svc "}, "svca", {9, 11, 11, 11, 11, 11, 3, 3, 3, 14, 14, 14, 11, 3, 3}},
      {{"c000"}, "objt", {3, 3, 11, 11}},
      {{"c003"}, "c000", {9, 11, 11}},
      {{"c005", "c006"}, "c000", {13}},
      {{"c009"}, "c000", {9, 11}},
      {{"c010"}, "c000", {1}},
      {{"c016"}, "c000", {3}},
      {{"a003", "a004", "a100", "a101", "a102", "a104", "a105", "a106", "a107", "a108", "a109", "a110", "a111",
        "a112", "a113", "a114", "a125", "a126", "a127", "a128", "a129", "a130", "a131", "a132", "a133", "a134",
        "a135", "a136", "a137", "a138", "a139", "a141", "a142", "a143", "a144", "a145", "a204"},
       "a000",
       {}},
      {{"a115", "a116", "a117", "a118", "a119", "a120", "a121", "a122", "a123", "a124"}, "a005", {}},
      {{"c002", "c004", "c008", "c011", "c012", "c013", "c014", "c015", "c017"}, "c000", {}},
  };
  return rows;
}

TEST(RecordTypes, RegistryHoldsExactlyTheTableSortedByTag) {
  ASSERT_EQ(RegisteredTypeCount(), kRecordTypeCount);
  // The root goes in by hand, since TableRows leaves it out.
  std::set<uint32_t> expected = {rec::objt::kTag};
  for (const Row& row : TableRows()) {
    for (const std::string& tag : row.tags) expected.insert(Tag(tag));
  }
  // The set drops duplicates, so this size also shows that no tag stands in two rows: 107 tags
  // from the rows plus the root.
  EXPECT_EQ(expected.size(), 108u);
  std::vector<uint32_t> registered;
  for (TypeDescriptor* const* t = RecordTypeTable(); *t; ++t) registered.push_back((*t)->tag);
  EXPECT_EQ(std::set<uint32_t>(registered.begin(), registered.end()), expected);
  for (uint32_t tag : expected) {
    const TypeDescriptor* type = FindType(tag);
    ASSERT_NE(type, nullptr) << TagText(tag);
    EXPECT_EQ(type->tag, tag);
  }
  // The numbering has gaps at these two tags, and a lookup there must give null, not a
  // neighbouring type.
  EXPECT_EQ(FindType(MakeTag("a103")), nullptr);
  EXPECT_EQ(FindType(MakeTag("a140")), nullptr);
  const TypeDescriptor* root = FindType(rec::objt::kTag);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->fieldCount, 0);
}

TEST(RecordTypes, LayoutsAndParentsAreThoseOfTheTable) {
  for (const Row& row : TableRows()) {
    for (const std::string& tag : row.tags) {
      const TypeDescriptor* type = FindType(Tag(tag));
      ASSERT_NE(type, nullptr) << tag;
      ASSERT_NE(type->parent, nullptr) << tag;
      EXPECT_EQ(type->parent->tag, Tag(row.parent)) << tag;
      // Beyond the equal tag, the parent pointer must be the registered descriptor itself, not a
      // second one with the same tag.
      EXPECT_EQ(type->parent, FindType(Tag(row.parent))) << tag;
      std::vector<int> codes;
      for (int i = 0; i < type->fieldCount; ++i) codes.push_back(type->fields[i].code);
      EXPECT_EQ(codes, row.codes) << tag;
      // Own fields start right after all inherited ones. For "file" that is index 5, because
      // "insi" has 5 fields and "objt" has none.
      EXPECT_EQ(type->firstField, TotalFieldCount(*type->parent)) << tag;
    }
  }
}

TEST(RecordTypes, FieldNamesAreUniqueAlongEachChainAndMatchTheConstants) {
  for (TypeDescriptor* const* t = RecordTypeTable(); *t; ++t) {
    const TypeDescriptor& type = **t;
    for (int i = 0; i < TotalFieldCount(type); ++i) {
      const FieldSpec* definition = FieldAt(type, i);
      ASSERT_NE(definition, nullptr);
      // Looking each name up again must lead back to its own index. If a type reused the name of
      // an inherited field, one of the two indexes would come back wrong.
      EXPECT_EQ(FindField(type, definition->name), i) << definition->name << " in " << TagText(type.tag);
    }
    // The first index past the end gives null, so FieldAt marks the end of the whole chain.
    EXPECT_EQ(FieldAt(type, TotalFieldCount(type)), nullptr);
  }
  // The counts include inherited fields: 5 + 20 for "file", 5 + 4 + 15 for "svc " and 9 + 0 + 0
  // for "a115".
  static_assert(rec::file::kCount == 25 && rec::svc::kCount == 24 && rec::a115::kCount == 9);
  static_assert(rec::file::ComponentRefs.index == 0 && rec::file::FolderRef.index == 5);
  const TypeDescriptor& file = *FindType(rec::file::kTag);
  EXPECT_EQ(FindField(file, "TargetPath"), rec::file::TargetPath.index);
  EXPECT_EQ(FindField(file, "Digest"), rec::file::Digest.index);
  EXPECT_EQ(FindField(*FindType(rec::svc::kTag), "FailureActions"), rec::svc::FailureActions.index);
  EXPECT_EQ(FindField(*FindType(rec::a205::kTag), "ActionFlags"), rec::a205::ActionFlags.index);
  EXPECT_EQ(FindField(*FindType(rec::preh::kTag), "EventId"), rec::preh::EventId.index);
}

TEST(RecordTypes, OnlyActionTypesTakeHandlerTables) {
  for (TypeDescriptor* const* t = RecordTypeTable(); *t; ++t) {
    uint32_t tag = (*t)->tag;
    // Byte i of the tag holds its character i, the first one lowest. The mask keeps the value
    // within 0 to 255, the range std::isdigit accepts.
    auto digit = [&](int i) { return std::isdigit(static_cast<int>((tag >> (8 * i)) & 0xFF)) != 0; };
    // An action tag is 'a' and three digits, which rules out "aseq" and "asm9". The tags "a129"
    // and "a130" have that form but take no handlers.
    bool action = (tag & 0xFF) == 'a' && digit(1) && digit(2) && digit(3) && tag != MakeTag("a129") &&
                  tag != MakeTag("a130");
    EXPECT_EQ(CarriesActionHandlers(tag), action) << TagText(tag);
  }
  // This test only compares the pointer and never reads through it, so any non-null address will
  // do.
  const auto* table = reinterpret_cast<const ActionHandlerTable*>(&kEnvironment);
  EXPECT_EQ(BindActionHandlers(rec::a115::kTag, table), 0u);
  EXPECT_EQ(FindType(rec::a115::kTag)->actionHandlers, table);
  EXPECT_EQ(FindType(rec::a005::kTag)->actionHandlers, nullptr);  // a derived type has its own slot
  // A registered type that takes no handlers gives 87, while a tag that is not registered gives
  // 1630.
  EXPECT_EQ(BindActionHandlers(rec::a129::kTag, table), 87u);
  EXPECT_EQ(BindActionHandlers(rec::file::kTag, table), 87u);
  EXPECT_EQ(BindActionHandlers(MakeTag("a999"), table), 1630u);
  // The descriptor outlives this test, so the slot gets null again before the test ends.
  EXPECT_EQ(BindActionHandlers(rec::a115::kTag, nullptr), 0u);
}

TEST(RecordTypes, NewRecordsStartZeroedWithTheirFieldsStorage) {
  DatabasePtr db = CreateDatabase();
  for (TypeDescriptor* const* t = RecordTypeTable(); *t; ++t) {
    // The same id serves every type because the records are created but never inserted, so they
    // cannot clash.
    RecordPtr record = CreateRecord(*db, (*t)->tag, 5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, *t);
    EXPECT_EQ(record->owner, db.get());
    EXPECT_EQ(record->id, 5u);
    EXPECT_FALSE(record->linked);
    ASSERT_EQ(record->fields.size(), static_cast<size_t>(TotalFieldCount(**t)));
    for (int i = 0; i < TotalFieldCount(**t); ++i) {
      const FieldValue& value = record->fields[i];
      // The variant must already hold the alternative that belongs to the field's code, even
      // before a value is set.
      EXPECT_EQ(value.index(), StorageIndex(StorageOf(FieldAt(**t, i)->code)));
      // Numbers are compared with zero as alternatives 1 and 2; every other storage is left to the
      // visitor.
      EXPECT_TRUE(value == FieldValue(std::in_place_index<1>, 0u) || value == FieldValue(std::in_place_index<2>, 0u) ||
                  std::visit([](const auto& v) {
                    // The visitor chooses by the members a value has: texts and lists by empty(),
                    // localized text by its default text and entries. A value with neither gives
                    // false, so a non-zero number fails here.
                    if constexpr (requires { v.empty(); }) return v.empty();
                    else if constexpr (requires { v.defaultText; }) return v.defaultText.empty() && v.entries.empty();
                    else return false;
                  }, value));
    }
  }
}

}  // namespace
}  // namespace vel
