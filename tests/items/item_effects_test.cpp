// What the file actions' Execute records of each file it changed, and what
// Rollback then undoes from that record: a file created, replaced (its old
// content set aside), kept and counted, installed again over the product's
// own, removed when the product counted it, removed when it never did; and a
// failed Execute, whose placed files are undone as well.
#include <cctype>
#include <string>

#include "items/file_paths.h"
#include "tests/items/file_test_support.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FileEnvironment);

struct EffectCase {
  const char* name;
  uint32_t mode;         // 1 install, 4 repair (a115); 2 remove (a116)
  int32_t code;          // InstallAction or RemoveAction, as requested
  int32_t stateBefore;   // InstallState the run starts with
  const char* onDisk;    // the target's content before the run; null: absent
  ItemEffect effect;     // what Execute must record
  int32_t stateAfter;    // InstallState after Execute
  const char* afterRun;  // the target after Execute; null: absent
  const char* afterUndo; // the target after Rollback; null: absent
  uint32_t countAfter;   // the shared count after Execute (the file is shared)
  uint32_t countUndone;  // and after Rollback
  bool asideUndone = true;  // no "._rb" copy is left after Rollback
};

// The shared count starts at 1 for a file the product counts as installed.
const EffectCase kCases[] = {
    {"created", 1, 5, kItemNotInstalled, nullptr, ItemEffect::kCreated, kItemInstalledNew, "new",
     nullptr, 1, 0},
    {"replaced", 1, 5, kItemNotInstalled, "old", ItemEffect::kReplaced, kItemInstalledReplaced,
     "new", "old", 1, 0},
    {"kept", 1, 1, kItemNotInstalled, "the user's", ItemEffect::kKept, kItemKeptExisting,
     "the user's", "the user's", 1, 0},
    // A repair over the product's own file: rollback leaves the new file and
    // the copy of the old one as they are.
    {"reinstalled", 4, 5, kItemInstalledNew, "old", ItemEffect::kReinstalled, kItemInstalledReplaced, "new", "new",
     1, 1, false},
    {"removed", 2, -3, kItemInstalledNew, "old", ItemEffect::kRemoved, kItemNotInstalled, nullptr,
     "old", 0, 1},
    {"removed after a failed attempt", 2, -3, kItemFailed, "old", ItemEffect::kRemovedUncounted,
     kItemNotInstalled, nullptr, "old", 0, 0},
    // Set aside although the product never counted it: rollback must not
    // leave the old content in its "._rb" copy.
    {"removed, never counted", 2, -3, kItemNotInstalled, "old", ItemEffect::kRemovedUncounted,
     kItemNotInstalled, nullptr, "old", 0, 0},
};

class EffectFixture : public FileItemsTest {
 protected:
  void SetUp() override {
    FileItemsTest::SetUp();
    sourceFolder = scratch() / L"source";
    CreateDirectoryW(sourceFolder.c_str(), nullptr);
    CreateDirectoryW((scratch() / L"App").c_str(), nullptr);
    folder_ = Folder(scratch() / L"App");
  }
  std::wstring Target(const std::wstring& name) const { return scratch() / (L"App\\" + name); }
  // A shared external file with "new" in its source.
  Record* SharedFile(const std::wstring& name, int32_t code) {
    WriteText(sourceFolder + L"\\" + name, "new");
    Record* file = File(*folder_, name, code > 0 ? code : 5, code < 0 ? code : -3, kFileExternal | kFileShared);
    Request(*file, code);
    Shared(*file);
    return file;
  }
  std::string Content(const std::wstring& path) const { return Exists(path) ? ReadAll(path) : std::string("<absent>"); }
  static std::string Expected(const char* content) { return content ? content : "<absent>"; }

  Record* folder_ = nullptr;
};

class ItemEffectsTest : public EffectFixture, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(ItemEffectsTest, ExecuteRecordsTheEffectAndRollbackUndoesExactlyThat) {
  const EffectCase& c = GetParam();
  mode = c.mode;
  const std::wstring target = Target(L"item.dll");
  if (c.onDisk) {
    ASSERT_TRUE(WriteText(target, c.onDisk));
  }
  Record* file = SharedFile(L"item.dll", c.code);
  SetInstallState(*file, c.stateBefore);
  if (c.stateBefore > 0) SharedDllIncrement(*file);
  Index();

  Record* action = nullptr;
  ASSERT_EQ(Execute(c.mode == 2 ? rec::a116::kTag : rec::a115::kTag, &action), kActionDone);
  ASSERT_EQ(ChangedItems(*action).Count(), 1u);
  EXPECT_EQ(ItemFields(*file).Effect, c.effect);
  EXPECT_EQ(ItemFields(*file).PreviousState, c.stateBefore);
  EXPECT_EQ(InstallStateOf(*file), c.stateAfter);
  EXPECT_EQ(Content(target), Expected(c.afterRun));
  EXPECT_EQ(SharedDllCount(*file), c.countAfter);

  Rollback(*action, db());
  EXPECT_EQ(Content(target), Expected(c.afterUndo));
  EXPECT_EQ(Exists(target + L"._rb"), !c.asideUndone);
  EXPECT_EQ(InstallStateOf(*file), c.stateBefore);
  EXPECT_EQ(SharedDllCount(*file), c.countUndone);
  EXPECT_EQ(ItemFields(*file).Effect, ItemEffect::kNone);

  // Undone once: a second walk (a journal replayed twice) changes nothing more.
  Rollback(*action, db());
  EXPECT_EQ(Content(target), Expected(c.afterUndo));
  EXPECT_EQ(SharedDllCount(*file), c.countUndone);
}

INSTANTIATE_TEST_SUITE_P(Effects, ItemEffectsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

using FailedExecuteTest = EffectFixture;

TEST_F(FailedExecuteTest, RollbackUndoesWhatAFailedExecuteHadDoneBeforeItStopped) {
  ASSERT_TRUE(WriteText(Target(L"first.dll"), "old"));
  Record* first = SharedFile(L"first.dll", 5);
  Record* second = SharedFile(L"second.dll", 5);
  Record* missing = File(*folder_, L"missing.dll", 5, -3, kFileExternal);
  Request(*missing, 5);
  Index();

  Record* action = nullptr;
  ASSERT_EQ(Execute(rec::a115::kTag, &action), kActionFault);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(InstallStateOf(*missing), kItemFailed);
  // Whatever the walk placed before it stopped is in the record.
  for (Record* placed : {first, second}) {
    if (InstallStateOf(*placed) > 0) {
      EXPECT_EQ(ItemFields(*placed).Effect, placed == first ? ItemEffect::kReplaced : ItemEffect::kCreated);
    }
  }

  Rollback(*action, db());
  EXPECT_EQ(Content(Target(L"first.dll")), "old");
  EXPECT_FALSE(Exists(Target(L"first.dll._rb")));
  EXPECT_FALSE(Exists(Target(L"second.dll")));
  EXPECT_FALSE(Exists(Target(L"missing.dll")));
  EXPECT_EQ(SharedDllCount(*first), 0u);
  EXPECT_EQ(SharedDllCount(*second), 0u);
  EXPECT_EQ(InstallStateOf(*first), kItemNotInstalled);
  EXPECT_EQ(InstallStateOf(*second), kItemNotInstalled);
}

}  // namespace
}  // namespace vel::testing
