// The byte stream form of the setup database: exact bytes, header checks,
// layouts, round trips and corrupt input.
#include "containers/database_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "containers/record_types.h"
#include "record_samples.h"

namespace vel {
namespace {

using test::LoadFromBytes;
using test::SaveToBytes;

// Registers the environment during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the object; the variable exists only so that the call runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::StoreEnvironment);

// Hand-made streams, so that the reader is checked against the format and
// not only against the writer.
class StreamBytes {
 public:
  // Numbers are copied straight from memory, which on Windows gives the little-endian order of the
  // format. Each method returns the object so that a stream can be written as one chain.
  StreamBytes& U32(uint32_t v) { return Raw(&v, 4); }
  StreamBytes& U64(uint64_t v) { return Raw(&v, 8); }
  StreamBytes& Raw(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return *this;
  }
  // A text is its byte length as a u32 followed by the UTF-8 bytes, with no terminator.
  StreamBytes& Str(std::string_view utf8) { return U32(static_cast<uint32_t>(utf8.size())).Raw(utf8.data(), utf8.size()); }
  // Everything but the magic at offset 0 and the version at offset 4 stays zero, including the
  // record count, which a load must not depend on.
  StreamBytes& Header(uint32_t version = kDatabaseFormatVersion, uint32_t magic = kDatabaseMagic) {
    std::vector<uint8_t> header(kDatabaseHeaderSize, 0);
    std::memcpy(header.data(), &magic, 4);
    std::memcpy(header.data() + 4, &version, 4);
    return Raw(header.data(), header.size());
  }
  // A record header takes 16 bytes: the tag, a zero u32 and the id. The end record is such a
  // header with nothing after it.
  StreamBytes& Rec(uint32_t tag, uint64_t id) { return U32(tag).U32(0).U64(id); }
  StreamBytes& End() { return Rec(kEndRecordTag, 0); }
  std::vector<uint8_t> bytes;
};

TEST(DatabaseStream, LangRecordIsStoredAsTheseBytesAndReadBack) {
  DatabasePtr db = CreateDatabase();
  RecordPtr lang = CreateRecord(*db, rec::lang::kTag, 0xA7E4EC89847214BDull);
  Set(*lang, rec::lang::LangId, 0x04E40407u);
  Set(*lang, rec::lang::LangFlags, 2u);
  Set(*lang, rec::lang::FullName, L"Deutsch (Deutschland)");
  Set(*lang, rec::lang::ShortName, L"Deutsch");
  ASSERT_EQ(InsertRecord(*db, lang), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);

  // The tag and the id lead in little-endian order, then the two numbers, then each text behind
  // its length: 0x15 is the 21 bytes of "Deutsch (Deutschland)", 7 those of "Deutsch".
  std::vector<uint8_t> expected = {0x6C, 0x61, 0x6E, 0x67, 0, 0, 0, 0, 0xBD, 0x14, 0x72, 0x84, 0x89, 0xEC, 0xE4, 0xA7,
                                   0x07, 0x04, 0xE4, 0x04, 0x02, 0, 0, 0, 0x15, 0, 0, 0};
  for (char c : std::string_view("Deutsch (Deutschland)")) expected.push_back(static_cast<uint8_t>(c));
  expected.insert(expected.end(), {0x07, 0, 0, 0});
  for (char c : std::string_view("Deutsch")) expected.push_back(static_cast<uint8_t>(c));
  expected.insert(expected.end(), {'E', 'o', 'F', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(bytes.size(), kDatabaseHeaderSize + expected.size());
  // The database header is left out of the comparison because saving puts the current time into
  // it.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kDatabaseHeaderSize, bytes.end()), expected);

  // The reader stands at the next record header after the lang record.
  StreamBytes in;
  // 60 bytes are the lang record alone: 16 for its header, 8 for the two numbers, 4 + 21 and 4 + 7
  // for the texts. The end record in expected is dropped so that another record can follow.
  in.Header().Raw(expected.data(), 60).Rec(rec::stof::kTag, 77).Str("a").Str("b").End();
  DatabasePtr loaded = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*loaded, in.bytes), 0u);
  // The end record is not counted.
  EXPECT_EQ(loaded->recordCount, 2u);
  Record* read = FindRecord(*loaded, 0xA7E4EC89847214BDull, rec::lang::kTag);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Get(*read, rec::lang::LangId), 0x04E40407u);
  EXPECT_EQ(Get(*read, rec::lang::LangFlags), 2u);
  EXPECT_EQ(Get(*read, rec::lang::FullName), L"Deutsch (Deutschland)");
  EXPECT_EQ(Get(*read, rec::lang::ShortName), L"Deutsch");
  Record* stof = FindRecord(*loaded, 77, rec::stof::kTag);
  ASSERT_NE(stof, nullptr);
  EXPECT_EQ(Get(*stof, rec::stof::ExtractedPath), L"b");
}

TEST(DatabaseStream, HeaderAndRecordHeadersDecideTheOutcome) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Win32 codes: 11 is ERROR_BAD_FORMAT, 13 ERROR_INVALID_DATA, 38 ERROR_HANDLE_EOF and 1630
    // ERROR_UNSUPPORTED_TYPE.
    DWORD error;
    // Records read completely before the failure stay in the database, so this can be above 0
    // together with an error.
    uint32_t records;
  };
  std::vector<Case> cases;
  cases.push_back({"bad magic", StreamBytes().Header(kDatabaseFormatVersion, MakeTag("velb")).End().bytes, 11, 0});
  cases.push_back({"format 0x000B0001", StreamBytes().Header(0x000B0001).End().bytes, 13, 0});
  // The header has to arrive whole before its fields count; a zero magic judged first would give
  // 11.
  cases.push_back({"short header", std::vector<uint8_t>(100, 0), 38, 0});
  cases.push_back({"no end record", StreamBytes().Header().bytes, 38, 0});
  // The exclamation mark as last character of the tag ends the load, whatever the other three are.
  // The bytes behind that header are not taken as a record.
  cases.push_back({"any tag ending in !", StreamBytes().Header().Rec(MakeTag("xyz!"), 5).U32(0xDEAD).bytes, 0, 0});
  cases.push_back(
      {"unregistered tag", StreamBytes().Header().Rec(rec::pres::kTag, 1).U32(0).Rec(MakeTag("zzzz"), 2).End().bytes,
       1630, 1});
  // The second record announces three ids, 24 bytes, but only 8 follow. It is dropped as a whole
  // and the first one remains.
  cases.push_back({"record cut short",
                   StreamBytes().Header().Rec(rec::pres::kTag, 1).U32(0).Rec(rec::pres::kTag, 2).U32(3).U64(9).bytes,
                   38, 1});
  // The count promises about 32 GB of ids. The load must report the end of the stream, not an
  // allocation failure.
  cases.push_back({"id list longer than the stream", StreamBytes().Header().Rec(rec::pres::kTag, 1).U32(0xFFFFFFFF).bytes,
                   38, 0});
  cases.push_back(
      {"string longer than the stream", StreamBytes().Header().Rec(rec::stof::kTag, 1).U32(0x7FFFFFFF).Raw("abc", 3).bytes,
       38, 0});
  for (const Case& c : cases) {
    DatabasePtr db = CreateDatabase();
    EXPECT_EQ(LoadFromBytes(*db, c.bytes), c.error) << c.what;
    EXPECT_EQ(db->recordCount, c.records) << c.what;
  }
}

