// The builder's own reading and writing of PE images: malformed headers and
// resource directories refused cleanly, resources written into a real
// executable found again by the system's loader, the checksum as the
// system's image library computes it, and the extension library check.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builder/extension_image.h"
#include "builder/pe_file.h"
#include "builder/pe_file_resources.h"
#include "builder/pe_image.h"
#include "builder/pe_resource_section.h"
#include "builder/pe_resource_tree.h"
#include "builder/pe_resources.h"
#include "builder/pe_version.h"
#include "builder/version_block.h"
#include "builder_test_support.h"
#include "tests/support/child_process.h"

namespace vel::builder {
namespace {

using Bytes = std::vector<uint8_t>;

// The small test image has fixed positions. The NT headers follow the 64-byte DOS header at 0x40,
// the file header comes 4 bytes later after the signature, and the optional header 20 bytes after
// that, at 0x58.
constexpr size_t kNtOffset = 0x40, kFileHeader = 0x44, kOptional = 0x58;
// In a PE32+ optional header the directories begin at byte 112. Sixteen of them at 8 bytes each
// end at 0xF0, where the section table starts.
constexpr size_t kDirectories = kOptional + 112, kSectionTable = kOptional + 0xF0;
// In memory the resources take the page after .text. In the file they follow 0x200 bytes of
// headers and 0x200 bytes of .text.
constexpr uint32_t kRsrcRva = 0x2000, kRsrcRaw = 0x400;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

ResourceName Named(const char16_t* text) { return {true, 0, text}; }

// The resources of the small test image, in the writer's order.
std::vector<ResourceItem> SampleItems() {
  // The order is part of the contract: named types and names come before numbered ones, and
  // languages ascend. Entry 0 at each level leads from MYTYPE through ALPHA to "alpha", the path
  // that the offset helpers below follow, so putting another item first would shift what the
  // malformed cases damage.
  return {
      {Named(u"MYTYPE"), Named(u"ALPHA"), 0, 0, Text("alpha")},
      {Named(u"MYTYPE"), ResourceName::Number(7), 0, 0, Text("seven")},
      {ResourceName::Number(10), Named(u"BLOB"), 0x409, 0, Text("blob data")},
      {ResourceName::Number(15), ResourceName::Number(1), 0, 0, Text("container")},
      {ResourceName::Number(15), ResourceName::Number(1), 0x407, 0, Text("container de")},
  };
}

// `data` may be shorter than rawSize, and the rest stays zero. It must not be longer, because
// MakeImage sizes the file from rawOffset and rawSize and copies `data` without a check.
struct SectionSpec {
  const char* name;
  uint32_t rva, virtualSize, rawOffset, rawSize, characteristics;
  Bytes data;
};

// A small PE32+ program: headers, .text, optionally .rsrc and more sections.
Bytes MakeImage(std::vector<SectionSpec> sections, uint32_t resourceRva = 0, uint32_t resourceSize = 0) {
  // The headers take at least 0x200 bytes of the file and one page of memory. With the section
  // table at 0x148, that leaves room for four section headers of 40 bytes before they would run
  // into the data of .text.
  uint32_t end = 0x200, imageEnd = 0x1000;
  for (const SectionSpec& s : sections) {
    end = std::max(end, s.rawOffset + s.rawSize);
    // The image size must be a multiple of the section alignment. A section at 0x2000 with 0x190
    // bytes ends at 0x2190, which is rounded up to 0x3000.
    imageEnd = std::max(imageEnd, (s.rva + s.virtualSize + 0xFFF) & ~0xFFFu);
  }
  Bytes b(end, 0);
  b[0] = 'M';
  b[1] = 'Z';
  PePut32(&b[60], kNtOffset);
  std::memcpy(&b[kNtOffset], "PE\0\0", 4);
  PePut16(&b[kFileHeader], kPeMachineAmd64);
  PePut16(&b[kFileHeader + 2], static_cast<uint16_t>(sections.size()));
  PePut16(&b[kFileHeader + 16], 0xF0);
  // These flags mark an executable that can handle large addresses. MakeLibrary later replaces
  // them with 0x2022, which adds the DLL flag.
  PePut16(&b[kFileHeader + 18], 0x0022);
  PePut16(&b[kOptional], kPeMagic64);
  PePut32(&b[kOptional + 16], 0x1000);
  PePut32(&b[kOptional + 24], 0x40000000);  // image base, low half
  PePut32(&b[kOptional + 32], 0x1000);
  PePut32(&b[kOptional + 36], 0x200);
  PePut16(&b[kOptional + 40], 6);
  PePut16(&b[kOptional + 48], 6);
  PePut32(&b[kOptional + 56], imageEnd);
  PePut32(&b[kOptional + 60], 0x200);
  PePut16(&b[kOptional + 68], 3);
  PePut32(&b[kOptional + 108], 16);
  // The resource directory is number 2, hence 16 bytes into the table. With the default arguments
  // both of its fields are zero, which means that the image has no resources.
  PePut32(&b[kDirectories + 16], resourceRva);
  PePut32(&b[kDirectories + 20], resourceSize);
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionSpec& s = sections[i];
    uint8_t* h = &b[kSectionTable + i * 40];
    // A section name is a field of 8 bytes padded with zeros. The terminator is not copied, and a
    // longer name would spill into the size field behind it.
    std::memcpy(h, s.name, std::strlen(s.name));
    PePut32(h + 8, s.virtualSize);
    PePut32(h + 12, s.rva);
    PePut32(h + 16, s.rawSize);
    PePut32(h + 20, s.rawOffset);
    PePut32(h + 36, s.characteristics);
    std::copy(s.data.begin(), s.data.end(), b.begin() + s.rawOffset);
  }
  return b;
}

// One return instruction in a readable and executable section is enough code for an image that is
// loaded as data and not run.
SectionSpec TextSection() { return {".text", 0x1000, 0x10, 0x200, 0x200, 0x60000020, Bytes{0xC3}}; }

Bytes SampleImage() {
  Bytes rsrc;
  // The address is needed while building, because the data entries of a resource section hold
  // addresses relative to the image and not offsets within the section.
  EXPECT_EQ(BuildResourceSection(SampleItems(), kRsrcRva, rsrc), 0u);
  // The size in the file is rounded up to the file alignment of 0x200, while the section header
  // and the directory keep the exact size. Since .rsrc comes last, its padding ends the file.
  const uint32_t raw = static_cast<uint32_t>((rsrc.size() + 0x1FF) & ~size_t{0x1FF});
  return MakeImage({TextSection(), {".rsrc", kRsrcRva, static_cast<uint32_t>(rsrc.size()), kRsrcRaw, raw, 0x40000040, rsrc}},
                   kRsrcRva, static_cast<uint32_t>(rsrc.size()));
}

Status LoadFromBytes(const Bytes& b, PeResources& out) { return LoadPeResources(PeMemorySource(b.data(), b.size()), out); }

// Offsets of the sample's resource tables, found by walking it.
uint32_t RootEntry(const Bytes& b, size_t index, size_t half) { return PeU32(&b[kRsrcRaw + 16 + index * 8 + half * 4]); }
// The second half of a directory entry is an offset from the start of the section, and its top bit
// says that another table follows. Masking that bit off leaves the offset itself.
size_t TypeTable(const Bytes& b, size_t index) { return kRsrcRaw + (RootEntry(b, index, 1) & 0x7FFFFFFF); }
// Byte 20 is the second half of the first entry, after the 16-byte table header and the 4-byte
// name. For the sample this goes from MYTYPE to the table of ALPHA's languages.
size_t NameTable(const Bytes& b) { return kRsrcRaw + (PeU32(&b[TypeTable(b, 0) + 20]) & 0x7FFFFFFF); }
// No mask is needed at the language level: in an intact image the top bit is clear there, because
// the entry leads to data and not to a table.
size_t DataEntry(const Bytes& b) { return kRsrcRaw + PeU32(&b[NameTable(b) + 20]); }

// `damage` gets a fresh copy of the sound image and may overwrite or shorten it. The exact status
// is compared, so a case that is refused for another kind of reason fails as well.
struct MalformedCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  Status expected;
};

