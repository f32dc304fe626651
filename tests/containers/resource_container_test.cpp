// Verification and lookup in a resource container.
#include "containers/resource_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/resource_layout.h"
#include "containers/resource_strings.h"
#include "tests/containers/resource_test_support.h"

namespace vel {
namespace {

namespace L = resource_layout;
using test::Item;
using test::Text;

// A wrapper header around payload, with the fields as given.
std::vector<uint8_t> Wrapper(const char (&tag)[5], uint32_t headerSize, const std::string& payload) {
  // The block has at least 16 bytes, so the common header fields fit even if a smaller header size
  // is asked for.
  std::vector<uint8_t> block(headerSize < 16 ? 16 : headerSize);
  L::Put(block.data(), L::kTag, L::TagValue(tag));
  L::Put(block.data(), L::kHeaderSize, headerSize);
  block.insert(block.end(), payload.begin(), payload.end());
  // Everything after the header counts as payload: "payload" behind a 16-byte header gives 23 - 16
  // = 7. The checksum stays 0 until SealWrapper is called.
  L::Put(block.data(), L::kPayloadSize, uint32_t(block.size() - headerSize));
  L::Put(block.data(), L::kChecksum, 0);
  return block;
}

// Each case is a block with the expected result and tag. Most rejected blocks are damaged after
// sealing, so the case shows which check answers first.
TEST(VerifyWrapperTest, HeaderChecks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    DWORD error;
    // Expected tag output, which is 0 for every rejected block.
    uint32_t tag;
  };
  auto sealed = [](const char (&tag)[5], uint32_t headerSize, const std::string& payload) {
    std::vector<uint8_t> block = Wrapper(tag, headerSize, payload);
    SealWrapper(block.data(), block.size());
    return block;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", sealed("rpln", 16, "payload"), 0, L::kTagPlain});
  cases.push_back({"zip is recognised", sealed("rzip", 20, "xyz"), 0, L::kTagZip});
  cases.push_back({"container", test::WrittenContainer({{6, 1, 0, Text("a")}}), 0, L::kTagContainer});
  cases.push_back({"empty payload", sealed("rpln", 16, ""), 0, L::kTagPlain});
  {
    // The odd final byte lies outside the checksum: changing it keeps the block valid.
    std::vector<uint8_t> block = sealed("rpln", 16, "odd");
    block.back() ^= 0x55;
    cases.push_back({"odd byte not summed", block, 0, L::kTagPlain});
  }
  // One byte less than the common header, so its fields must not be read at all.
  cases.push_back({"shorter than 16", std::vector<uint8_t>(15), ERROR_INVALID_DATA, 0});
  {
    std::vector<uint8_t> block = sealed("rpln", 16, "payload");
    // The block holds 7 payload bytes, so a size of 8 reaches one byte past its end.
    L::Put(block.data(), L::kPayloadSize, 8);
    block[16] ^= 1;  // a bad checksum too: the size check comes first
    cases.push_back({"payload size too large", block, ERROR_INVALID_DATA, 0});
  }
  {
    std::vector<uint8_t> block = sealed("rpln", 16, "payload");
    L::Put(block.data(), L::kHeaderSize, 0xFFFFFFF0u);
    cases.push_back({"header size beyond the block", block, ERROR_INVALID_DATA, 0});
  }
  {
    std::vector<uint8_t> block = sealed("rpln", 16, "payload");
    // Tags are compared with their case: the same letters in capitals are not known.
    L::Put(block.data(), L::kTag, L::TagValue("RPLN"));
    cases.push_back({"unknown tag", block, ERROR_BAD_FORMAT, 0});
  }
  {
    // Consistent sizes but the wrong header size for the tag.
    std::vector<uint8_t> block = Wrapper("rpln", 20, "payload");
    // The checksum was left at 0, so this result also shows that the header size is checked
    // against the tag before the sum.
    cases.push_back({"header size not the tag's", block, ERROR_INVALID_DATA, 0});
  }
  {
    std::vector<uint8_t> block = sealed("rpln", 16, "payload");
    // Byte 18 is the third of the seven payload bytes and so lies in the summed part. Changing the
    // seventh would not be noticed, as in the odd byte case.
    block[18] ^= 0x01;
    cases.push_back({"checksum", block, ERROR_CRC, 0});
  }
  for (const Case& c : cases) {
    // The copy ends at an inaccessible page, so a read past the block faults instead of passing
    // unnoticed.
    test::GuardedBytes bytes(c.block);
    // The start value is neither 0 nor a known tag, so the comparison below proves that the
    // function wrote the output on failure too.
    uint32_t tag = 0xDEAD;
    EXPECT_EQ(VerifyWrapper(bytes.data(), bytes.size(), &tag), c.error) << c.name;
    EXPECT_EQ(tag, c.tag) << c.name;
  }
  // The indexes follow the order of the push_back calls above: 0 is the plain wrapper, 2 the
  // container. A valid wrapper of another kind is still no container.
  EXPECT_EQ(VerifyContainer(cases[0].block.data(), cases[0].block.size()), DWORD(ERROR_BAD_FORMAT));
  EXPECT_EQ(VerifyContainer(cases[2].block.data(), cases[2].block.size()), 0u);
}

// Strings: id 5 in neutral and German, id 6 only neutral, id 7 only in 1031
// and 1033 (like a dialog), id 8 in Austrian and Luxembourg German.
std::vector<uint8_t> LanguageSample() {
  // Each item is type, id, language and data. Id 7 occurs under both type 6 and type 5, so a
  // lookup that mixed up the types would return the wrong text.
  return test::WrittenContainer({
      {6, 5, 0, Text("five")},
      {6, 5, 1031, Text("fünf")},
      {6, 6, 0, Text("six")},
      {6, 7, 1031, Text("sieben")},
      {6, 7, 1033, Text("seven")},
      {6, 8, 0x0C07, Text("acht (AT)")},
      {6, 8, 0x1007, Text("acht (LU)")},
      {5, 7, 0, Text("dialog")},
  });
}

// Returns the data as text without its last byte, which is the NUL that Text items end with. The
// result is empty if the lookup fails or the data has no bytes; the code goes out through error.
std::string Lookup(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language, DWORD* error) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  *error = FindResourceData(container, type, id, language, &data, &size);
  return data && size ? std::string(reinterpret_cast<const char*>(data), size - 1) : std::string();
}

TEST(FindResourceEntryTest, LanguageFallback) {
  struct Case {
    uint16_t id;
    uint32_t language;
    DWORD error;
    const char* text;
  };
  // A Windows language id keeps the primary language in its low 10 bits: 0x0407, 0x0807, 0x0C07
  // and 0x1007 all give 0x007, German. The flags say which substitutes are accepted when the exact
  // language is missing, with the same primary language tried before the neutral one.
  const Case cases[] = {
      {5, 0x0407 | kLanguageFallbacks, 0, "fünf"},             // exact German text
      {6, 0x0407 | kLanguageFallbacks, 0, "six"},              // no German: neutral
      {5, 0x0807 | kLanguageFallbacks, 0, "fünf"},             // Swiss German takes German
      {5, 1036 | kLanguageFallbacks, 0, "five"},               // French takes neutral
      {7, 1036 | kLanguageFallbacks, ERROR_RESOURCE_LANG_NOT_FOUND, ""},  // only 1031 and 1033
      {7, 1033 | kLanguageFallbacks, 0, "seven"},
      {7, 0x0807 | kLanguagePrimaryOk, 0, "sieben"},
      {6, 1031 | kLanguagePrimaryOk, ERROR_RESOURCE_LANG_NOT_FOUND, ""},  // neutral not accepted
      {6, 1031 | kLanguageNeutralOk, 0, "six"},
      {5, 0x0807 | kLanguageNeutralOk, 0, "five"},             // same primary not accepted
      {5, 0x0807, ERROR_RESOURCE_LANG_NOT_FOUND, ""},
      {5, 1031, 0, "fünf"},                                    // exact needs no flag
      {6, 0, 0, "six"},                                        // neutral asked for exactly
      {8, 0x0807 | kLanguageFallbacks, 0, "acht (AT)"},        // first of the same primary
      {8, 0x1007 | kLanguageFallbacks, 0, "acht (LU)"},        // exact wins over an earlier one
      {4, 0 | kLanguageFallbacks, ERROR_RESOURCE_NAME_NOT_FOUND, ""},   // below the first id
      {9, 0 | kLanguageFallbacks, ERROR_RESOURCE_NAME_NOT_FOUND, ""},   // past the last id
  };
  const std::vector<uint8_t> container = LanguageSample();
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Lookup(container.data(), 6, c.id, c.language, &error), c.text) << c.id << " 0x" << std::hex << c.language;
    EXPECT_EQ(error, c.error) << c.id << " 0x" << std::hex << c.language;
  }
}