TEST(DatabaseStream, FileRecordReadsTheInsiFieldsFirst) {
  StreamBytes in;
  in.Header().Rec(rec::file::kTag, 0x1234);
  // insi: components, install action, remove action, install state, item flags
  in.U32(2).U64(11).U64(12).U32(4).U32(static_cast<uint32_t>(-3)).U32(1).U32(0x80);
  // file: folder, tracked path, size, attributes, flags, registration kind and order
  in.U64(21).U64(22).U64(0x100000000ull).U32(0x20).U32(0x41).U32(3).U32(static_cast<uint32_t>(-7));
  // A localized text is the default text, a count, and then a language and a text for each entry.
  in.Str("\xC3\xA4pp.exe").U32(1).U32(0x0407).Str("de.exe");  // target name, one German text
  for (const char* s : {"authored", "C:\\t\\app.exe", "font", "apppath", "cmd", "backup", "src"}) in.Str(s);
  in.U64(0x01D0000000000001ull).U64(0x01D0000000000002ull).U64(0x0001000200030004ull).U64(0x0005000600070008ull);
  in.U32(3).Raw("\x01\x02\x03", 3).End();

  DatabasePtr db = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*db, in.bytes), 0u);
  // The lookup names the base type's tag, insi, and still finds the file record, since a file
  // record is an insi record too.
  Record* file = FindRecord(*db, 0x1234, rec::insi::kTag);
  ASSERT_NE(file, nullptr);
  // 5 insi fields, 7 numbers, the target name, 7 texts, 4 times and versions and the digest make
  // 25.
  ASSERT_EQ(file->fields.size(), 25u);
  EXPECT_EQ(Get(*file, rec::file::ComponentRefs), (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(Get(*file, rec::file::InstallAction), 4);
  // Signed numbers are stored as their two's complement bits, so the u32 written from -3 comes
  // back as -3.
  EXPECT_EQ(Get(*file, rec::file::RemoveAction), -3);
  EXPECT_EQ(Get(*file, rec::file::InstallState), 1);
  EXPECT_EQ(Get(*file, rec::file::ItemFlags), 0x80u);
  EXPECT_EQ(Get(*file, rec::file::FolderRef), 21u);
  EXPECT_EQ(Get(*file, rec::file::TrackedRef), 22u);
  EXPECT_EQ(Get(*file, rec::file::ByteSize), 0x100000000ull);
  EXPECT_EQ(Get(*file, rec::file::FileAttributes), 0x20u);
  EXPECT_EQ(Get(*file, rec::file::FileFlags), 0x41u);
  EXPECT_EQ(Get(*file, rec::file::RegistrationKind), 3);
  EXPECT_EQ(Get(*file, rec::file::RegistrationOrder), -7);
  const LocalizedText& name = Get(*file, rec::file::TargetName);
  EXPECT_EQ(name.defaultText, L"\u00E4pp.exe");
  ASSERT_EQ(name.entries.size(), 1u);
  EXPECT_EQ(name.entries[0].language, 0x0407u);
  EXPECT_EQ(name.entries[0].text, L"de.exe");
  EXPECT_EQ(Get(*file, rec::file::AuthoredName), L"authored");
  EXPECT_EQ(Get(*file, rec::file::TargetPath), L"C:\\t\\app.exe");
  EXPECT_EQ(Get(*file, rec::file::SourceName), L"src");
  EXPECT_EQ(Get(*file, rec::file::CreationTime), 0x01D0000000000001ull);
  EXPECT_EQ(Get(*file, rec::file::LastWriteTime), 0x01D0000000000002ull);
  EXPECT_EQ(Get(*file, rec::file::FileProductVersion), 0x0001000200030004ull);
  EXPECT_EQ(Get(*file, rec::file::FileVersion), 0x0005000600070008ull);
  EXPECT_EQ(Get(*file, rec::file::Digest), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(DatabaseStream, TextsEndAtTheirFirstNul) {
  // Read: a NUL byte, or an overlong NUL (C0 80), ends the text; a lead byte
  // without its continuation bytes at the end is dropped.
  StreamBytes in;
  // The explicit length 5 keeps the part after the NUL in the stream. The other literal is split
  // in two because the escape \x80 would otherwise take "cd" as further hex digits.
  in.Header().Rec(rec::stof::kTag, 1).Str(std::string_view("ab\0cd", 5)).Str("ab\xC0\x80" "cd");
  in.Rec(rec::stof::kTag, 2).Str("x\xE2\x82").Str("\xE2\x82\xAC").End();
  DatabasePtr db = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*db, in.bytes), 0u);
  EXPECT_EQ(Get(*FindRecord(*db, 1), rec::stof::FileName), L"ab");
  EXPECT_EQ(Get(*FindRecord(*db, 1), rec::stof::ExtractedPath), L"ab");
  EXPECT_EQ(Get(*FindRecord(*db, 2), rec::stof::FileName), L"x");
  EXPECT_EQ(Get(*FindRecord(*db, 2), rec::stof::ExtractedPath), L"\u20AC");

  // Write: a NUL unit in memory ends the text as well.
  DatabasePtr out = CreateDatabase();
  RecordPtr stof = CreateRecord(*out, rec::stof::kTag, 3);
  Set(*stof, rec::stof::FileName, std::wstring(L"ab\0cd", 5));
  ASSERT_EQ(InsertRecord(*out, stof), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*out, bytes), 0u);
  // Cuts off the database header, the 16-byte record header and the 16-byte end record, so only
  // the fields remain: length 2 with "ab", then the unset second text as length 0 and the two zero
  // bytes' worth of its count.
  std::vector<uint8_t> fields(bytes.begin() + kDatabaseHeaderSize + 16, bytes.end() - 16);
  EXPECT_EQ(fields, (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
}

// Texts are stored as the UTF-8 of their UTF-16 units, one unit at a time:
// a character above U+FFFF is two three-byte sequences, on every system.
TEST(DatabaseStream, TextsAboveTheBasicPlaneAreStoredAsTheirUnits) {
  const std::wstring text = L"\U0001F600 \u05E9\u05DC\u05D5\u05DD Gr\u00F6\u00DFe";
  DatabasePtr out = CreateDatabase();
  RecordPtr stof = CreateRecord(*out, rec::stof::kTag, 3);
  Set(*stof, rec::stof::FileName, text);
  ASSERT_EQ(InsertRecord(*out, stof), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*out, bytes), 0u);
  // wchar_t has 16 bits on Windows, so U+1F600 is held as D83D DE00. Encoded one by one these
  // become ED A0 BD and ED B8 80, where ordinary UTF-8 would have F0 9F 98 80.
  const std::string_view stored = "\xED\xA0\xBD\xED\xB8\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D Gr\xC3\xB6\xC3\x9F" "e";
  StreamBytes expected;
  expected.Str(stored);
  // Looks only at the first field, which begins right after the database header and the 16-byte
  // record header.
  std::vector<uint8_t> field(bytes.begin() + kDatabaseHeaderSize + 16,
                             bytes.begin() + kDatabaseHeaderSize + 16 + expected.bytes.size());
  EXPECT_EQ(field, expected.bytes);

  DatabasePtr in = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*in, bytes), 0u);
  // Reading decodes unit by unit as well, so the two halves return as the same surrogate pair.
  EXPECT_EQ(Get(*FindRecord(*in, 3), rec::stof::FileName), text);
}

