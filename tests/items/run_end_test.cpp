// The product cache folder's set-aside copy, and whole runs ended the way the
// run driver ends them: a failed first installation leaves the machine as it
// was, a completed one keeps exactly what it installed.
#include "items/product_folder_aside.h"

#include <map>

#include "engine/product_records.h"
#include "engine/sequence_runner.h"
#include "items/tracked_paths.h"
#include "runtime/folder_ops.h"
#include "runtime/handles.h"
#include "tests/items/test_item_actions.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

// Every file under the folder (relative path) with its content;
// folders appear with a trailing backslash.
void Snapshot(const std::wstring& folder, const std::wstring& prefix, std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring relative = prefix + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[Utf8(relative) + "\\"] = "";
      Snapshot(folder + L"\\" + name, relative + L"\\", out);
    } else {
      out[Utf8(relative)] = ReadAll(folder + L"\\" + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

class ProductFolderTest : public TestItemActions {
 protected:
  void SetUp() override {
    TestItemActions::SetUp();
    product_ = Add(rec::inst::kTag);
    db().product = product_;
    folder_ = scratch() / L"Vel\\{PRODUCT}";
    aside_ = folder_ + L"._rb";
    Symbol(L"VelProductFolder", scratch() / L"Vel/{PRODUCT}", 409);
  }
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> files;
    Snapshot(scratch().path(), L"", files);
    return files;
  }
  void Put(const std::wstring& relative, const std::string& bytes) {
    std::wstring path = scratch() / relative;
    CreateParentFolder(path);
    ASSERT_TRUE(WriteText(path, bytes)) << Utf8(path);
  }
  const ProductRuntime& Fields() { return RuntimeFields<ProductRuntime>(*product_); }

  Record* product_ = nullptr;
  std::wstring folder_, aside_;
};

TEST_F(ProductFolderTest, TheSetAsideCopyComesBackOnRollback) {
  Put(L"Vel\\{PRODUCT}\\Setup.dat", "old database");
  ASSERT_EQ(SetProductFolderAside(db()), 0u);
  EXPECT_FALSE(Exists(folder_));
  EXPECT_EQ(ReadAll(aside_ + L"\\Setup.dat"), "old database");
  EXPECT_EQ(Fields().ProductFolder, folder_);
  EXPECT_EQ(Fields().ProductFolderAside, aside_);
  EXPECT_EQ(Trace(0x74045), std::vector<std::string>{Utf8(folder_) + "|" + Utf8(aside_)});

  Put(L"Vel\\{PRODUCT}\\Setup.exe", "new program");
  Put(L"Vel\\{PRODUCT}\\Cache\\x.msi", "new");
  EXPECT_EQ(RestoreProductFolder(db()), 0u);
  std::map<std::string, std::string> expected{{"Vel\\", ""},
                                              {"Vel\\{PRODUCT}\\", ""},
                                              {"Vel\\{PRODUCT}\\Setup.dat", "old database"}};
  EXPECT_EQ(State(), expected);
  EXPECT_EQ(Trace(0x74047), std::vector<std::string>{Utf8(folder_)});
  EXPECT_EQ(Trace(0x74048), std::vector<std::string>{Utf8(aside_) + "|" + Utf8(folder_)});
  EXPECT_EQ(RestoreProductFolder(db()), 0u);  // once only
  EXPECT_EQ(Trace(0x74048).size(), 1u);
}

TEST_F(ProductFolderTest, TheSetAsideCopyGoesOnSuccess) {
  Put(L"Vel\\{PRODUCT}\\Setup.dat", "old database");
  ASSERT_EQ(SetProductFolderAside(db()), 0u);
  Put(L"Vel\\{PRODUCT}\\Setup.dat", "new database");
  EXPECT_EQ(DiscardProductFolderAside(db()), 0u);
  EXPECT_FALSE(Exists(aside_));
  EXPECT_EQ(ReadAll(folder_ + L"\\Setup.dat"), "new database");
  EXPECT_EQ(Trace(0x74046), std::vector<std::string>{Utf8(aside_)});
  EXPECT_EQ(RestoreProductFolder(db()), 0u);  // nothing left to restore
  EXPECT_TRUE(Exists(folder_));
}

TEST_F(ProductFolderTest, AFolderThatDidNotExistIsRemovedAgainOnRollback) {
  EXPECT_EQ(SetProductFolderAside(db()), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));  // not even its parent
  EXPECT_TRUE(Trace(0x7A04A).empty());
  Put(L"Vel\\{PRODUCT}\\Setup.exe", "new");
  EXPECT_EQ(RestoreProductFolder(db()), 0u);
  EXPECT_FALSE(Exists(folder_));
  EXPECT_TRUE(Trace(0x74048).empty());

  // The same folder kept by a completed run.
  CreateFolderPath(scratch() / L"Vel", kFolderCreate);
  EXPECT_EQ(SetProductFolderAside(db()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Put(L"Vel\\{PRODUCT}\\Setup.exe", "new");
  EXPECT_EQ(DiscardProductFolderAside(db()), 0u);
  EXPECT_EQ(RestoreProductFolder(db()), 0u);
  EXPECT_TRUE(Exists(folder_ + L"\\Setup.exe"));
}

TEST_F(ProductFolderTest, AFolderThatCannotBeSetAsideStaysAndIsNotTouchedAgain) {
  Put(L"Vel\\{PRODUCT}\\Setup.dat", "old");
  Put(L"Vel\\{PRODUCT}._rb\\left.txt", "from a crashed run");
  EXPECT_EQ(SetProductFolderAside(db()), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Trace(0x7A04A), std::vector<std::string>{Utf8(folder_) + "|" + Utf8(aside_) + "|183"});
  EXPECT_EQ(RestoreProductFolder(db()), 0u);
  EXPECT_EQ(ReadAll(folder_ + L"\\Setup.dat"), "old");
  EXPECT_TRUE(Exists(aside_ + L"\\left.txt"));

  db().product = nullptr;
  EXPECT_EQ(SetProductFolderAside(db()), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A first installation: the product folder exists from something earlier, the
// start-up extracted the cached setup program into the working folder, the
// preparation set the folder aside and copied the program there, and the
// item actions ran.
class FirstInstallTest : public ProductFolderTest {
 protected:
  void SetUp() override {
    ProductFolderTest::SetUp();
    Put(L"Vel\\{PRODUCT}\\Setup.dat", "old database");
    Put(L"app\\keep.txt", "the user's");
    before_ = State();
    Put(L"work\\Setup.tmp", "setup program");  // extracted at start-up
    ASSERT_EQ(TrackPendingCopy(db(), scratch() / L"work\\Setup.tmp", kTrackedSetupProgram, L"<VelProductFolder>",
                               L"Setup.exe"),
              0u);
    ASSERT_EQ(SetProductFolderAside(db()), 0u);
    CopyPendingTracked(db());
    ASSERT_EQ(ReadAll(folder_ + L"\\Setup.exe"), "setup program");
  }
  // Runs the item actions: files (two items, the second unpacking a
  // temporary file), then registry, which fails at its second item when asked.
  int32_t RunItems(bool failInTheMiddle) {
    Record* files = Action(rec::a115::kTag, L"Files");
    Record* registry = Action(rec::a119::kTag, L"Registry");
    Item(*files, L"app\\one.dll");
    Item(*files, L"app\\two.dll", kUnpacksTemporary);
    Item(*registry, L"app\\value.reg");
    Item(*registry, L"app\\bad.reg", failInTheMiddle ? kItemFails : 0);
    Record* sequence = Add(rec::aseq::kTag);
    for (Record* action : {files, registry}) Mutable(*sequence, rec::aseq::Actions).push_back(action->id);
    return RunActionSequence(&db(), sequence, nullptr);
  }

  std::map<std::string, std::string> before_;
};

TEST_F(FirstInstallTest, AFailedRunLeavesTheMachineAsItWas) {
  RunItems(true);
  ASSERT_EQ(installStatus, -1);
  EXPECT_TRUE(Exists(scratch() / L"app\\two.dll.tmp"));
  // The run driver's order after a failure.
  RollbackAll(journal);
  DiscardTrackedPaths(db(), false);
  PurgeTrackedPaths(db());
  EXPECT_EQ(RestoreProductFolder(db()), 0u);

  std::map<std::string, std::string> after = State();
  after.erase("work\\");  // the working folder is the start-up's
  EXPECT_EQ(after, before_);
  EXPECT_EQ(db().trackedPaths.Count(), 0u);
  EXPECT_EQ(Calls(),
            "execute:Files:one.dll,execute:Files:two.dll,execute:Registry:value.reg,"
            "rollback:Registry:value.reg,rollback:Files:two.dll,rollback:Files:one.dll");
}

TEST_F(FirstInstallTest, ACompletedRunKeepsWhatItInstalledAndNothingElse) {
  ASSERT_EQ(RunItems(false), 0);
  UniqueHandle busy(CreateFileW((scratch() / L"app\\two.dll.tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  // The run driver's order after a completion (a first installation).
  CommitAll(journal);
  EXPECT_EQ(DiscardProductFolderAside(db()), 0u);
  EXPECT_EQ(FinishTrackedPaths(db(), 0), 1u);  // the temporary file in use goes at the restart
  PurgeTrackedPaths(db());

  std::map<std::string, std::string> after = State();
  std::map<std::string, std::string> expected{
      {"Vel\\", ""},
      {"Vel\\{PRODUCT}\\", ""},
      {"Vel\\{PRODUCT}\\Setup.exe", "setup program"},  // the old folder went with its copy
      {"app\\", ""},
      {"app\\keep.txt", "the user's"},
      {"app\\one.dll", "installed"},
      {"app\\one.dll.committed", ""},
      {"app\\two.dll", "installed"},
      {"app\\two.dll.committed", ""},
      {"app\\two.dll.tmp", "t"},  // in use; handed to the restart
      {"app\\value.reg", "installed"},
      {"app\\value.reg.committed", ""},
      {"app\\bad.reg", "installed"},
      {"app\\bad.reg.committed", ""},
      {"work\\", ""},
  };
  EXPECT_EQ(after, expected);
  bool pending = false;
  for (const auto& [source, target] : PendingRenames()) {
    pending |= EqualIgnoreCase(source, L"\\??\\" + scratch() / L"app\\two.dll.tmp") && target.empty();
  }
  EXPECT_TRUE(pending);
  // What stays tracked, owned by the installation (sorted by path): the
  // product cache folder made for the cached setup program, and the program.
  ASSERT_EQ(db().trackedPaths.Count(), 2u);
  EXPECT_TRUE(EqualIgnoreCase(Get(*db().trackedPaths.Get(0), rec::fsta::Path), folder_));
  EXPECT_EQ(Get(*db().trackedPaths.Get(1), rec::fsta::Path), folder_ + L"\\Setup.exe");
  EXPECT_EQ(TrackStateOf(*db().trackedPaths.Get(0)), kTrackOwned);
  EXPECT_EQ(TrackStateOf(*db().trackedPaths.Get(1)), kTrackOwned);
}

}  // namespace
}  // namespace vel::testing