TEST(PeImage, RefusesMalformedImages) {
  // The cases go from the DOS header through the sections down to the resource tables.
  // kBadExeFormat stands for a file that is too short or whose signature or basic header values
  // are unacceptable, kInvalidData for offsets, sizes, counts or tables that do not fit the bytes
  // present.
  const std::vector<MalformedCase> cases = {
      {"too short for a DOS header", [](Bytes& b) { b.resize(40); }, status::kBadExeFormat},
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }, status::kBadExeFormat},
      {"NT headers past the end", [](Bytes& b) { PePut32(&b[60], 0x7FFFFFF0); }, status::kInvalidData},
      {"NT headers inside the DOS header", [](Bytes& b) { PePut32(&b[60], 8); }, status::kInvalidData},
      {"no PE signature", [](Bytes& b) { b[kNtOffset + 1] = 'X'; }, status::kBadExeFormat},
      {"optional header past the end", [](Bytes& b) { PePut16(&b[kFileHeader + 16], 0xFFFF); }, status::kInvalidData},
      {"optional header too small", [](Bytes& b) { PePut16(&b[kFileHeader + 16], 100); }, status::kBadExeFormat},
      {"unknown optional header", [](Bytes& b) { PePut16(&b[kOptional], 0x107); }, status::kBadExeFormat},
      {"file alignment not a power of two", [](Bytes& b) { PePut32(&b[kOptional + 36], 0x300); }, status::kBadExeFormat},
      {"file alignment above section alignment", [](Bytes& b) { PePut32(&b[kOptional + 36], 0x2000); },
       status::kBadExeFormat},
      {"huge directory count", [](Bytes& b) { PePut32(&b[kOptional + 108], 0xFFFFFFFF); }, status::kInvalidData},
      {"too many sections", [](Bytes& b) { PePut16(&b[kFileHeader + 2], 97); }, status::kBadExeFormat},
      {"section table past the headers", [](Bytes& b) { b.resize(kSectionTable + 20); }, status::kInvalidData},
      {"section data past the end", [](Bytes& b) { PePut32(&b[kSectionTable + 40 + 16], 0x100000); },
       status::kInvalidData},
      {"truncated in the resources", [](Bytes& b) { b.resize(kRsrcRaw + 0x20); }, status::kInvalidData},
      {"section addresses overflow", [](Bytes& b) { PePut32(&b[kSectionTable + 40 + 12], 0xFFFFFF00); },
       status::kInvalidData},
      {"headers larger than the file", [](Bytes& b) { PePut32(&b[kOptional + 60], 0x100000); }, status::kInvalidData},
      {"resource directory outside every section",
       [](Bytes& b) { PePut32(&b[kDirectories + 16], 0x9000); }, status::kInvalidData},
      {"huge entry count", [](Bytes& b) { PePut16(&b[kRsrcRaw + 14], 0xFFFF); }, status::kInvalidData},
      {"type table out of bounds", [](Bytes& b) { PePut32(&b[kRsrcRaw + 20], 0x80000000 | 0x7FFF0); },
       status::kInvalidData},
      {"type table pointing back at the root", [](Bytes& b) { PePut32(&b[kRsrcRaw + 20], 0x80000000); },
       status::kInvalidData},
      {"two types sharing a table",
       [](Bytes& b) { PePut32(&b[kRsrcRaw + 28], PeU32(&b[kRsrcRaw + 20])); }, status::kInvalidData},
      {"data where a type table belongs", [](Bytes& b) { PePut32(&b[kRsrcRaw + 20], 0x40); }, status::kInvalidData},
      {"a table where the data belongs",
       [](Bytes& b) { PePut32(&b[NameTable(b) + 20], 0x80000000 | (PeU32(&b[NameTable(b) + 20]))); },
       status::kInvalidData},
      {"a named language", [](Bytes& b) {
         // The language entry borrows the string of the first type, which is valid, and the counts
         // are changed to one named and no numbered entry. The table is consistent in itself, so
         // it can be refused for nothing but the language being a name.
         PePut32(&b[NameTable(b) + 16], 0x80000000 | (RootEntry(b, 0, 0) & 0x7FFFFFFF));
         PePut16(&b[NameTable(b) + 12], 1);
         PePut16(&b[NameTable(b) + 14], 0);
       }, status::kInvalidData},
      {"named count not matching the entries", [](Bytes& b) { PePut16(&b[kRsrcRaw + 12], 0); }, status::kInvalidData},
      {"name string out of bounds", [](Bytes& b) { PePut32(&b[kRsrcRaw + 16], 0x80000000 | 0x7FFF0); },
       status::kInvalidData},
      {"name string longer than the section",
       [](Bytes& b) { PePut16(&b[kRsrcRaw + (RootEntry(b, 0, 0) & 0x7FFFFFFF)], 0xFFFF); }, status::kInvalidData},
      {"data before the section", [](Bytes& b) { PePut32(&b[DataEntry(b)], 0x1000); }, status::kInvalidData},
      {"data reaching past the section", [](Bytes& b) { PePut32(&b[DataEntry(b) + 4], 0xFFFFFFF0); },
       status::kInvalidData},
      {"data entry out of bounds", [](Bytes& b) { PePut32(&b[NameTable(b) + 20], 0x7FFF0); }, status::kInvalidData},
  };
  for (const MalformedCase& c : cases) {
    Bytes b = SampleImage();
    c.damage(b);
    PeResources resources;
    EXPECT_EQ(LoadFromBytes(b, resources), c.expected) << c.what;
  }
  PeResources resources;
  // The undamaged image has to load with its five leaves. Otherwise the refusals above could come
  // from a fault in the sample itself.
  Bytes sound = SampleImage();
  ASSERT_EQ(LoadFromBytes(sound, resources), 0u);
  EXPECT_EQ(resources.leaves.size(), SampleItems().size());
}