TEST(DatabaseStream, SaveRefreshesOnlyTheNamedHeaderFields) {
  DatabasePtr db = CreateDatabase();
  test::Rng rng(99);
  // Random bytes in the header make any byte that a save changes without need stand out.
  for (auto& b : db->header) b = static_cast<uint8_t>(rng.Next());
  std::array<uint8_t, kDatabaseHeaderSize> before = db->header;
  for (uint64_t id : {1, 2, 3}) {
    RecordPtr r = CreateRecord(*db, rec::objt::kTag, id);
    ASSERT_EQ(InsertRecord(*db, r), 0u);
  }
  FILETIME t0, t1;
  // Clock readings on both sides of the save bracket the time stored at offset 40, whose exact
  // value cannot be known.
  GetSystemTimeAsFileTime(&t0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);
  GetSystemTimeAsFileTime(&t1);

  auto u32 = [&](size_t offset) { uint32_t v; std::memcpy(&v, bytes.data() + offset, 4); return v; };
  auto u64 = [&](size_t offset) { uint64_t v; std::memcpy(&v, bytes.data() + offset, 8); return v; };
  EXPECT_EQ(u32(0), MakeTag("velB"));
  EXPECT_EQ(u32(4), 0x000B0000u);
  EXPECT_EQ(u32(8), 0x1F6D2535u);
  EXPECT_EQ(u32(12), 0x000B000Eu);
  EXPECT_EQ(u32(64), 3u);
  auto ft = [](FILETIME f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  EXPECT_GE(u64(40), ft(t0));
  EXPECT_LE(u64(40), ft(t1));
  for (size_t i = 0; i < kDatabaseHeaderSize; ++i) {
    // Bytes 0 to 15, 40 to 47 and 64 to 67 are rewritten by a save; the rest must come out as it
    // was in memory.
    bool refreshed = i < 16 || (i >= 40 && i < 48) || (i >= 64 && i < 68);
    if (!refreshed) EXPECT_EQ(bytes[i], before[i]) << "header byte " << i;
  }
  // Three records of 16 bytes each and the end record.
  EXPECT_EQ(bytes.size(), kDatabaseHeaderSize + 4 * 16);
}

DWORD FailingFlush(ByteStream&) { return ERROR_DISK_FULL; }

TEST(DatabaseStream, SaveFailsWithoutTableAndWithTheOutputsError) {
  SetupDatabase noTable;
  std::vector<uint8_t> bytes;
  // A SetupDatabase not made by CreateDatabase has no record table; saving it gives 1609,
  // ERROR_INVALID_HANDLE_STATE.
  EXPECT_EQ(SaveToBytes(noTable, bytes), 1609u);

  static const StreamOps kOps = {nullptr, nullptr, FailingFlush, nullptr, nullptr, nullptr};
  StreamPtr out;
  // The 64-byte buffer is smaller than the database header alone, so the save has to flush and
  // meets the failure.
  ASSERT_EQ(CreateStream(&kOps, 64, kStreamWritable, nullptr, out), 0u);
  DatabasePtr db = test::SampleDatabase(3, 1);
  EXPECT_EQ(SaveDatabase(*db, *out), static_cast<DWORD>(ERROR_DISK_FULL));
  out->limit = out->bufferStart;  // nothing left to flush at close
  CloseStream(out);
}

TEST(DatabaseStream, ServiceRecordCarriesItsFailureActions) {
  DatabasePtr db = CreateDatabase();
  RecordPtr none = CreateRecord(*db, rec::svc::kTag, 1);
  RecordPtr two = CreateRecord(*db, rec::svc::kTag, 2);
  Set(*two, rec::svc::FailureActions, 2u);
  // One u64 per action, so the number of elements has to agree with the FailureActions count set
  // above.
  two->trailingBlock = std::vector<uint64_t>{0x0000EA6000000001ull, 0x0001D4C000000002ull};
  // Taken before the record is handed to the database, since the checks below compare against it
  // and later alter it.
  Record* twoRaw = two.get();
  ASSERT_EQ(InsertRecord(*db, none), 0u);
  ASSERT_EQ(InsertRecord(*db, two), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);
  // insi 5 fields (4 + 3 x 4 + 4), svca (4 + 4 + 4 + 4), svc (8 + 5 x 4 + 3 x 4 + 3 x 8 + 4 + 4 + 4).
  size_t fieldBytes = 20 + 16 + 76;
  // Each record has 16 + 112 bytes. Of the two 16s at the end, one is the two actions of the
  // second record at 8 bytes each, the other the end record.
  EXPECT_EQ(bytes.size(), kDatabaseHeaderSize + 2 * (16 + fieldBytes) + 16 + 16);

  DatabasePtr loaded = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*loaded, bytes), 0u);
  // A count of 0 leaves the block unset, which is not the same as an empty one.
  EXPECT_FALSE(FindRecord(*loaded, 1)->trailingBlock.has_value());
  EXPECT_EQ(FindRecord(*loaded, 2)->trailingBlock, twoRaw->trailingBlock);

  // A record that already holds its actions is not read again; one without them is.
  DatabasePtr single = CreateDatabase();
  RecordPtr copy = CreateRecord(*single, rec::svc::kTag, 2);
  Set(*copy, rec::svc::FailureActions, 2u);
  copy->trailingBlock = twoRaw->trailingBlock;
  ASSERT_EQ(InsertRecord(*single, copy), 0u);
  ASSERT_EQ(SaveToBytes(*single, bytes), 0u);
  for (bool holds : {false, true}) {
    StreamPtr in;
    // Calls below go to the type's read function directly, which expects the stream to stand at
    // the first field, so both headers are skipped.
    ASSERT_EQ(OpenMemoryReadStream(bytes.data() + kDatabaseHeaderSize + 16, bytes.size() - kDatabaseHeaderSize - 16, in),
              0u);
    RecordPtr target = CreateRecord(*single, rec::svc::kTag, 3);
    if (holds) target->trailingBlock = std::vector<uint64_t>{7};
    EXPECT_EQ(target->type->read(*target->type, *target, *in), holds ? 1609u : 0u);
    // The refused read leaves the existing block {7} untouched.
    EXPECT_EQ(*target->trailingBlock, holds ? std::vector<uint64_t>{7} : *twoRaw->trailingBlock);
  }

  // Writing a count without its actions fails.
  twoRaw->trailingBlock.reset();
  // The count still says 2 while the block is gone, so the save must refuse rather than write a
  // record that cannot be read back.
  EXPECT_EQ(SaveToBytes(*db, bytes), 1609u);
}

