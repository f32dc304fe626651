// The final cleanup launch at the end of a removal: which tracked paths go
// into the helper's block and in what order, that nothing is started when
// everything could be deleted, and one real launch of VelDel.exe from a
// stand-in setup process that deletes the remains after that process ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cleanup/cleanup_block_reader.h"
#include "containers/resource_strings.h"
#include "items/tracked_paths.h"
#include "setup/final_cleanup.h"
#include "setup/setup_state.h"
#include "tests/engine/engine_fixture.h"
#include "tests/items/items_fixture.h"
#include "tests/runtime/scratch_folder.h"
#include "tests/support/child_process.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using testing::EngineEnvironment;
using testing::EngineTest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct BlockContents {
  DWORD processId = 0;
  bool reboot = false;
  std::vector<std::wstring> entries;  // as written, "*" included
};

BlockContents Decode(CleanupBlock& block) {
  BlockContents contents;
  CleanupBlockHeader header{};
  EXPECT_EQ(ReadCleanupBlockHeader(block.environment(), &header), 0u);
  contents.processId = header.processId;
  contents.reboot = header.reboot;
  ForEachCleanupPath(header.entries, [&contents](const wchar_t* text) { contents.entries.emplace_back(text); });
  return contents;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether the next restart deletes path.
bool ScheduledForDeletion(const std::wstring& path) {
  for (const auto& [source, target] : testing::PendingRenames())
    if (EqualIgnoreCase(source, L"\\??\\" + path) && target.empty()) return true;
  return false;
}

class FinalCleanupTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(InitSetupState());
  }
  void TearDown() override {
    FreeSetupState();
    EngineTest::TearDown();
  }

  Record* Tracked(const std::wstring& path, int32_t state, uint64_t item = 0x100) {
    Record* tracked = TrackPath(db(), path, item);
    EXPECT_NE(tracked, nullptr);
    SetTrackState(*tracked, state);
    return tracked;
  }
};

TEST_F(FinalCleanupTest, TheBlockHoldsTheUndeletedPathsContentsFirstWithRetryMarkers) {
  const std::wstring product = LR"(C:\ProgramData\Vel\{Product})";
  Symbol(L"VelProductFolder", product, 409);
  // Created in no particular order; only state -1 counts.
  Tracked(LR"(C:\Program Files\Demo)", kTrackDeleteFailed, kTrackedFolder);
  Tracked(product + L"\\Setup.exe", kTrackDeleteFailed, kTrackedSetupProgram);
  Tracked(LR"(C:\Program Files\Demo\bin\tool.exe)", kTrackDeleteFailed);
  Tracked(LR"(C:\Program Files\Demo\gone.txt)", kTrackDone);
  Tracked(LR"(C:\PROGRAMDATA\VEL\{PRODUCT})", kTrackDeleteFailed, kTrackedFolder);  // the cache folder, other case
  Tracked(LR"(C:\Program Files\Demo\bin)", kTrackDeleteFailed, kTrackedFolder);
  Tracked(LR"(C:\Program Files\Demo\BIN\Tool.exe)", kTrackDeleteFailed);  // the same path again
  Tracked(LR"(C:\Program Files\Demo\readme.txt)", kTrackOwned);
  Tracked(LR"(C:\Program Files\Demo\held.dll)", kTrackDeleteFailed);

  CleanupBlock block(4242, true);
  EXPECT_EQ(FillCleanupBlock(db(), block), 6u);
  BlockContents contents = Decode(block);
  EXPECT_EQ(contents.processId, 4242u);
  EXPECT_TRUE(contents.reboot);
  const std::vector<std::wstring> expected = {
      L"*" + product + L"\\Setup.exe",
      LR"(*C:\PROGRAMDATA\VEL\{PRODUCT})",
      LR"(C:\Program Files\Demo\held.dll)",
      LR"(C:\Program Files\Demo\BIN\Tool.exe)",  // the later of two equal paths; the other is skipped
      LR"(C:\Program Files\Demo\bin)",
      LR"(C:\Program Files\Demo)",
  };
  // Equal paths sort next to each other in either order; which one is kept
  // does not matter, only that one is.
  ASSERT_EQ(contents.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(EqualIgnoreCase(contents.entries[i], expected[i]))
        << i << ": " << testing::Utf8(contents.entries[i]) << " vs " << testing::Utf8(expected[i]);
  }
  EXPECT_EQ(Lines(0x76003).size(), 6u);
}

TEST_F(FinalCleanupTest, PathsThatDoNotFitAreLeftOut) {
  std::wstring longPath = L"C:\\" + std::wstring(40000, L'a');
  Tracked(longPath + L"\\one", kTrackDeleteFailed);
  Tracked(longPath + L"\\two", kTrackDeleteFailed);
  Tracked(L"C:\\short", kTrackDeleteFailed);
  CleanupBlock block(1, false);
  EXPECT_EQ(FillCleanupBlock(db(), block), 2u);
  EXPECT_LE(block.cells(), kCleanupBlockCells);
  BlockContents contents = Decode(block);
  ASSERT_EQ(contents.entries.size(), 2u);
  EXPECT_EQ(contents.entries[0], L"C:\\short");
  EXPECT_EQ(contents.entries[1], longPath + L"\\two");
}