// Every prefix of the image and every byte of its headers and resources set
// to each of a few values: refused or read, never read outside the bytes.
TEST(PeImage, SurvivesEveryTruncationAndByteChange) {
  const Bytes sound = SampleImage();
  // Each shorter prefix must be refused outright, because the section data reaches to the last
  // byte of the file and any cut leaves it incomplete.
  for (size_t n = 0; n < sound.size(); ++n) {
    Bytes cut(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(n));
    PeResources resources;
    EXPECT_NE(LoadFromBytes(cut, resources), 0u) << n;
  }
  std::vector<size_t> positions;
  // The first range covers the headers up to the end of the second section header, the next one
  // 0x200 bytes of resources. The padding and the code between them are left out.
  for (size_t i = 0; i < kSectionTable + 80; ++i) positions.push_back(i);
  for (size_t i = kRsrcRaw; i < kRsrcRaw + 0x200; ++i) positions.push_back(i);
  for (size_t at : positions) {
    // The values lie at the edges: 0x7F and 0x80 differ in the top bit, which as the last byte of
    // a resource entry turns an offset into a table or name reference, and 0xFF makes sizes and
    // counts huge.
    for (uint8_t value : {uint8_t{0}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
      Bytes b = sound;
      b[at] = value;
      PeResources resources;
      if (LoadFromBytes(b, resources) != 0) continue;
      // A changed byte may still leave a readable image. In that case each leaf has to lie within
      // the section, since its data is later taken from there without further checks by the
      // caller.
      for (const ResourceLeaf& leaf : resources.leaves) ASSERT_LE(leaf.offset + leaf.size, resources.section.size());
      std::vector<uint8_t> copy = b;
      ReplaceResourceSection(copy, {});  // refused or done, within the bytes
    }
  }
}

TEST(PeResourceTree, WritesWhatItReads) {
  const std::vector<ResourceItem> items = SampleItems();
  Bytes section;
  // The section is built for an address other than the sample's. Reading has to be given the same
  // one, or the addresses in the data entries would not lead back into the section.
  ASSERT_EQ(BuildResourceSection(items, 0x5000, section), 0u);
  std::vector<ResourceLeaf> leaves;
  ASSERT_EQ(ReadResourceTree(section.data(), section.size(), 0x5000, 0, leaves), 0u);
  ASSERT_EQ(leaves.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(leaves[i].type == items[i].type && leaves[i].name == items[i].name) << i;
    EXPECT_EQ(leaves[i].language, items[i].language);
    // The writer starts each resource at a multiple of 8, whatever the length of the one before
    // it.
    EXPECT_EQ(leaves[i].offset % 8, 0u);
    EXPECT_EQ(Bytes(section.begin() + static_cast<ptrdiff_t>(leaves[i].offset),
                    section.begin() + static_cast<ptrdiff_t>(leaves[i].offset + leaves[i].size)),
              items[i].data);
  }
  // Swapping the first two items puts the number 7 before the name ALPHA. The writer refuses this
  // instead of sorting, so callers have to pass sorted items.
  std::vector<ResourceItem> unsorted = {items[1], items[0]};
  EXPECT_EQ(BuildResourceSection(unsorted, 0x5000, section), status::kInvalidParameter);
  // The same type, name and language twice is refused as well, since a lookup could find just one
  // of the two.
  std::vector<ResourceItem> twice = {items[0], items[0]};
  EXPECT_EQ(BuildResourceSection(twice, 0x5000, section), status::kInvalidParameter);
}

TEST(PeVersion, ReadsTheFixedBlockAndTheFirstTranslationsStrings) {
  VersionBlockSpec spec;
  spec.fileVersion[0] = 1;
  spec.fileVersion[1] = 2;
  spec.fileVersion[2] = 3;
  spec.fileVersion[3] = 4;
  spec.productVersion[0] = 5;
  spec.language = 0x407;
  // The empty value in the middle checks that the strings after it are still found.
  spec.strings = {{L"ProductName", L"Produkt \u00e4"}, {L"Empty", L""}, {L"FileVersion", L"1.2.3.4"}};
  const Bytes block = BuildVersionBlock(spec);
  PeVersionInfo info;
  ASSERT_EQ(ParseVersionResource(block.data(), block.size(), info), 0u);
  EXPECT_TRUE(info.hasFixed);
  // The four 16-bit parts sit in one 64-bit number with the first part on top, so versions can be
  // compared as plain integers.
  EXPECT_EQ(info.fileVersion, 0x0001000200030004ull);
  EXPECT_EQ(info.productVersion, 0x0005000000000000ull);
  EXPECT_EQ(info.language, 0x407);
  // Code page 1200 is UTF-16, the encoding of the strings in a version resource.
  EXPECT_EQ(info.codePage, 1200);
  std::u16string value;
  // The name is looked up without regard to case: the block holds "ProductName".
  EXPECT_TRUE(info.String(u"productname", value));
  EXPECT_EQ(value, u"Produkt \u00e4");
  EXPECT_TRUE(info.String(u"FileVersion", value));
  EXPECT_EQ(value, u"1.2.3.4");
  EXPECT_FALSE(info.String(u"CompanyName", value));

  // The first 16-bit word is the length of the root block. A length of 12 covers the 6-byte header
  // and three characters of the key, so the key's terminating zero lies outside; a length of 4
  // does not even cover the header.
  const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> damaged = {
      {"root longer than the resource", [](Bytes& b) { PePut16(&b[0], static_cast<uint16_t>(b.size() + 4)); }},
      {"root shorter than its header", [](Bytes& b) { PePut16(&b[0], 4); }},
      {"key without its end", [](Bytes& b) { PePut16(&b[0], 12); }},
      {"truncated", [](Bytes& b) { b.resize(3); }},
  };
  for (const auto& [what, damage] : damaged) {
    Bytes b = block;
    damage(b);
    EXPECT_EQ(ParseVersionResource(b.data(), b.size(), info), status::kInvalidData) << what;
  }
  // The results are not checked, because a prefix may still hold enough to be read. What counts is
  // that the parser keeps to the length it was given.
  for (size_t n = 0; n < block.size(); ++n) ParseVersionResource(block.data(), n, info);  // never past n bytes
}

// The runtime executable as the build makes it.
Bytes SetupExe() {
  PeFileSource source;
  Bytes bytes;
  EXPECT_EQ(OpenPeFile(test::HostPathToWindows(VEL_SETUP_EXE), source), 0u);
  EXPECT_EQ(ReadPeFileWhole(source, bytes), 0u);
  return bytes;
}

// The data is filler of 40 + size bytes and not a real bitmap, since these tests compare bytes and
// draw nothing. Size 16 gives 56 bytes and size 32 gives 72, so the two icons cannot be mistaken
// for each other.
IconImage Icon(uint8_t size, uint8_t fill) { return {size, size, 0, 1, 32, Bytes(40 + size, fill)}; }

StubResources SampleStub() {
  VersionBlockSpec spec;
  spec.fileVersion[0] = 3;
  spec.language = 0x409;
  spec.strings = {{L"ProductName", L"Round Trip"}};
  StubResources r;
  // Plain text will do as the container: the tests that use it check that the bytes arrive
  // unchanged, not what they hold.
  r.container = Text("the product's container");
  r.version = BuildVersionBlock(spec);
  r.versionLanguage = 0x409;
  r.icons = {Icon(16, 1), Icon(32, 2)};
  return r;
}

// The file written to the scratch folder and loaded as a data file by the system.
class LoadedImage {
 public:
  // The file name is fixed, so a scratch folder can serve one LoadedImage at a time. The object
  // has to be declared after its folder: it is then destroyed first and lets go of the file, which
  // Windows would not delete while it is loaded.
  LoadedImage(const testing::ScratchFolder& scratch, const Bytes& bytes) : path_(scratch / L"image.exe") {
    EXPECT_EQ(WritePeFile(path_, bytes), 0u);
    // Loading as a data file and image resource maps the sections at their addresses without
    // running code or resolving imports.
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    EXPECT_NE(module_, nullptr);
  }
  ~LoadedImage() {
    if (module_) FreeLibrary(module_);
  }
  const std::wstring& path() const { return path_; }

  // Returns a copy of the resource, so the result stays valid after the module is freed. A missing
  // resource and an empty one both give an empty vector.
  Bytes Find(const wchar_t* type, const wchar_t* name, WORD language) const {
    HRSRC found = FindResourceExW(module_, type, name, language);
    if (!found) return {};
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
    return Bytes(data, data + SizeofResource(module_, found));
  }
  // Lists the languages that are really present. Find alone cannot prove that there is no second
  // copy, because the system may fall back to another language when asked for language 0.
  std::vector<WORD> Languages(const wchar_t* type, const wchar_t* name) const {
    std::vector<WORD> out;
    EnumResourceLanguagesW(module_, type, name,
                           [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) -> BOOL {
                             reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
                             return TRUE;
                           },
                           reinterpret_cast<LONG_PTR>(&out));
    return out;
  }

 private:
  std::wstring path_;
  HMODULE module_ = nullptr;
};

// Returns the sum computed by the system over the file, not the one stored in its header. Callers
// compare it with the stored value themselves.
DWORD SystemChecksum(const std::wstring& path) {
  DWORD header = 0, sum = 0;
  EXPECT_EQ(MapFileAndCheckSumW(path.c_str(), &header, &sum), static_cast<DWORD>(CHECKSUM_SUCCESS));
  return sum;
}

TEST(PeStubResources, TheSystemFindsWhatWasWrittenIntoTheRuntime) {
  const Bytes original = SetupExe();
  Bytes edited = original;
  std::wstring problem;
  const StubResources r = SampleStub();
  ASSERT_EQ(EditStubImage(edited, r, problem), 0u) << problem;
  testing::ScratchFolder scratch;
  {
    LoadedImage loaded(scratch, edited);
    EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(15), MAKEINTRESOURCEW(1), 0), r.container);
    // Language 0 as the single result shows that the runtime's own container was replaced and does
    // not remain beside the new one.
    EXPECT_EQ(loaded.Languages(MAKEINTRESOURCEW(15), MAKEINTRESOURCEW(1)), std::vector<WORD>{0});
    EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), 0x409), r.version);
    EXPECT_EQ(loaded.Languages(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1)), std::vector<WORD>{0x409});
    const Bytes group = loaded.Find(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1), 0);
    // An icon group has a 6-byte header and 14 bytes for each icon, so two icons make 34 bytes.
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    for (size_t i = 0; i < 2; ++i) {
      // The last two bytes of an entry hold the number of the icon resource, at bytes 18 and 32
      // here. Following that number checks the link between group and image without assuming which
      // numbers the editor hands out.
      const uint16_t id = PeU16(&group[6 + i * 14 + 12]);
      EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id), 0), r.icons[i].data) << i;
    }
    // The checksum field is found by hand: the word at 60 gives the NT headers, 24 bytes of
    // signature and file header follow, and the field lies 64 bytes into the optional header.
    EXPECT_EQ(SystemChecksum(loaded.path()), PeU32(&edited[PeU32(&edited[60]) + 24 + 64]));
  }
  // The resources the runtime had besides those are kept (its manifest among them).
  PeResources before, after;
  ASSERT_EQ(LoadFromBytes(original, before), 0u);
  ASSERT_EQ(LoadFromBytes(edited, after), 0u);
  for (const ResourceLeaf& leaf : before.leaves) {
    // Types 3, 14, 15 and 16 are the icons, their group, the container and the version, which the
    // edit replaces. Anything else must survive with the same type, name, language and bytes.
    if (leaf.type == ResourceName::Number(15) || leaf.type == ResourceName::Number(16) ||
        leaf.type == ResourceName::Number(3) || leaf.type == ResourceName::Number(14))
      continue;
    bool kept = false;
    for (const ResourceLeaf& now : after.leaves)
      kept = kept || (now.type == leaf.type && now.name == leaf.name && now.language == leaf.language &&
                      after.Data(now) == before.Data(leaf));
    EXPECT_TRUE(kept);
  }
  // The same resources give the same bytes.
  Bytes again = edited;
  ASSERT_EQ(EditStubImage(again, r, problem), 0u);
  EXPECT_EQ(again, edited);
}

