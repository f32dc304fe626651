// The file sources of a115 over archives made with the package builder's
// writer: the setup's own archive walked in its entry order (support entries
// skipped silently, entries without a record traced and skipped, files that
// need nothing skipped over), the first disk of a spanned set, the web
// package's main archive and component archives only when their file
// exists and the component is being installed, and a missing archive.
#include "items/file_sources.h"

#include <cstring>

#include "containers/archive_layout.h"
#include "containers/archive_writer.h"
#include "engine/component_records.h"
#include "engine/product_records.h"
#include "items/file_paths.h"
#include "items/item_actions.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

// Built during static initialisation, so the file and folder handler tables are bound before the
// first test starts. The tests then share one path: records are built, an archive is written whose
// entry ids match the file records, the database is indexed, and a115 runs through its bound
// handler. The results are read back from the disk, the item states, the traces, and the opens and
// failures that the fixture's hooks recorded.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

// The id links an entry to the file record with the same id; the data is written to the archive
// byte for byte.
struct Entry {
  uint64_t id;
  std::string data;
};

// Returns the first error, or 0 once the archive is finished. It leaves the database alone, so it
// can write entries that disagree with the recorded sizes. setValue must equal the id the archive
// is later opened with: 0 for the setup's own archive and for a disk, the record's id for a web
// package or component archive.
DWORD WriteArchiveFile(const std::wstring& path, const std::vector<Entry>& entries, uint64_t setValue = 0) {
  ArchiveWriterOptions options;
  options.path = path.c_str();
  options.setValue = setValue;
  ArchiveWriterPtr writer;
  if (DWORD error = CreateArchiveWriter(options, writer)) return error;
  for (const Entry& entry : entries) {
    EntryHeader header;
    // Clears the fields that are not set below, so no stack contents end up in the archive.
    std::memset(&header, 0, sizeof(header));
    header.id = entry.id;
    header.dataSize = entry.data.size();
    header.lastWriteTime = NowFileTime();
    header.attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (DWORD error = AddArchiveData(*writer, header, entry.data.data(), entry.data.size())) return error;
  }
  return FinishArchiveWriter(*writer);
}

class FileSourcesTest : public FileItemsTest {
 protected:
  // The base set-up runs first because it prepares what Folder and scratch() rely on. The
  // fixture's hook reads archivePath at the time of the call, so a test may still change it before
  // it runs the action.
  void SetUp() override {
    FileItemsTest::SetUp();
    folder_ = Folder(scratch() / L"App");
    archivePath = scratch() / L"Setup.vez";
  }
  // The builder records each file's size; an archive entry must match it.
  DWORD WriteArchive(const std::wstring& path, const std::vector<Entry>& entries, uint64_t setValue = 0) {
    // Entries without a file record, such as the database entry, have no size to store and are
    // written all the same.
    for (const Entry& entry : entries)
      if (Record* file = FindRecord(db(), entry.id, rec::file::kTag)) Set(*file, rec::file::ByteSize, entry.data.size());
    return WriteArchiveFile(path, entries, setValue);
  }
  // The code becomes both the authored install action and the requested one, as no planning step
  // runs here. The id has to be the id of the archive entry that carries the file's data.
  Record* Wanted(const std::wstring& name, uint64_t id, int32_t code = 5) {
    Record* file = File(*folder_, name, code, -3, 0, id);
    Request(*file, code);
    return file;
  }
  std::wstring Target(const std::wstring& name) const { return scratch() / (L"App\\" + name); }
  Record* folder_ = nullptr;
};

