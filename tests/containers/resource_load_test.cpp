// Loading containers from memory and from module resources; writer round trips.
#include "containers/resource_load.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "containers/lzma_raw.h"
#include "containers/resource_container.h"
#include "containers/resource_layout.h"
#include "containers/resource_modules.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "runtime/runtime_context.h"
#include "tests/containers/resource_test_support.h"

namespace vel {
namespace {

namespace L = resource_layout;
using test::Text;

// Takes resource containers through writing, wrapping, loading and lookup, and checks the exact
// error for damaged input. Sample builds a container, WrapPlain and WrapLzma put it in an outer
// form, LoadGuarded loads a copy that ends at an inaccessible page, and Data reads single entries
// back out of the loaded block. The error cases damage a wrapped copy and reseal it where the
// checksum must still match, so that a later check is the one that fails. The fixture brings the
// runtime up before each test and shuts it down afterwards.
class ResourceLoadTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but gtest still calls TearDown, so
  // RuntimeShutdown also runs after a failed RuntimeInit.
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

// A container with several types, languages and a block large enough for the
// LZMA stream to matter.
std::vector<uint8_t> Sample() {
  std::string bitmap(5000, '\0');
  // The values repeat every 251 bytes, as 251 is prime and shares no factor with 7. The block
  // therefore has varied bytes but long matches, which is what lets the LZMA form come out smaller
  // than the container.
  for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = char(i * 7 % 251);
  return test::WrittenContainer({
      {6, 64, 0, Text("OK")},
      {6, 65, 0, Text("Cancel")},
      {6, 65, 1031, Text("Abbrechen")},
      {5, 100, 1031, "dialog-de"},
      {5, 100, 1033, "dialog-en"},
      {2, 1, 0, bitmap},
      {10, 1, 0, std::string("MZ\0\0raw", 7)},
      {66, 3, 0, ""},  // an empty data block
  });
}

// Any nonzero result from the lookup becomes "<missing>", which keeps an absent entry distinct
// from one that exists with an empty block and yields "".
std::string Data(const uint8_t* container, uint16_t type, uint16_t id, uint32_t language) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (FindResourceData(container, type, id, language, &data, &size)) return "<missing>";
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The guarded copy is released on return, while callers go on reading the block. The loaded block
// must therefore hold its own bytes and not point into the source.
DWORD LoadGuarded(const std::vector<uint8_t>& bytes, ResourceContainerBlock* out) {
  test::GuardedBytes guarded(bytes);
  return LoadResourceContainerFromMemory(guarded.data(), guarded.size(), out);
}

TEST_F(ResourceLoadTest, RoundTripsThroughEveryLoadableForm) {
  const std::vector<uint8_t> container = Sample();
  std::vector<uint8_t> plain, lzma;
  ASSERT_EQ(WrapPlain(container, &plain), 0u);
  ASSERT_EQ(WrapLzma(container, &lzma), 0u);
  EXPECT_LT(lzma.size(), container.size());
  // 0x5D is 93 = (2 * 5 + 0) * 9 + 3, which in the LZMA property encoding means pb 2, lp 0 and lc
  // 3.
  EXPECT_EQ(L::Get(lzma.data(), L::kLzmaPropertyByte), 0x5Du);
  EXPECT_EQ(L::Get(lzma.data(), L::kLzmaDictionary), 16u << 20);  // the dictionary size after the byte
  EXPECT_EQ(L::Get(lzma.data(), L::kLzmaPadding), 0u);
  EXPECT_EQ(L::Get(lzma.data(), L::kLzmaUncompressedSize), container.size());

  const std::vector<uint8_t>* forms[] = {&container, &plain, &lzma};
  for (const std::vector<uint8_t>* form : forms) {
    ResourceContainerBlock block;
    ASSERT_EQ(LoadGuarded(*form, &block), 0u);
    ASSERT_TRUE(block);
    // The loaded block is the container itself, byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(block.get(), block.get() + container.size()), container);
    EXPECT_EQ(Data(block.get(), 6, 65, 1031 | kLanguageFallbacks), Text("Abbrechen"));
    // 2055 is 0x0807 and has no entry of its own. It shares the primary language 0x07 with 1031
    // (0x0407), so the German text is found before the neutral "Cancel".
    EXPECT_EQ(Data(block.get(), 6, 65, 2055 | kLanguageFallbacks), Text("Abbrechen"));
    // Id 64 exists only under language 0, so this lookup has to fall all the way back to the
    // neutral entry.
    EXPECT_EQ(Data(block.get(), 6, 64, 1031 | kLanguageFallbacks), Text("OK"));
    EXPECT_EQ(Data(block.get(), 5, 100, 1033 | kLanguageFallbacks), "dialog-en");
    EXPECT_EQ(Data(block.get(), 2, 1, kLanguageFallbacks).size(), 5000u);
    EXPECT_EQ(Data(block.get(), 10, 1, kLanguageFallbacks), std::string("MZ\0\0raw", 7));
    // An empty block counts as found: the result is "" and not "<missing>".
    EXPECT_EQ(Data(block.get(), 66, 3, kLanguageFallbacks), "");
  }
}

TEST_F(ResourceLoadTest, WriterLayout) {
  ResourceContainerWriter writer;
  const uint8_t odd[3] = {1, 2, 3};
  EXPECT_EQ(writer.Add(5, 7, 1033, odd, 3), 0u);
  // Type, id and language alone make the key. A second Add with the same key is refused even
  // though its data differs, and the first three bytes stay, as the merged container shows further
  // down.
  EXPECT_EQ(writer.Add(5, 7, 1033, odd, 1), DWORD(ERROR_ALREADY_EXISTS));
  // 1031 is added after 1033, and type 2 after type 5, so the order checked below can only come
  // from sorting in the writer.
  EXPECT_EQ(writer.Add(5, 7, 1031, odd, 3), 0u);
  EXPECT_EQ(writer.Add(2, 9, 0, odd, 1), 0u);
  EXPECT_EQ(writer.AddString(1, 0, L"\u00FC\u20AC"), 0u);
  std::vector<uint8_t> container;
  ASSERT_EQ(writer.Build(&container), 0u);
  ASSERT_EQ(VerifyContainer(container.data(), container.size()), 0u);
  const uint8_t* body = container.data() + L::kContainerHeaderSize;
  // Types ascending, entries by id then language, every data block 4-byte aligned.
  ASSERT_EQ(L::Get(container.data(), L::kTypeCount), 3u);
  EXPECT_EQ(L::Get(body, L::kTypeRecordType), 2u);
  EXPECT_EQ(L::Get(body + 8, L::kTypeRecordType), 5u);
  EXPECT_EQ(L::Get(body + 8, L::kTypeRecordEntryCount), 2u);
  EXPECT_EQ(L::Get(body + 16, L::kTypeRecordType), 6u);
  // Three type records of 8 bytes each take up 24 bytes, and the entry records follow directly.
  // Entry 0 belongs to type 2, entries 1 and 2 to type 5, and entry 3 to type 6.
  const uint8_t* entries = body + 24;
  EXPECT_EQ(L::Get(entries + 8, L::kEntryLanguage), 1031u);
  EXPECT_EQ(L::Get(entries + 16, L::kEntryLanguage), 1033u);
  // Data offsets count from the body, so the header size is added to test the alignment from the
  // start of the container. Blocks of 1 and 3 bytes make padding necessary.
  for (int i = 0; i < 4; ++i) EXPECT_EQ((L::kContainerHeaderSize + L::Get(entries + 8 * i, L::kEntryDataOffset)) % 4, 0u);
  // AddString files its text under type 6 and stores it as UTF-8 with a terminating NUL, which is
  // part of the block's size.
  EXPECT_EQ(Data(container.data(), 6, 1, 0), "\xC3\xBC\xE2\x82\xAC" + std::string(1, '\0'));

  // Merging: the entries already present win, the others are taken over.
  ResourceContainerWriter product;
  // The product's own entry is the single byte 3 under a key that the container also holds with
  // three bytes, so the merged result shows which side won.
  EXPECT_EQ(product.Add(5, 7, 1031, odd + 2, 1), 0u);
  EXPECT_EQ(product.AddMissingFrom(container.data()), 0u);
  std::vector<uint8_t> merged;
  ASSERT_EQ(product.Build(&merged), 0u);
  EXPECT_EQ(Data(merged.data(), 5, 7, 1031), "\x03");
  EXPECT_EQ(Data(merged.data(), 5, 7, 1033), "\x01\x02\x03");
  EXPECT_EQ(Data(merged.data(), 2, 9, 0), "\x01");
  EXPECT_EQ(product.AddMissingFrom(nullptr), DWORD(ERROR_INVALID_PARAMETER));
}

// Strings are stored as the UTF-16 units they are on Windows, each unit on its
// own: a character above U+FFFF is its two surrogates of three bytes each,
// whatever the width of wchar_t on the system that wrote the container.
TEST_F(ResourceLoadTest, StringsAboveTheBasicPlaneKeepTheirUnitsAndReadBack) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string stored;  // without the terminating NUL
  };
  // U+1F600 is 0xF600 above 0x10000, giving the surrogates D83D and DE00, which are stored as ED
  // A0 BD and ED B8 80. Literals are split after escapes such as \x80 because a following "b" or
  // "e" would be read as another hex digit.
  const Case cases[] = {
      {"smiley above U+FFFF", L"a\U0001F600b", "a\xED\xA0\xBD\xED\xB8\x80" "b"},
      {"right-to-left", L"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
      {"German", L"Gr\u00F6\u00DFe \u00C4nderung", "Gr\xC3\xB6\xC3\x9F" "e \xC3\x84nderung"},
      {"two in a row", L"\U00010348\U0010FFFF", "\xED\xA0\x80\xED\xBD\x88\xED\xAF\xBF\xED\xBF\xBF"},
  };
  ResourceContainerWriter writer;
  for (uint16_t i = 0; i < std::size(cases); ++i) ASSERT_EQ(writer.AddString(100 + i, 1031, cases[i].text), 0u);
  std::vector<uint8_t> container;
  ASSERT_EQ(writer.Build(&container), 0u);
  for (uint16_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Data(container.data(), 6, 100 + i, 1031), c.stored + std::string(1, '\0')) << c.name;
    wchar_t buffer[64] = {};
    ASSERT_EQ(LoadResourceString(container.data(), 100 + i, 1031, buffer, std::size(buffer)), 0u) << c.name;
    // Reading back must join the stored bytes into the same wide string, so the three-byte
    // surrogates have to be accepted by the reader as well.
    EXPECT_EQ(std::wstring(buffer), c.text) << c.name;
  }
}