// What follows the resources moved with every pointer at it: the sections,
// the symbol table (which holds the long section names), the directories.
TEST(PeStubResources, MovesWhatFollowsTheResources) {
  const Bytes original = SetupExe();
  PeHeaders old;
  ASSERT_EQ(ParsePeHeaders(original.data(), original.size(), original.size(), old), 0u);
  StubResources r = SampleStub();
  r.container.assign(300000, 0x5A);  // far larger than the runtime's own resources
  Bytes edited = original;
  std::wstring problem;
  ASSERT_EQ(EditStubImage(edited, r, problem), 0u);
  PeHeaders now;
  ASSERT_EQ(ParsePeHeaders(edited.data(), edited.size(), edited.size(), now), 0u);
  ASSERT_EQ(now.sections.size(), old.sections.size());
  // The section is found by the address in the resource directory and not by its name. If none
  // matches, the index runs to the end and the assertion below stops the test.
  size_t rsrc = 0;
  while (rsrc < old.sections.size() && old.sections[rsrc].virtualAddress != old.Directory(kPeResourceDirectory).address) ++rsrc;
  ASSERT_LT(rsrc, old.sections.size());
  // The old section's data with its padding to the file alignment gave way to the new one.
  const uint32_t oldRaw = (old.sections[rsrc].rawSize + old.fileAlignment - 1) & ~(old.fileAlignment - 1);
  const int64_t fileDelta = static_cast<int64_t>(now.sections[rsrc].rawSize) - oldRaw;
  // The replacement has to be larger than the old section, or nothing behind it would move and the
  // loop would prove little.
  ASSERT_GT(fileDelta, 0);
  for (size_t i = rsrc + 1; i < old.sections.size(); ++i) {
    const PeSection &a = old.sections[i], &b = now.sections[i];
    // In the file, the later sections all move by the same distance. Their memory addresses are
    // checked by rule instead: aligned, and not overlapping the section before.
    EXPECT_EQ(b.rawOffset, a.rawOffset + fileDelta) << i;
    EXPECT_EQ(b.virtualAddress % now.sectionAlignment, 0u);
    EXPECT_GE(b.virtualAddress, now.sections[i - 1].virtualAddress + now.sections[i - 1].Extent());
    EXPECT_EQ(Bytes(edited.begin() + b.rawOffset, edited.begin() + b.rawOffset + b.rawSize),
              Bytes(original.begin() + a.rawOffset, original.begin() + a.rawOffset + a.rawSize)) << i;
  }
  // The field is zero in an image without a symbol table. Where there is one, the comparison runs
  // to the end of the file and so includes the string table behind it.
  if (old.symbolTable) {
    EXPECT_EQ(now.symbolTable, old.symbolTable + fileDelta);
    EXPECT_EQ(Bytes(edited.begin() + now.symbolTable, edited.end()), Bytes(original.begin() + old.symbolTable, original.end()));
  }
  const PeSection& last = now.sections.back();
  EXPECT_EQ(now.sizeOfImage, (last.virtualAddress + last.Extent() + now.sectionAlignment - 1) & ~(now.sectionAlignment - 1));
  const PeDirectory relocations = now.Directory(kPeRelocationDirectory);
  uint64_t at = 0;
  // The directory holds a memory address, so it is translated to a file offset in each image
  // separately. Equal bytes at both places show that the directory was moved along with its
  // section.
  EXPECT_TRUE(PeRvaToOffset(now, relocations.address, relocations.size, at));
  uint64_t oldAt = 0;
  ASSERT_TRUE(PeRvaToOffset(old, old.Directory(kPeRelocationDirectory).address, relocations.size, oldAt));
  EXPECT_EQ(0, std::memcmp(&edited[at], &original[oldAt], relocations.size));
  testing::ScratchFolder scratch;
  LoadedImage loaded(scratch, edited);
  EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(15), MAKEINTRESOURCEW(1), 0), r.container);
  EXPECT_EQ(SystemChecksum(loaded.path()), PeU32(&edited[now.CheckSumOffset()]));
}