TEST_F(FileSourcesTest, TheOwnArchiveIsWalkedInEntryOrderAndClosedAgain) {
  Product(kProductFilesInOwnArchive);
  Record* alpha = Wanted(L"alpha.txt", 0x100);
  Record* beta = Wanted(L"beta.txt", 0x101, 2);  // code 2 with no target: nothing to do
  Record* gamma = Wanted(L"gamma.txt", 0x102);
  // Six entries for three outcomes: alpha and gamma are written, beta is known but needs nothing,
  // and the other three belong to no file. gamma comes last, so it arrives intact only if
  // everything before it was passed over by its exact length.
  ASSERT_EQ(WriteArchive(archivePath, {{kEntrySetupDatabase, "database"},
                                        {0x100, "alpha"},
                                        {0xFFFFFFFFFFFF0042ull, "support"},
                                        {0x1234, "nobody's"},
                                        {0x101, "beta"},
                                        {0x102, "gamma"}}),
            0u);
  Index();
  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionDone);
  EXPECT_EQ(ReadAll(Target(L"alpha.txt")), "alpha");
  EXPECT_EQ(ReadAll(Target(L"gamma.txt")), "gamma");
  EXPECT_FALSE(Exists(Target(L"beta.txt")));
  EXPECT_FALSE(Exists(Target(L"alpha.txt._tm")));
  EXPECT_EQ(InstallStateOf(*alpha), kItemInstalledNew);
  EXPECT_EQ(InstallStateOf(*gamma), kItemInstalledNew);
  EXPECT_EQ(InstallStateOf(*beta), kItemNotInstalled);
  // Of the three entries without a file record, 0x1234 alone is traced, as 16 hex digits. The
  // database entry and the one with the high id are passed over in silence.
  EXPECT_EQ(Trace(0x70036), std::vector<std::string>{"0000000000001234"});
  EXPECT_EQ(Trace(0x74005).size(), 2u);
  EXPECT_EQ(progress, 10u);  // the bytes of alpha and gamma
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].path, archivePath);
  EXPECT_EQ(opens[0].archiveId, 0u);
  // Checked here because the fixture's TearDown closes the reader as well and would hide one left
  // open.
  EXPECT_FALSE(ArchiveIsOpen(&reader));
  EXPECT_EQ(ChangedItems(*action).Count(), 2u);
}

TEST_F(FileSourcesTest, AnEntryThatCannotBeWrittenIsSkippedWholeAndTheWalkGoesOn) {
  Product(kProductFilesInOwnArchive);
  // The folder of the first file cannot exist: a file has its name.
  const std::wstring blocked = scratch().Write(L"Blocked", "a file");
  Record* blockedFolder = Folder(blocked);
  Record* lost = File(*blockedFolder, L"lost.txt", 5, -3, 0, 0x110);
  Request(*lost, 5);
  Record* next = Wanted(L"next.txt", 0x111);
  // With 100000 bytes in the first entry, the walk has to pass over all the data it could not
  // write before it can find the header of next.txt.
  ASSERT_EQ(WriteArchive(archivePath, {{0x110, std::string(100000, 'x')}, {0x111, "next"}}), 0u);
  // Lets the run go on after a file failure; that is why the action below still ends as done.
  failuresStop = false;
  Index();
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_EQ(InstallStateOf(*lost), kItemFailed);
  EXPECT_EQ(ReadAll(TargetOf(*next)), "next");
  EXPECT_EQ(Trace(0x7C005).size(), 1u);
  EXPECT_TRUE(Trace(0x7C024).empty());
  ASSERT_FALSE(failures.empty());
  // Class 1 alone, without the always-fatal class that a forged archive brings, so failuresStop
  // decides whether the run continues.
  EXPECT_EQ(failures[0].classes, 1u);
}

// Entries of a forged archive whose digests were recomputed after the change:
// no file is written short, and no run ends as complete without its files.
TEST_F(FileSourcesTest, EntriesThatLieAboutTheirFilesFailTheRun) {
  // The trace is the one that must grow by exactly one entry when the case runs.
  struct Case {
    const char* name;
    std::vector<Entry> entries;  // the files are 0x400 "first" and 0x401 "second"
    uint32_t trace;
  };
  // The recorded sizes are 5 for "first" and 6 for "second". "secon" has 5 bytes and "seconds" 7,
  // so both miss the 6 and give 0x7C0F1, as does an id that comes a second time. 0x7C0F2 stands
  // for a requested file that is still owed when the entries run out, as when 0x401 was renamed to
  // 0x4FF.
  const Case cases[] = {
      {"size one byte short", {{0x400, "first"}, {0x401, "secon"}}, 0x7C0F1},
      {"size one byte long", {{0x400, "first"}, {0x401, "seconds"}}, 0x7C0F1},
      {"id changed: a file never comes", {{0x400, "first"}, {0x4FF, "second"}}, 0x7C0F2},
      {"the archive ends first", {{0x400, "first"}}, 0x7C0F2},
      {"an id repeated", {{0x400, "first"}, {0x400, "first"}, {0x401, "second"}}, 0x7C0F1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Traces pile up over the cases, and several cases share a code, so the count is compared with
    // its value before the run.
    const size_t traced = Trace(c.trace).size();
    failures.clear();
    failuresStop = false;  // a forged archive fails the run even when failures are to be passed over
    Record* product = Product(kProductFilesInOwnArchive);
    Record* first = Wanted(L"first.txt", 0x400);
    Record* second = Wanted(L"second.txt", 0x401);
    ASSERT_EQ(WriteArchive(archivePath, {{0x400, "first"}, {0x401, "second"}}), 0u);  // the sizes recorded
    ASSERT_EQ(WriteArchiveFile(archivePath, c.entries), 0u);                         // the forged archive
    Index();
    EXPECT_EQ(Execute(rec::a115::kTag), kActionFault);
    EXPECT_EQ(Trace(c.trace).size(), traced + 1);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].classes, kFailureClassFiles | kFailureClassAlwaysFatal);
    // The second file may be absent or complete; the check fails just when it exists with other
    // contents.
    EXPECT_FALSE(Exists(TargetOf(*second)) && ReadAll(TargetOf(*second)) != "second");
    // The next case adds records with the same ids and another product, so these have to go first.
    // first.txt is deleted too, because no rollback runs here and it would still be on the disk.
    for (Record* record : {product, first, second}) ASSERT_EQ(RemoveRecord(db(), record), 0u);
    DeleteFileW(TargetOf(*first).c_str());
  }
}