TEST(DatabaseStream, FieldCodesOutsideTheTableFailWithBadFormat) {
  static const FieldSpec kZero[] = {{"Number", 3}, {"Nothing", 0}};
  static const FieldSpec kSeventeen[] = {{"Beyond", 17}};
  TypeDescriptor zero{MakeTag("tst0"), nullptr, kZero, 2, 0, ReadRecordFields, WriteRecordFields, nullptr};
  TypeDescriptor seventeen{MakeTag("tst1"), &zero, kSeventeen, 1, 2, ReadRecordFields, WriteRecordFields, nullptr};
  TypeDescriptor* const table[] = {&zero, &seventeen, nullptr};
  // Replaces the type table for the whole process; the table ends with a null pointer.
  RegisterTypes(table);
  for (uint32_t tag : {zero.tag, seventeen.tag}) {
    StreamBytes in;
    // Supplies more numbers than the valid field needs, so the expected 11 comes from the field
    // code and not from the stream running out, which would be 38.
    in.Header().Rec(tag, 1).U32(5).U32(0).U32(0).End();
    DatabasePtr db = CreateDatabase();
    EXPECT_EQ(LoadFromBytes(*db, in.bytes), 11u);
    RecordPtr record = CreateRecord(*db, tag, 1);
    // Inserting does not look at the field codes; only reading and writing do.
    ASSERT_EQ(InsertRecord(*db, record), 0u);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(SaveToBytes(*db, bytes), 11u);
  }
  // Puts the real types back, which the tests that run later rely on.
  RegisterTypes(RecordTypeTable());
}