TEST(PeResourceSection, NamedResourcesAreFoundByTheLoader) {
  Bytes image = SampleImage();
  std::vector<ResourceItem> items = SampleItems();
  // AAA sorts before MYTYPE, so inserting it in front keeps the order that the writer demands.
  items.insert(items.begin(), {Named(u"AAA"), Named(u"ZED"), 0, 0, Text("first")});
  ASSERT_EQ(ReplaceResourceSection(image, items), 0u);
  testing::ScratchFolder scratch;
  LoadedImage loaded(scratch, image);
  EXPECT_EQ(loaded.Find(L"MYTYPE", L"ALPHA", 0), Text("alpha"));
  EXPECT_EQ(loaded.Find(L"MYTYPE", MAKEINTRESOURCEW(7), 0), Text("seven"));
  EXPECT_EQ(loaded.Find(L"AAA", L"ZED", 0), Text("first"));
  EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(10), L"BLOB", 0x409), Text("blob data"));
  EXPECT_EQ(loaded.Find(MAKEINTRESOURCEW(15), MAKEINTRESOURCEW(1), 0x407), Text("container de"));
}

TEST(PeResourceSection, AddsASectionToAnImageWithoutResources) {
  Bytes image = MakeImage({TextSection()});
  ASSERT_EQ(ReplaceResourceSection(image, SampleItems()), 0u);
  PeHeaders h;
  ASSERT_EQ(ParsePeHeaders(image.data(), image.size(), image.size(), h), 0u);
  ASSERT_EQ(h.sections.size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.sections[1].name), 5), ".rsrc");
  // The .text section ends at 0x1010, so the next page is 0x2000. The new section fits in one
  // page, which makes the image size 0x3000.
  EXPECT_EQ(h.Directory(kPeResourceDirectory).address, 0x2000u);
  EXPECT_EQ(h.sizeOfImage, 0x3000u);
  testing::ScratchFolder scratch;
  LoadedImage loaded(scratch, image);
  EXPECT_EQ(loaded.Find(L"MYTYPE", L"ALPHA", 0), Text("alpha"));
}