TEST_F(FileSourcesTest, AFileKeptOnTheMachineNeedsNoEntry) {
  Product(kProductFilesInOwnArchive);
  Record* kept = Wanted(L"kept.txt", 0x410, 1);  // code 1: an existing file stays
  // Made by hand, since the user's file has to be in place before the action runs.
  CreateDirectoryW((scratch() / L"App").c_str(), nullptr);
  ASSERT_TRUE(WriteText(TargetOf(*kept), "the user's"));
  // No entry for 0x410. Unlike a file that is owed and never comes, one that stays as it is on the
  // machine does not make the archive count as incomplete.
  ASSERT_EQ(WriteArchive(archivePath, {{kEntrySetupDatabase, "database"}}), 0u);
  Index();
  EXPECT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_EQ(ReadAll(TargetOf(*kept)), "the user's");
  EXPECT_TRUE(failures.empty());
}

TEST_F(FileSourcesTest, AMissingOwnArchiveIsReportedAndNoOtherSourceIsVisited) {
  // Two sources are flagged and an external file is requested as well, but nothing is written at
  // archivePath. The first source fails, and the rest must stay untouched.
  Product(kProductFilesInOwnArchive | kProductFilesSpanned);
  sourceFolder = scratch() / L"source";
  Record* external = File(*folder_, L"ext.txt", 5, -3, kFileExternal);
  Request(*external, 5);
  failuresStop = false;
  Index();
  // A fault even though failuresStop is false: a missing archive cannot be passed over like a
  // single file.
  EXPECT_EQ(Execute(rec::a115::kTag), kActionFault);
  EXPECT_EQ(Trace(0x7C021).size(), 1u);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].classes, 1u);
  // The hook records an open before it tries it, so the one entry is the failed attempt on the own
  // archive, and the disk was not tried.
  EXPECT_EQ(opens.size(), 1u);
  EXPECT_TRUE(Trace(0x7C037).empty());
}

TEST_F(FileSourcesTest, TheFirstDiskIsInTheSourceFolderOrBesideTheArchive) {
  for (bool withSourceFolder : {true, false}) {
    SCOPED_TRACE(withSourceFolder ? "source folder" : "beside the archive");
    const std::wstring folder = scratch() / (withSourceFolder ? L"media" : L"setupdir");
    CreateDirectoryW(folder.c_str(), nullptr);
    sourceFolder = withSourceFolder ? folder : L"";
    // In the first pass the archive path lies outside the media folder, so the disk can be found
    // through the source folder alone. In the second the source folder is empty and the folder of
    // the archive path has to serve. Setup.vez itself is not written in either pass.
    archivePath = withSourceFolder ? scratch() / L"Setup.vez" : folder + L"\\Setup.vez";
    opens.clear();
    Record* product = Product(kProductFilesSpanned);
    // Ids and names differ between the passes, so the file left by the first cannot satisfy the
    // second.
    const uint64_t id = withSourceFolder ? 0x200 : 0x201;
    Record* file = Wanted(withSourceFolder ? L"disk1.txt" : L"disk2.txt", id);
    ASSERT_EQ(WriteArchive(folder + L"\\Disk0001.vez", {{id, "from disk"}}), 0u);
    Index();
    ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, folder + L"\\Disk0001.vez");
    EXPECT_EQ(ReadAll(TargetOf(*file)), "from disk");
    ASSERT_EQ(RemoveRecord(db(), product), 0u);
    ASSERT_EQ(RemoveRecord(db(), file), 0u);
  }
}