TEST(DatabaseStream, EveryRecordTypeRoundTripsWithEqualFields) {
  DatabasePtr db = test::SampleDatabase(20240611, 3);
  ASSERT_EQ(db->recordCount, 3 * kRecordTypeCount);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);
  // Tiny buffers make every field cross refills.
  for (size_t bufferSize : {4096u, 7u, 1u}) {
    DatabasePtr loaded = CreateDatabase();
    ASSERT_EQ(LoadFromBytes(*loaded, bytes, bufferSize), 0u) << bufferSize;
    test::ExpectSameDatabase(*db, *loaded);
  }
}

TEST(DatabaseStream, LongStringsAndArraysCrossTheReadPieces) {
  DatabasePtr db = CreateDatabase();
  RecordPtr file = CreateRecord(*db, rec::file::kTag, 5);
  std::wstring path(150000, L'\u20AC');  // 450000 bytes of UTF-8
  Set(*file, rec::file::TargetPath, path);
  std::vector<uint64_t> components(70000);
  // Multiplying by an odd constant modulo 2^64 maps different i to different values, so a lost,
  // repeated or swapped element shows up in the comparison.
  for (size_t i = 0; i < components.size(); ++i) components[i] = i * 0x9E3779B97F4A7C15ull;
  Set(*file, rec::file::ComponentRefs, components);
  Set(*file, rec::file::Digest, std::vector<uint8_t>(200000, 0x5A));
  ASSERT_EQ(InsertRecord(*db, file), 0u);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);
  DatabasePtr loaded = CreateDatabase();
  ASSERT_EQ(LoadFromBytes(*loaded, bytes), 0u);
  test::ExpectSameDatabase(*db, *loaded);
}