TEST_F(ResourceLoadTest, WrapperErrors) {
  const std::vector<uint8_t> container = Sample();
  std::vector<uint8_t> plain, lzma;
  ASSERT_EQ(WrapPlain(container, &plain), 0u);
  ASSERT_EQ(WrapLzma(container, &lzma), 0u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DWORD error;
  };
  std::vector<Case> cases;
  // Each case takes its bytes by value, so the valid wrappers above stay unchanged for the next
  // case.
  auto add = [&](const char* name, std::vector<uint8_t> bytes, DWORD error) { cases.push_back({name, bytes, error}); };
  {
    std::vector<uint8_t> b = lzma;
    // Flips one bit inside the compressed stream without resealing, so the stored checksum no
    // longer fits.
    b[L::kLzmaHeaderSize + b.size() / 2 - 14] ^= 0x10;
    add("one compressed byte changed", b, ERROR_CRC);
  }
  {
    std::vector<uint8_t> b = lzma;
    // The header still states the old size, one byte more than is passed in. That is reported as a
    // size error and not as a checksum error.
    b.pop_back();
    add("resource shorter than the header says", b, ERROR_INVALID_DATA);
  }
  {
    std::vector<uint8_t> b = lzma;
    b.resize(b.size() - 8);
    // Resealing makes size and checksum agree with the shortened bytes, so the load gets as far as
    // the decoder, which then runs out of input.
    SealWrapper(b.data(), b.size());
    add("stream cut short", b, ERROR_HANDLE_EOF);
  }
  {
    std::vector<uint8_t> b = lzma;
    // 13 splits into lc 4, lp 1 and pb 0, so lc + lp is 5. No reseal is needed for a field outside
    // the checksum.
    L::Put(b.data(), L::kLzmaPropertyByte, 4 + 9 * 1);  // lc 4, lp 1: outside the checksum
    add("lc + lp above 4", b, status::kUnsupportedCompression);
  }
  {
    std::vector<uint8_t> b = lzma;
    // The largest valid property byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first value out
    // of range.
    L::Put(b.data(), L::kLzmaPropertyByte, 225);
    add("property byte out of range", b, status::kUnsupportedCompression);
  }
  {
    std::vector<uint8_t> b = lzma;
    L::Put(b.data(), L::kLzmaUncompressedSize, 0xFFFFFFFFu);
    add("uncompressed size beyond any container", b, ERROR_INVALID_DATA);
  }
  {
    std::vector<uint8_t> b = lzma;
    L::Put(b.data(), L::kLzmaUncompressedSize, 8);
    add("uncompressed size below a container header", b, ERROR_INVALID_DATA);
  }
  {
    // A smaller size decodes a prefix, which fails the container's own size check.
    std::vector<uint8_t> b = lzma;
    L::Put(b.data(), L::kLzmaUncompressedSize, uint32_t(container.size() - 1));
    add("uncompressed size one short", b, ERROR_INVALID_DATA);
  }
  {
    std::vector<uint8_t> b = lzma;
    // The stream is intact but yields one byte less than promised, so the decoder reaches the end
    // of its input while output is still owed.
    L::Put(b.data(), L::kLzmaUncompressedSize, uint32_t(container.size() + 1));
    add("uncompressed size one more", b, ERROR_HANDLE_EOF);
  }
  {
    // Decodes to a block that is not a container.
    std::vector<uint8_t> notContainer = plain;
    std::vector<uint8_t> b;
    // Compression and decoding both succeed here. The result starts with the tag of a plain
    // wrapper, and the loader does not unwrap a second time.
    ASSERT_EQ(WrapLzma(notContainer, &b), 0u);
    add("lzma of a plain wrapper", b, ERROR_BAD_FORMAT);
  }
  {
    std::vector<uint8_t> b = plain;
    // Without a reseal, the wrapper's own checksum catches the change.
    b[L::kPlainHeaderSize + 21] ^= 1;
    add("plain payload changed", b, ERROR_CRC);
  }
  {
    std::vector<uint8_t> b = plain;
    b[L::kPlainHeaderSize + 21] ^= 1;
    // With the outer checksum renewed, only the checksum of the container inside can still catch
    // the changed byte. Both cases end in ERROR_CRC, but from different layers.
    SealWrapper(b.data(), b.size());
    add("plain: inner container changed", b, ERROR_CRC);
  }
  {
    std::vector<uint8_t> b(20);
    L::Put(b.data(), L::kTag, L::kTagZip);
    L::Put(b.data(), L::kHeaderSize, 20);
    // Sealing leaves the tag as the only reason for the refusal.
    SealWrapper(b.data(), b.size());
    add("rzip has no decoder", b, ERROR_BAD_FORMAT);
  }
  {
    std::vector<uint8_t> b = container;
    b[30] ^= 4;
    add("container changed", b, ERROR_CRC);
  }
  for (const Case& c : cases) {
    ResourceContainerBlock block;
    EXPECT_EQ(LoadGuarded(c.bytes, &block), c.error) << c.name;
    // A failed load must leave the caller's block empty, whichever check refused the input.
    EXPECT_FALSE(block) << c.name;
  }
}

