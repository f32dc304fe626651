// Path resolution of files refuses targets that are not a full path on a
// volume or whose name is not one plain name: a relative target would be
// resolved against the current folder of the run, so that an installation
// writes beside wherever it was started and a removal deletes an unrelated
// file of that name there.
#include "items/file_paths.h"

#include "items/assembly_cache.h"
#include "items/folder_records.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

class FilePathsTest : public FileItemsTest {
 protected:
  // A file of the folder whose target is resolved anew.
  Record* Unresolved(Record& folder, const std::wstring& name) {
    Record* file = File(folder, name);
    Set(*file, rec::file::TargetPath, std::wstring());
    return file;
  }
};

TEST_F(FilePathsTest, TargetsOffEveryVolumeOrWithoutAPlainNameAreRefused) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    bool accepted;
  };
  const std::wstring app = scratch() / L"App";
  const Case cases[] = {
      {app.c_str(), L"a.txt", true},     {L"\\\\server\\share\\App", L"a.txt", true},
      {L"", L"a.txt", false},            {L"..", L"a.txt", false},
      {L"App", L"a.txt", false},         {L"C:App", L"a.txt", false},
      {app.c_str(), L"..", false},       {app.c_str(), L".", false},
      {app.c_str(), L"sub\\a.txt", false}, {app.c_str(), L"NUL", false},
      {app.c_str(), L"com1.txt", false}, {app.c_str(), L"dot.", false},
  };
  size_t refused = 0;
  for (const Case& c : cases) {
    Record* folder = Folder(c.folder);
    Record* file = Unresolved(*folder, c.name);
    Index();
    EXPECT_EQ(ResolveFilePath(db(), *file), c.accepted) << Utf8(c.folder) << " " << Utf8(c.name);
    if (!c.accepted) ++refused;
    EXPECT_EQ(Trace(0x7C0F4).size(), refused);
  }
  Record* longName = Unresolved(*Folder(app), std::wstring(256, L'n'));
  Index();
  EXPECT_FALSE(ResolveFilePath(db(), *longName));
}

TEST_F(FilePathsTest, AStoredRelativeTargetIsNotUsedForRemoval) {
  Record* folder = Folder(scratch() / L"App");
  Record* file = File(*folder, L"a.txt");
  Set(*file, rec::file::TargetPath, std::wstring(L"a.txt"));  // as a damaged database holds it
  SetInstallState(*file, kItemInstalledNew);
  Index();
  EXPECT_FALSE(ResolveFilePath(db(), *file));
  EXPECT_EQ(Trace(0x7C0F4).size(), 1u);
}

TEST_F(FilePathsTest, ARelativeFolderIsRefused) {
  const wchar_t* const values[] = {L"..", L"relative\\x", L"C:x"};
  uint32_t number = 9100;
  for (const wchar_t* value : values) {
    const std::wstring name = L"RelFolder" + std::to_wstring(number);
    ASSERT_NE(Symbol(name, value, number++), nullptr);
    Record* folder = Add(rec::fldr::kTag);
    Set(*folder, rec::fldr::FolderSymbol, name);
    Index();
    EXPECT_FALSE(ResolveFolderPath(db(), *folder)) << Utf8(value);
  }
  EXPECT_EQ(Trace(0x7C0F5).size(), std::size(values));
}

HRESULT WINAPI NoCache(IAssemblyCache** cache, DWORD) {
  *cache = nullptr;
  return E_FAIL;
}

// The files of an assembly go into its folder while the cache is there, and
// into the system folder as shared, lasting files when it is not.
TEST_F(FilePathsTest, AssemblyFilesFallBackToTheSystemFolderWithoutTheirCache) {
  const std::wstring system64 = scratch() / L"System64";
  Symbol(L"System64Folder", system64, 104);
  Symbol(L"SystemFolder", scratch() / L"System", 105);
  const std::wstring app = scratch() / L"App";
  struct Case {
    void (*loader)(AssemblyCacheState&);
    uint32_t kind;
    std::wstring folder;
  } cases[] = {
      {[](AssemblyCacheState& s) { s.sideBySideCreate = NoCache; }, 0xC00000, app},
      {[](AssemblyCacheState& s) { s.fusionCreate = NoCache; }, 0xC00000, system64},
      {[](AssemblyCacheState& s) { s.fusionCreate = NoCache; }, 0x100000, app},
      {[](AssemblyCacheState& s) { s.sideBySideCreate = NoCache; }, 0x300000, system64},
  };
  for (const Case& c : cases) {
    SetAssemblyCacheLoader(c.loader);
    LoadAssemblyCaches();
    Record* file = Unresolved(*Folder(app), L"lib.dll");
    Set(*file, rec::file::FileFlags, c.kind | 0x40);  // temporary
    Index();
    ASSERT_TRUE(ResolveFilePath(db(), *file));
    EXPECT_EQ(Get(*file, rec::file::TargetPath), c.folder + L"\\lib.dll") << std::hex << c.kind;
    const bool fellBack = c.folder != app;
    EXPECT_EQ(Get(*file, rec::file::FileFlags) & 0x41u, fellBack ? 0x1u : 0x40u);
  }
  EXPECT_EQ(Trace(0x72051).size(), 1u);
  EXPECT_EQ(Trace(0x72052).size(), 1u);
  SetAssemblyCacheLoader(nullptr);
  ReleaseAssemblyCaches();
}

}  // namespace
}  // namespace vel::testing