TEST(FindResourceEntryTest, TypesIdsAndArguments) {
  const std::vector<uint8_t> container = LanguageSample();
  DWORD error = 0;
  EXPECT_EQ(Lookup(container.data(), 5, 7, 1036 | kLanguageFallbacks, &error), "dialog");
  EXPECT_EQ(error, 0u);
  // An absent type and an absent id give different codes. Type 2 is not in the container; type 5
  // is, but id 6 exists only under type 6.
  Lookup(container.data(), 2, 7, kLanguageFallbacks, &error);
  EXPECT_EQ(error, DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  Lookup(container.data(), 5, 6, kLanguageFallbacks, &error);
  EXPECT_EQ(error, DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

  ResourceEntry entry;
  // Both pointers are required, even though the entry asked for exists.
  EXPECT_EQ(FindResourceEntry(nullptr, 6, 5, 0, &entry), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FindResourceEntry(container.data(), 6, 5, 0, nullptr), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FindResourceEntry(container.data(), 6, 5, 1031, &entry), 0u);
  EXPECT_EQ(entry.id, 5);
  EXPECT_EQ(entry.language, 1031);

  // A type listed with no entries, and a type whose entries come after it.
  const std::vector<uint8_t> raw = test::RawContainer({{6, {}}, {2, {{0, 3, 0, "bmp"}}}});
  // The type is listed, so the missing part is the id, although the type has no entries at all.
  EXPECT_EQ(FindResourceEntry(raw.data(), 6, 1, kLanguageFallbacks, &entry), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(Lookup(raw.data(), 2, 3, kLanguageFallbacks, &error), "bm");  // Lookup drops a final NUL
  EXPECT_EQ(error, 0u);
}

TEST(FindResourceEntryTest, TablesOutsideThePayload) {
  // A type count whose list does not fit, and an entry count reaching past the payload.
  std::vector<uint8_t> container = test::RawContainer({{6, {{0, 1, 0, Text("x")}}}});
  std::vector<uint8_t> tooManyTypes = container;
  // A list of 65535 type records is far longer than this small payload.
  L::Put(tooManyTypes.data(), L::kTypeCount, 0xFFFF);
  // Sealing again makes the count the only thing wrong with the block.
  SealWrapper(tooManyTypes.data(), tooManyTypes.size());
  std::vector<uint8_t> tooManyEntries = container;
  // With 8-byte entry records this count needs 0x100000000 bytes, which is 0 in 32-bit arithmetic.
  // A bounds check done in 32 bits would let it through.
  L::Put(tooManyEntries.data() + L::kContainerHeaderSize, L::kTypeRecordEntryCount, 0x20000000);
  SealWrapper(tooManyEntries.data(), tooManyEntries.size());
  ResourceEntry entry;
  for (const auto* block : {&tooManyTypes, &tooManyEntries}) {
    test::GuardedBytes bytes(*block);
    EXPECT_EQ(FindResourceEntry(bytes.data(), 6, 1, kLanguageFallbacks, &entry), DWORD(ERROR_INVALID_DATA));
    // The enumeration walks the same tables and must report the same error. The callback never
    // stops it, so a stop cannot hide the result.
    EXPECT_EQ(EnumResourceIds(bytes.data(), 6, [](const uint8_t*, uint16_t, uint16_t, void*) { return 1; },
                              nullptr),
              DWORD(ERROR_INVALID_DATA));
  }
}

TEST(ResourceEntryDataTest, DataBlockBounds) {
  const std::vector<uint8_t> container = test::RawContainer({{10, {{0, 1, 0, "abcdef"}}}});
  test::GuardedBytes bytes(container);
  ResourceEntry entry;
  ASSERT_EQ(FindResourceEntry(bytes.data(), 10, 1, 0, &entry), 0u);
  ASSERT_NE(ResourceEntryData(bytes.data(), entry), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ResourceEntryData(bytes.data(), entry)), 6), "abcdef");
  // The size comes from the 4-byte prefix in front of the data and does not count the prefix
  // itself.
  EXPECT_EQ(ResourceEntrySize(bytes.data(), entry), 6u);

  const uint32_t payload = L::Get(bytes.data(), L::kPayloadSize);
  // The data is the last block: its final 4 bytes "cdef" read as a size prefix announce far too much.
  for (uint32_t offset : {payload, payload - 3, payload - 4, 0xFFFFFFFFu, 0x80000000u}) {
    // Only the offset differs from a valid entry. At payload and payload - 3 the prefix itself
    // does not fit; at payload - 4 it fits, but the length read from it does not.
    ResourceEntry probe = entry;
    probe.dataOffset = offset;
    EXPECT_EQ(ResourceEntryData(bytes.data(), probe), nullptr) << offset;
    EXPECT_EQ(ResourceEntrySize(bytes.data(), probe), 0u) << offset;
  }
  EXPECT_EQ(ResourceEntryData(nullptr, entry), nullptr);

  // A size prefix that overflows a 32-bit sum with the offset.
  std::vector<uint8_t> huge = container;
  // The data offset counts from the start of the payload, so the container header size is added to
  // reach the prefix. In 32 bits, offset + 4 + 0xFFFFFFFF wraps to offset + 3, which would look
  // like a place inside the payload.
  L::Put(huge.data() + L::kContainerHeaderSize + entry.dataOffset, L::kDataSize, 0xFFFFFFFFu);
  SealWrapper(huge.data(), huge.size());
  test::GuardedBytes hugeBytes(huge);
  EXPECT_EQ(ResourceEntryData(hugeBytes.data(), entry), nullptr);
  // Both outputs start with values that a failed call must replace. The pointer is only compared,
  // never read through.
  const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
  uint32_t size = 7;
  EXPECT_EQ(FindResourceData(hugeBytes.data(), 10, 1, 0, &data, &size), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(EnumResourceIdsTest, DistinctIdsAscending) {
  const std::vector<uint8_t> container = test::WrittenContainer({
      {6, 1, 0, Text("a")}, {6, 1, 1031, Text("b")}, {6, 2, 0, Text("c")}, {6, 5, 0, Text("d")}, {5, 9, 0, "x"}});
  std::vector<uint16_t> ids;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
  // travels through context. A result of 1 asks for the next id.
  auto collect = [](const uint8_t*, uint16_t type, uint16_t id, void* context) {
    EXPECT_EQ(type, 6);
    static_cast<std::vector<uint16_t>*>(context)->push_back(id);
    return 1;
  };
  EXPECT_EQ(EnumResourceIds(container.data(), 6, collect, &ids), 0u);
  // Id 1 has two languages but is reported once, and id 9 is missing because it belongs to type 5.
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 5}));

  ids.clear();
  // A result of 0 ends the enumeration. The id that caused the stop has already been handed over,
  // so 2 is in the list and 5 is not.
  auto stopAtTwo = [](const uint8_t*, uint16_t, uint16_t id, void* context) {
    static_cast<std::vector<uint16_t>*>(context)->push_back(id);
    return id == 2 ? 0 : 1;
  };
  EXPECT_EQ(EnumResourceIds(container.data(), 6, stopAtTwo, &ids), DWORD(ERROR_RESOURCE_ENUM_USER_STOP));
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2}));

  EXPECT_EQ(EnumResourceIds(container.data(), 2, collect, &ids), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(EnumResourceIds(nullptr, 6, collect, &ids), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(EnumResourceIds(container.data(), 6, nullptr, &ids), DWORD(ERROR_INVALID_PARAMETER));
}

// The entries are written raw, so they can hold texts that end early, end inside a character or
// have no NUL. Each must decode within its own size.
TEST(LoadResourceStringTest, DecodingTruncationAndErrors) {
  const std::vector<uint8_t> container = test::RawContainer({{6,
      {
          {0, 1, 0, Text("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC")},  // "Grüße €"
          {0, 2, 0, std::string("ab\0cd", 5)},                      // a NUL ends the text early
          {0, 3, 0, "ab\xE2\x82"},                                  // a sequence cut off by the end
          {0, 4, 0, "no terminator"},
      }}});
  test::GuardedBytes bytes(container);
  wchar_t buffer[32];
  EXPECT_EQ(LoadResourceString(bytes.data(), 1, kLanguageFallbacks, buffer, 32), 0u);
  EXPECT_STREQ(buffer, L"Gr\u00FC\u00DFe \u20AC");
  EXPECT_EQ(LoadResourceString(bytes.data(), 1, kLanguageFallbacks, buffer, 4), 0u);
  EXPECT_STREQ(buffer, L"Gr\u00FC");  // truncated to cells - 1 units
  // A single cell has room for the terminator alone, which still counts as success.
  EXPECT_EQ(LoadResourceString(bytes.data(), 1, kLanguageFallbacks, buffer, 1), 0u);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(LoadResourceString(bytes.data(), 2, kLanguageFallbacks, buffer, 32), 0u);
  EXPECT_STREQ(buffer, L"ab");
  // The unfinished sequence is dropped, with no replacement character in its place.
  EXPECT_EQ(LoadResourceString(bytes.data(), 3, kLanguageFallbacks, buffer, 32), 0u);
  EXPECT_STREQ(buffer, L"ab");
  // Without a NUL the stored size ends the text, and its last character is kept.
  EXPECT_EQ(LoadResourceString(bytes.data(), 4, kLanguageFallbacks, buffer, 32), 0u);
  EXPECT_STREQ(buffer, L"no terminator");

  // The marker shows that a failed load leaves an empty string, not the earlier content.
  buffer[0] = L'x';
  EXPECT_EQ(LoadResourceString(bytes.data(), 9, kLanguageFallbacks, buffer, 32), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_STREQ(buffer, L"");
  buffer[0] = L'x';
  EXPECT_EQ(LoadResourceString(nullptr, 1, kLanguageFallbacks, buffer, 32), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(LoadResourceString(bytes.data(), 1, kLanguageFallbacks, nullptr, 32), DWORD(ERROR_INVALID_PARAMETER));
  buffer[0] = L'x';
  EXPECT_EQ(LoadResourceString(bytes.data(), 1, kLanguageFallbacks, buffer, 0), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(buffer[0], L'x');  // zero cells: nothing may be written

  std::vector<uint8_t> broken = container;
  ResourceEntry entry;
  ASSERT_EQ(FindResourceEntry(broken.data(), 6, 1, 0, &entry), 0u);
  // The container has one type record, so the first entry record, that of id 1, follows directly
  // after it. Its new offset lies far outside the payload; the entry can still be found, but its
  // data cannot be read.
  L::Put(broken.data() + L::kContainerHeaderSize + L::kTypeRecordSize, L::kEntryDataOffset, 0x7FFFFFF0);
  SealWrapper(broken.data(), broken.size());
  EXPECT_EQ(LoadResourceString(broken.data(), 1, kLanguageFallbacks, buffer, 32), DWORD(ERROR_INVALID_DATA));
}

}  // namespace
}  // namespace vel