TEST(PeResourceSection, DropsACertificateTableAndRefusesWhatCannotMove) {
  Bytes image = SampleImage();
  const size_t end = image.size();
  // The appended bytes stand for a signature at the end of the file. Changing the resources would
  // invalidate it, so the edit has to remove both the bytes and the directory entry.
  image.resize(end + 0x100, 0xCC);
  // This is directory 4, the one whose address field is an offset in the file and not a memory
  // address.
  PePut32(&image[kDirectories + 32], static_cast<uint32_t>(end));
  PePut32(&image[kDirectories + 36], 0x100);
  ASSERT_EQ(ReplaceResourceSection(image, SampleItems()), 0u);
  EXPECT_EQ(image.size(), end);
  EXPECT_EQ(PeU32(&image[kDirectories + 32]), 0u);
  EXPECT_EQ(PeU32(&image[kDirectories + 36]), 0u);

  Bytes rsrc;
  ASSERT_EQ(BuildResourceSection(SampleItems(), kRsrcRva, rsrc), 0u);
  const SectionSpec resources{".rsrc", kRsrcRva, static_cast<uint32_t>(rsrc.size()), kRsrcRaw, 0x200, 0x40000040, rsrc};
  // Code refers to .data by its distance in memory, and nothing in the image lists those
  // references, so the section cannot be moved. The edit is refused even though the same resources
  // would fit in the old space.
  Bytes data = MakeImage({TextSection(), resources, {".data", 0x3000, 0x10, 0x600, 0x200, 0xC0000040, {}}}, kRsrcRva,
                         static_cast<uint32_t>(rsrc.size()));
  EXPECT_EQ(ReplaceResourceSection(data, SampleItems()), status::kNotSupported);
  // A .reloc section in the same place is accepted, because it is found through its directory
  // entry and not by addresses in the code.
  Bytes reloc = MakeImage({TextSection(), resources, {".reloc", 0x3000, 0x10, 0x600, 0x200, 0x42000040, {}}}, kRsrcRva,
                          static_cast<uint32_t>(rsrc.size()));
  Bytes overlapping = SampleImage();
  PePut32(&overlapping[kSectionTable + 40 + 20], 0x100);  // the resources' data over the headers
  EXPECT_NE(ReplaceResourceSection(overlapping, SampleItems()), 0u);
  const size_t before = reloc.size();
  ASSERT_EQ(ReplaceResourceSection(reloc, SampleItems()), 0u);
  // The same items were written again, so the section needs no more room and the file keeps its
  // size.
  EXPECT_EQ(reloc.size(), before);
}

