/*
 * Pins down the growth, removal, sorting and searching of a pointer list, and the text copies kept
 * by StringList. The PtrList tests store addresses of local items, so the list must never free
 * what it points to, and results are compared by address. Searching relies on the list already
 * being in the comparator's order. Lists are locals of the test body and are gone before the
 * fixture shuts the runtime down.
 */
#include "runtime/ptr_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/runtime_context.h"
#include "runtime/string_compare.h"

namespace vel {
namespace {

struct Item {
  int key;
  char tag;
};

// The sign of the difference gives the order. This holds only while the difference fits an int, as
// it does for the small keys used here.
int CompareKeys(const Item* a, const Item* b) { return a->key - b->key; }

std::vector<Item*> Contents(const PtrList<Item>& list) { return {list.begin(), list.end()}; }

class PtrListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(PtrListTest, CapacityStartsAtEightAndDoubles) {
  PtrList<Item> list;
  Item item{};
  EXPECT_EQ(list.Capacity(), 0u);
  std::vector<uint32_t> capacities;
  // The 33rd item is the first that 32 slots cannot hold, which forces the step to 64. Adding the
  // same pointer repeatedly is allowed.
  for (int i = 0; i < 33; ++i) {
    ASSERT_EQ(list.Append(&item), &item);
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 16, 32, 64}));
  EXPECT_EQ(list.Count(), 33u);
  list.Free();
  EXPECT_EQ(list.Capacity(), 0u);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(PtrListTest, GetAndRemove) {
  Item a{1, 'a'}, b{2, 'b'}, c{3, 'c'};
  PtrList<Item> list;
  list.Append(&a);
  list.Append(&b);
  EXPECT_EQ(list.Get(1), &b);
  // An index equal to the count is already out of range and gives null.
  EXPECT_EQ(list.Get(2), nullptr);
  list.Append(&c);
  EXPECT_EQ(list.RemoveAt(0), &a);
  // The gap is closed in order: b moves to index 0 and c to index 1.
  EXPECT_EQ(Contents(list), (std::vector<Item*>{&b, &c}));
  EXPECT_EQ(list.RemoveAt(2), nullptr);
  EXPECT_TRUE(list.Remove(&c));
  EXPECT_FALSE(list.Remove(&c));
  EXPECT_EQ(Contents(list), (std::vector<Item*>{&b}));
  EXPECT_EQ(list.Capacity(), 8u);  // removing never shrinks
}

TEST_F(PtrListTest, RemoveTakesTheFirstEqualItem) {
  // Both items hold equal values, so Remove can tell them apart only by address.
  Item a{}, b{};
  PtrList<Item> list;
  for (Item* p : {&a, &b, &a}) list.Append(p);
  EXPECT_TRUE(list.Remove(&a));
  // Taking the last match instead would have left a, b.
  EXPECT_EQ(Contents(list), (std::vector<Item*>{&b, &a}));
}

TEST_F(PtrListTest, SetCapacityTruncatesAndAppendAllAppends) {
  Item items[5];
  PtrList<Item> list;
  for (Item& item : items) list.Append(&item);
  // Lowering the capacity below the count drops the items at the end.
  list.SetCapacity(2);
  EXPECT_EQ(list.Capacity(), 2u);
  EXPECT_EQ(Contents(list), (std::vector<Item*>{&items[0], &items[1]}));
  list.Append(&items[2]);  // grows from 2 by doubling
  EXPECT_EQ(list.Capacity(), 4u);
  PtrList<Item> other;
  other.AppendAll(list);
  other.AppendAll(list);
  EXPECT_EQ(other.Count(), 6u);
  // The second copy of the three items starts at index 3.
  EXPECT_EQ(other.Get(3), &items[0]);
  list.SetCapacity(0);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Get(0), nullptr);
}

TEST_F(PtrListTest, HeapSortOrdersByTheComparator) {
  const std::vector<int> inputs[] = {{}, {1}, {2, 1}, {5, 3, 9, 1, 7, 3, 8, 2, 6, 4, 0, 3}, {1, 2, 3, 4, 5},
                                     {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (const auto& keys : inputs) {
    std::vector<Item> items;
    for (int k : keys) items.push_back({k, 0});
    PtrList<Item> list;
    // Addresses are taken only once the vector is full, since a later push_back could move the
    // items and leave the list with dangling pointers.
    for (Item& item : items) list.Append(&item);
    list.Sort(CompareKeys);
    std::vector<int> sorted;
    for (Item* item : list) sorted.push_back(item->key);
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
  }
}

TEST_F(PtrListTest, HeapSortDoesNotKeepTheOrderOfEqualItems) {
  Item a{1, 'a'}, b{1, 'b'}, c{1, 'c'};
  PtrList<Item> list;
  for (Item* p : {&a, &b, &c}) list.Append(p);
  list.Sort(CompareKeys);
  // This is the order of a heap sort that does not move equal items while sifting: a swaps with
  // the last item, giving c, b, a, and then c swaps with b, giving b, c, a.
  EXPECT_EQ(Contents(list), (std::vector<Item*>{&b, &c, &a}));
}

TEST_F(PtrListTest, BinarySearch) {
  std::vector<Item> items;
  for (int k : {1, 3, 5, 7, 9, 11}) items.push_back({k, 0});
  PtrList<Item> list;
  auto byKey = [](int key, const Item* item) { return key - item->key; };
  EXPECT_EQ(list.BinarySearch(5, byKey), -1);  // empty
  for (Item& item : items) list.Append(&item);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.BinarySearch(items[i].key, byKey), i);
  // The missing keys lie before the first item, in a gap and after the last one. Each gives -1,
  // not a place to insert.
  for (int missing : {0, 4, 12}) EXPECT_EQ(list.BinarySearch(missing, byKey), -1);
}

TEST_F(PtrListTest, StringListOwnsCopies) {
  StringList list;
  wchar_t text[] = L"alpha";
  StringList::Added first = list.Append(text);
  // Changing the source after the append shows that the list holds its own copy.
  text[0] = L'X';
  EXPECT_STREQ(first.text, L"alpha");
  EXPECT_EQ(first.index, 0u);
  const wchar_t* range = L"beta gamma";
  // Only the first four characters are taken, and the copy gets its own terminator.
  StringList::Added second = list.Append(TextView(range, 4));
  EXPECT_STREQ(second.text, L"beta");
  EXPECT_EQ(second.index, 1u);
  // Null is stored as an empty string, so a null from Get can only mean an index past the end.
  StringList::Added empty = list.Append(nullptr);
  ASSERT_NE(empty.text, nullptr);
  EXPECT_STREQ(empty.text, L"");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Get(1), second.text);
  EXPECT_EQ(list.Get(3), nullptr);
  list.Sort([](const wchar_t* a, const wchar_t* b) { return CompareIgnoreCase(a, b); });
  // The search needs the same case-blind order as the sort. The sorted list is "", alpha, beta, so
  // beta is now at 2 and the index 1 returned by Append no longer holds.
  EXPECT_EQ(list.BinarySearch(L"BETA", [](const wchar_t* key, const wchar_t* item) {
    return CompareIgnoreCase(key, item);
  }), 2);
  list.Free();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace vel