// Streams from other writers may end with the end marker, or carry trailing
// bytes after the last symbol; both end at the full output.
TEST_F(ResourceLoadTest, LzmaStreamWithEndMarkerAndTrailingBytes) {
  const std::vector<uint8_t> container = Sample();
  lzma_options_lzma options{};
  // lzma_lzma_preset returns true when the preset is not supported, hence the inverted check.
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = 1 << 16;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> stream(container.size() + 1024);
  // The encoder uses this as the write position and advances it, so it must start at 0. Afterwards
  // it is the length of the stream.
  size_t produced = 0;
  ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, container.data(), container.size(), stream.data(), &produced,
                                   stream.size()),
            LZMA_OK);
  stream.resize(produced);
  uint8_t properties[5];
  ASSERT_EQ(lzma_properties_encode(filters, properties), LZMA_OK);

  for (size_t trailing : {0u, 7u}) {
    std::vector<uint8_t> b(L::kLzmaHeaderSize);
    L::Put(b.data(), L::kTag, L::kTagLzma);
    L::Put(b.data(), L::kHeaderSize, L::kLzmaHeaderSize);
    L::Put(b.data(), L::kLzmaUncompressedSize, uint32_t(container.size()));
    L::PutBytes(b.data(), L::kLzmaProperties, properties);
    b.insert(b.end(), stream.begin(), stream.end());
    b.insert(b.end(), trailing, 0xAB);
    // Sealed last, so that the size and checksum cover the trailing bytes too and only the decoder
    // has to cope with them.
    SealWrapper(b.data(), b.size());
    ResourceContainerBlock block;
    ASSERT_EQ(LoadGuarded(b, &block), 0u) << trailing;
    EXPECT_EQ(Data(block.get(), 6, 65, 1031), Text("Abbrechen"));
  }
}