TEST(PeChecksum, MatchesTheSystemsImageLibrary) {
  testing::ScratchFolder scratch;
  const std::wstring path = scratch / L"sum.bin";
  // The bytes are taken by value because the loop changes them: the stale checksum is written into
  // them, and the second pass adds a byte.
  for (Bytes bytes : {SetupExe(), SampleImage()}) {
    for (bool odd : {false, true}) {
      // The checksum adds 16-bit words. An odd length checks that the last byte, which has no
      // partner, is counted the way the system does it.
      if (odd) bytes.push_back(0xA5);
      PeHeaders h;
      ASSERT_EQ(ParsePeHeaders(bytes.data(), bytes.size(), bytes.size(), h), 0u);
      PePut32(&bytes[h.CheckSumOffset()], 0x12345678);  // a stale value does not count
      ASSERT_EQ(WritePeFile(path, bytes), 0u);
      EXPECT_EQ(PeChecksum(bytes.data(), bytes.size(), h.CheckSumOffset()), SystemChecksum(path)) << bytes.size();
    }
  }
}

// A library with an export directory naming the given functions.
Bytes MakeLibrary(const std::vector<std::string>& names, uint16_t machine = kPeMachineAmd64, bool dll = true) {
  Bytes e(0x200, 0);
  // The pointers to the names follow the 40-byte directory, and the strings follow the pointers.
  // With two names the strings begin at byte 48.
  const uint32_t base = 0x2000, namesAt = 40, strings = 40 + 4 * static_cast<uint32_t>(names.size());
  PePut32(&e[24], static_cast<uint32_t>(names.size()));
  PePut32(&e[32], base + namesAt);
  uint32_t s = strings;
  for (size_t i = 0; i < names.size(); ++i) {
    PePut32(&e[namesAt + i * 4], base + s);
    // The terminating zero is copied too. It is what tells VexHandlerW from VexHandlerWX.
    std::memcpy(&e[s], names[i].c_str(), names[i].size() + 1);
    s += static_cast<uint32_t>(names[i].size() + 1);
  }
  Bytes b = MakeImage({TextSection(), {".edata", base, s, 0x400, 0x200, 0x40000040, e}});
  // The export directory is number 0, so it stands at the very start of the table.
  PePut32(&b[kDirectories], base);
  PePut32(&b[kDirectories + 4], s);
  PePut16(&b[kFileHeader], machine);
  if (dll) PePut16(&b[kFileHeader + 18], 0x2022);
  return b;
}