TEST_F(FinalCleanupTest, NoHelperWhenEverythingCouldBeDeleted) {
  ScratchFolder temp(L"final_cleanup_none");
  Symbol(L"TempFolder", temp.path(), 106);
  Tracked(temp / L"kept.txt", kTrackKept);
  Tracked(temp / L"done.txt", kTrackDone);
  EXPECT_EQ(LaunchFinalCleanup(db()), 0u);
  EXPECT_FALSE(Exists(temp / L"VelDel.exe"));
  EXPECT_TRUE(Lines(0x7402F).empty());
  EXPECT_TRUE(Lines(0x7400A).empty());
}

TEST_F(FinalCleanupTest, AHelperThatCannotBeWrittenIsNotStarted) {
  ScratchFolder temp(L"final_cleanup_unwritten");
  Symbol(L"TempFolder", temp.path(), 106);
  Tracked(temp / L"left.txt", kTrackDeleteFailed);
  // A file of the helper's name from before: it must not be started.
  temp.Write(L"VelDel.exe", "not the helper");
  SetRunResources(nullptr, 0);  // no container, so no helper to write
  DWORD error = LaunchFinalCleanup(db());
  EXPECT_NE(error, 0u);
  ASSERT_EQ(Lines(0x7402F).size(), 1u);
  EXPECT_EQ(Lines(0x7402F)[0], testing::Utf8(temp / L"VelDel.exe") + "|" + std::to_string(error));
  EXPECT_TRUE(Lines(0x7400A).empty());
  EXPECT_TRUE(Lines(0x7C00E).empty());
}

TEST_F(FinalCleanupTest, WithoutATemporaryFolderNoHelperIsWritten) {
  Symbol(L"TempFolder", L"", 106);
  Tracked(L"C:\\left.txt", kTrackDeleteFailed);
  EXPECT_EQ(LaunchFinalCleanup(db()), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_EQ(Lines(0x7402F).size(), 1u);
  EXPECT_EQ(Lines(0x7402F)[0], "VelDel.exe|3");
}

// The whole road: a stand-in setup process writes VelDel.exe from its
// container into its temporary folder, schedules it for deletion at the next
// start, starts it and exits; the helper then deletes the file, the held
// setup program and the product folder.
TEST(FinalCleanupLaunch, TheHelperDeletesTheRemainsAfterTheSetupProcessEnded) {
  // The restart list is one for the whole Wine prefix.
  HANDLE renames = CreateMutexW(nullptr, FALSE, testing::kPendingRenamesMutex);
  ASSERT_NE(renames, nullptr);
  DWORD wait = WaitForSingleObject(renames, 60000);
  ASSERT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED);
  {
    ScratchFolder scratch(L"final_cleanup_launch");
    const std::wstring temp = scratch / L"Temp";
    const std::wstring product = scratch / L"Product";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(product.c_str(), nullptr));
    scratch.Write(L"Product\\Setup.exe", "the cached setup program");
    scratch.Write(L"Product\\Data.txt", "left behind");
    const std::wstring veldel = test::HostPathToWindows(VEL_VELDEL_EXE);

    test::ChildProcess child;
    ASSERT_TRUE(child.Start(test::HostPathToWindows(VEL_FINAL_CLEANUP_CHILD_EXE),
                            L"\"" + veldel + L"\" \"" + temp + L"\" \"" + product + L"\""));
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(60000, &code));
    EXPECT_EQ(code, 0u) << child.Output();

    const std::wstring helper = temp + L"\\VelDel.exe";
    EXPECT_EQ(ReadBytes(helper), ReadBytes(veldel)) << "the helper is the container's item";
    EXPECT_TRUE(ScheduledForDeletion(helper)) << "the helper file goes at the next start";

    // The helper waits for the stand-in, pauses 2 s, then deletes.
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
      gone = !Exists(product);
      if (!gone) Sleep(100);
    }
    EXPECT_TRUE(gone) << "the product folder is still there";
    EXPECT_FALSE(Exists(product + L"\\Setup.exe"));
    EXPECT_FALSE(Exists(product + L"\\Data.txt"));

    // The helper itself is about to exit: wait until its file can go.
    for (int i = 0; i < 100 && Exists(helper); ++i) {
      if (!DeleteFileW(helper.c_str())) Sleep(100);
    }
    testing::DropPendingRenames(scratch.path());
  }
  ReleaseMutex(renames);
  CloseHandle(renames);
}

// An uninstall followed at once by an installation: the helper of the
// removal is still waiting for its setup process (a stand-in created
// suspended), and a first installation must not go on before it has ended.
TEST(EarlierCleanupTest, AFirstInstallationWaitsForAHelperStillAtWork) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION setup{};
  wchar_t command[] = L"cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &setup));
  std::wstring block = L"I=" + std::to_wstring(setup.dwProcessId) + L"U";
  block.append(2, L'\0');
  const std::wstring veldel = test::HostPathToWindows(VEL_VELDEL_EXE);
  PROCESS_INFORMATION helper{};
  ASSERT_TRUE(CreateProcessW(veldel.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                             block.data(), nullptr, &startup, &helper));

  WaitForEarlierCleanup(300);  // bounded: the helper still waits for its setup process
  EXPECT_EQ(WaitForSingleObject(helper.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  ResumeThread(setup.hThread);
  WaitForEarlierCleanup(kEarlierCleanupWaitMs);
  EXPECT_EQ(WaitForSingleObject(helper.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));

  TerminateProcess(helper.hProcess, 1);
  for (HANDLE handle : {setup.hThread, setup.hProcess, helper.hThread, helper.hProcess}) CloseHandle(handle);
}

}  // namespace
}  // namespace vel