TEST(DatabaseStream, StoredRecordCountOnlyHintsTheTableSize) {
  DatabasePtr db = test::SampleDatabase(5, 1);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveToBytes(*db, bytes), 0u);
  for (uint32_t stored : {0u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    // Changes only the count in the header; the records behind it stay the same, so the load must
    // still find one of each type by reading up to the end record.
    std::memcpy(bytes.data() + kHeaderRecordCount, &stored, 4);
    DatabasePtr loaded = CreateDatabase();
    ASSERT_EQ(LoadFromBytes(*loaded, bytes), 0u) << stored;
    EXPECT_EQ(loaded->recordCount, kRecordTypeCount);
    EXPECT_LE(loaded->BucketCount(), 1048573u) << stored;
    // A stored 0 gives 127 buckets and 1000 gives 1021, while both huge values stop at 1048573.
    // Without that ceiling a damaged count could demand a gigantic table.
    EXPECT_EQ(loaded->BucketCount(), stored == 0 ? 127u : stored == 1000 ? 1021u : 1048573u);
  }
}

// Thousands of seeded single-byte changes, truncations and length fields
// made huge: every load ends in one of the store's error codes, and whatever
// loads saves and reloads to the same records.
TEST(DatabaseStream, CorruptStreamsEndInTheStoresErrorCodes) {
  DatabasePtr db = test::SampleDatabase(77, 2);
  std::vector<uint8_t> base;
  ASSERT_EQ(SaveToBytes(*db, base), 0u);
  // Leaves out codes such as out of memory, so a damaged length that leads to an oversized
  // allocation fails the test.
  const std::set<DWORD> allowed = {0, ERROR_BAD_FORMAT, ERROR_INVALID_DATA, ERROR_HANDLE_EOF, ERROR_UNSUPPORTED_TYPE};
  std::map<DWORD, int> outcomes;
  // The fixed seed makes each run produce the same cases, so a reported case number can be
  // reproduced.
  test::Rng rng(0x5EED0001);
  const int kCases = 6000;
  for (int c = 0; c < kCases; ++c) {
    std::vector<uint8_t> bytes = base;
    switch (c % 3) {
      case 0: {
        size_t at = rng.Below(static_cast<uint32_t>(bytes.size()));
        // The mask is 1 to 255 and never 0, so the chosen byte really changes.
        bytes[at] ^= static_cast<uint8_t>(1 + rng.Below(255));
        break;
      }
      case 1:
        // The new length is below the old one, so at least the last byte of the end record is
        // lost.
        bytes.resize(rng.Below(static_cast<uint32_t>(bytes.size())));
        break;
      case 2: {
        // A small u32 after the header is likely a count: make it huge.
        static const uint32_t kHuge[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000000u, 0x00100000u};
        // Random offsets often miss, hence up to 200 tries. If none hits a value from 1 to 64, the
        // stream stays unchanged and simply loads.
        for (int tries = 0; tries < 200; ++tries) {
          // The highest possible offset is size - 5, so the four bytes read and written stay
          // inside the vector.
          size_t at = kDatabaseHeaderSize + rng.Below(static_cast<uint32_t>(bytes.size() - kDatabaseHeaderSize - 4));
          uint32_t v;
          std::memcpy(&v, bytes.data() + at, 4);
          if (v == 0 || v > 64) continue;
          // About one case in four exceeds the count only modestly, v = 3 becoming 4 to 4099,
          // which can run into the following records before it reaches the end of the stream.
          uint32_t huge = rng.Below(4) == 0 ? v + 1 + rng.Below(4096) : kHuge[rng.Below(std::size(kHuge))];
          std::memcpy(bytes.data() + at, &huge, 4);
          break;
        }
        break;
      }
    }
    DatabasePtr loaded = CreateDatabase();
    DWORD error = LoadFromBytes(*loaded, bytes);
    ++outcomes[error];
    ASSERT_TRUE(allowed.count(error)) << "case " << c << " error " << error;
    if (error == 0) {
      std::vector<uint8_t> saved;
      ASSERT_EQ(SaveToBytes(*loaded, saved), 0u) << "case " << c;
      DatabasePtr again = CreateDatabase();
      ASSERT_EQ(LoadFromBytes(*again, saved), 0u) << "case " << c;
      test::ExpectSameDatabase(*loaded, *again);
      // Stops at the first case whose records differ, so its number is printed and thousands of
      // repeats are not.
      ASSERT_FALSE(HasFailure()) << "case " << c;
    }
  }
  // Printed for information only; the spread over the codes is not asserted.
  for (auto [error, count] : outcomes) std::printf("error %lu: %d cases\n", error, count);
}

}  // namespace
}  // namespace vel