TEST_F(ResourceLoadTest, DecoderCapsTheDictionary) {
  // Properties naming a 4 GiB dictionary still decode a small stream.
  const std::vector<uint8_t> container = Sample();
  std::vector<uint8_t> lzma;
  ASSERT_EQ(WrapLzma(container, &lzma), 0u);
  // A match can reach back no further than the output produced so far, so the real need is bounded
  // by the small container and not by this field.
  L::Put(lzma.data(), L::kLzmaDictionary, 0xFFFFFFFFu);
  ResourceContainerBlock block;
  EXPECT_EQ(LoadGuarded(lzma, &block), 0u);
}

TEST_F(ResourceLoadTest, ModuleResources) {
  // The test program carries the built-in container as type 15, id 1.
  ResourceContainerBlock block;
  ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &block), 0u);
  EXPECT_EQ(VerifyContainer(block.get(), L::kContainerHeaderSize + L::Get(block.get(), L::kPayloadSize)), 0u);
  // The block still holds the container from the load above, so the check after this also shows
  // that a failed load clears an earlier result.
  EXPECT_EQ(LoadResourceContainer(nullptr, 2, &block), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_FALSE(block);

  ModuleResource found;
  const wchar_t* type = MAKEINTRESOURCEW(kResourceContainerType);
  EXPECT_TRUE(FindModuleResource(nullptr, type, MAKEINTRESOURCEW(1), &found));
  EXPECT_EQ(found.module, GetModuleHandleW(nullptr));
  EXPECT_GT(found.size, 0u);
  EXPECT_FALSE(FindModuleResource(nullptr, type, MAKEINTRESOURCEW(7), &found));
  EXPECT_NE(GetLastError(), 0u);
  // The same structure was filled by the successful search before, so a miss has to reset it.
  EXPECT_EQ(found.data, nullptr);

  // The registered module list: empty, then searched newest first.
  EXPECT_FALSE(FindModuleResource(kAllResourceModules, type, MAKEINTRESOURCEW(1), &found));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadResourceContainer(kAllResourceModules, 1, &block), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  RegisterResourceModule(GetModuleHandleW(nullptr));
  RegisterResourceModule(kernel);  // has no type 15 resources: the executable answers
  EXPECT_TRUE(FindModuleResource(kAllResourceModules, type, MAKEINTRESOURCEW(1), &found));
  EXPECT_EQ(found.module, GetModuleHandleW(nullptr));
  EXPECT_EQ(LoadResourceContainer(kAllResourceModules, 1, &block), 0u);
  // Only kernel32 is left in the list now, so the search no longer reaches the executable,
  // although its resource still exists.
  UnregisterResourceModule(GetModuleHandleW(nullptr));
  EXPECT_FALSE(FindModuleResource(kAllResourceModules, type, MAKEINTRESOURCEW(1), &found));
  UnregisterResourceModule(kernel);
  UnregisterResourceModule(kernel);  // not in the list any more: ignored
}

}  // namespace
}  // namespace vel