TEST(ExtensionImage, NeedsA64BitLibraryExportingTheHandler) {
  testing::ScratchFolder scratch;
  Bytes hugeCount = MakeLibrary({"VexHandlerW"});
  // The section's data begins at 0x400 in the file, so this is the number of names, set far beyond
  // what the file can hold.
  PePut32(&hugeCount[0x400 + 24], 0x40000000);
  Bytes namesOutside = MakeLibrary({"VexHandlerW"});
  // The pointer to the first name now leads outside every section. This case and the one before
  // must end in the ordinary message about the missing export.
  PePut32(&namesOutside[0x400 + 40], 0x7000);
  // An empty text means that the library is accepted. The names that are one letter shorter and
  // one letter longer show that the export has to match exactly and not merely by its beginning.
  const std::vector<std::pair<Bytes, std::wstring>> cases = {
      {MakeLibrary({"Other", "VexHandlerW"}), L""},
      {MakeLibrary({"VexHandler"}), L"does not export VexHandlerW"},
      {MakeLibrary({"VexHandlerWX"}), L"does not export VexHandlerW"},
      {MakeLibrary({"VexHandlerW"}, 0x14C), L"is not a 64-bit (x64) library"},
      {MakeLibrary({"VexHandlerW"}, kPeMachineAmd64, false), L"is a program, not a DLL"},
      {hugeCount, L"does not export VexHandlerW"},
      {namesOutside, L"does not export VexHandlerW"},
      {Text("MZ not really"), L"is not a Windows program file"},
  };
  for (const auto& [bytes, problem] : cases) {
    ASSERT_EQ(WritePeFile(scratch / L"ext.dll", bytes), 0u);
    EXPECT_EQ(ExtensionImageProblem(scratch / L"ext.dll"), problem);
  }
}

}  // namespace
}  // namespace vel::builder