TEST_F(FileSourcesTest, WebAndComponentArchivesAreReadOnlyWhenPresentAndWanted) {
  Record* product = Product(kProductWebPackage);
  Record* wanted = Add(rec::cmp9::kTag);
  Record* notWanted = Add(rec::cmp9::kTag);
  Record* absent = Add(rec::cmp9::kTag);
  for (Record* component : {wanted, notWanted, absent}) {
    // A component's archive is looked for when the component is flagged as having its own package
    // and is listed in the product.
    Set(*component, rec::cmp9::ComponentFlags, uint32_t{kComponentOwnPackage});
    Mutable(*product, rec::inst::Components).push_back(component->id);
  }
  Record* main = Wanted(L"main.txt", 0x300);
  Record* part = Wanted(L"part.txt", 0x301);
  Record* other = Wanted(L"other.txt", 0x302);
  const std::wstring mainPath = scratch() / L"Main.vez";
  Set(*product, rec::inst::MainArchivePath, mainPath);
  // A web archive carries the id of its product as set value, and a component archive the id of
  // its component.
  ASSERT_EQ(WriteArchive(mainPath, {{0x300, "main"}}, product->id), 0u);
  Set(*wanted, rec::cmp9::PackagePath, scratch() / L"Part.vez");
  ASSERT_EQ(WriteArchive(scratch() / L"Part.vez", {{0x301, "part"}}, wanted->id), 0u);
  Set(*notWanted, rec::cmp9::PackagePath, scratch() / L"Other.vez");
  ASSERT_EQ(WriteArchive(scratch() / L"Other.vez", {{0x302, "other"}}, notWanted->id), 0u);
  // The path is set but no archive is written there, although this component is to be installed.
  Set(*absent, rec::cmp9::PackagePath, scratch() / L"Absent.vez");
  Index();
  // notWanted gets no action, so its archive stays unread although it exists.
  ComponentLinks(*wanted).EffectiveAction = kComponentInstall;
  ComponentLinks(*absent).EffectiveAction = kComponentInstall;
  ASSERT_EQ(Execute(rec::a115::kTag), kActionDone);
  EXPECT_EQ(ReadAll(TargetOf(*main)), "main");
  EXPECT_EQ(ReadAll(TargetOf(*part)), "part");
  EXPECT_FALSE(Exists(TargetOf(*other)));
  // Failed attempts would be recorded too, so two opens mean that Absent.vez was not even tried.
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].archiveId, product->id);
  EXPECT_EQ(opens[1].archiveId, wanted->id);
  // part.txt and main.txt came; other.txt was requested and did not, yet that is no failure,
  // because its component is not being installed.
  EXPECT_TRUE(failures.empty());
}

TEST_F(FileSourcesTest, AnArchiveOfAnotherSetIsRefusedAndReported) {
  Record* product = Product(kProductWebPackage);
  const std::wstring mainPath = scratch() / L"Main.vez";
  Set(*product, rec::inst::MainArchivePath, mainPath);
  // The set value 0x5151 is not the product's id, with which the archive is opened, so the open is
  // refused although the file is there and well formed.
  ASSERT_EQ(WriteArchive(mainPath, {{0x300, "main"}}, 0x5151), 0u);
  Index();
  EXPECT_EQ(Execute(rec::a115::kTag), kActionFault);
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(FileSourcesTest, TheProgressBandFollowsTheDirectionAndTheMode) {
  // The totals are shared by the whole process; the fixture resets them before and after a test.
  CurrentSizeTotals().InstallTotal = 5000;
  CurrentSizeTotals().RemoveTotal = 700;
  for (uint32_t runMode : {1u, 2u, 4u}) {
    mode = runMode;
    bands.clear();
    // The results are ignored: there is no product and no item, and the bands alone matter.
    Execute(rec::a115::kTag);
    Execute(rec::a116::kTag);
    ASSERT_EQ(bands.size(), 2u);
    // In mode 2 the wide band of 850 goes to a116 and a115 gets 100; in modes 1 and 4 it is the
    // other way round. The range follows the action and not the mode: 5000 for a115, 700 for a116.
    EXPECT_EQ(bands[0].width, runMode == 2 ? 100 : 850) << runMode;
    EXPECT_EQ(bands[0].range, 5000u);
    EXPECT_EQ(bands[1].width, runMode == 2 ? 850 : 100) << runMode;
    EXPECT_EQ(bands[1].range, 700u);
  }
}

}  // namespace
}  // namespace vel::testing
