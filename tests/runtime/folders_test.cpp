/*
 * Exercises creating folder paths, removing folder trees and asking for free disk space, all on
 * the real file system. The creation tests go through Create, which records each step
 * CreateFolderPath reports, so they check the order of the walk and the place where it stopped as
 * well as the error. The removal tests build a small tree below the scratch folder and look at
 * what is left after each mix of flags. Some failures are forced with handles that share nothing,
 * and those must be released before the same folder can be handled successfully.
 */
#include "runtime/folder_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/file_ops.h"
#include "runtime/handles.h"
#include "runtime/runtime_context.h"
#include "scratch_folder.h"

namespace vel {
namespace {

using Steps = std::vector<std::pair<std::wstring, int>>;

// A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set and would pass the
// directory test, so it is ruled out first.
bool IsFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }

  // Runs CreateFolderPath and records the steps it reports.
  DWORD Create(const std::wstring& path, unsigned flags) {
    // Each call starts a fresh record, so steps_ describes only the latest run.
    steps_.clear();
    return CreateFolderPath(path, flags, [this](const std::wstring& at, int code) { steps_.emplace_back(at, code); });
  }
  // The steps below the scratch folder (those above it depend on the machine).
  Steps Below() const {
    // Keeps steps strictly longer than the root path and cuts the root off. A root of C:\t and a
    // step C:\t\a give \a, with the separator kept; the root's own step is dropped.
    Steps below;
    for (const auto& s : steps_) {
      if (s.first.size() > root_.path().size() && s.first.compare(0, root_.path().size(), root_.path()) == 0) {
        below.emplace_back(s.first.substr(root_.path().size()), s.second);
      }
    }
    return below;
  }

  ScratchFolder root_{L"folders"};
  // Pairs of path and step code. The tests expect 2 for a created folder, 1 for an existing one
  // with more after it and 0 for an existing last one. Failures are negative: -1 missing, -2 not
  // created, -3 a file in the way, -4 read test failed, -5 write test failed.
  Steps steps_;
};

TEST_F(Folders, CreatesMissingFoldersAndReportsEachStep) {
  // Both kinds of separator split the path, and the trailing ones add no step. The reported paths
  // keep the separators as they were given, hence \a\b/c.
  ASSERT_EQ(Create(root_ / L"a\\b/c\\\\", kFolderCreate), 0u);
  EXPECT_EQ(Below(), (Steps{{L"\\a", 2}, {L"\\a\\b", 2}, {L"\\a\\b/c", 2}}));
  EXPECT_TRUE(IsFolder(root_ / L"a\\b\\c"));
  // Everything above the scratch folder existed already and had more after it.
  ASSERT_FALSE(steps_.empty());
  EXPECT_EQ(steps_.front().second, kFolderStepExists);

  ASSERT_EQ(Create(root_ / L"a\\b\\c", kFolderCreate), 0u);
  EXPECT_EQ(Below(), (Steps{{L"\\a", 1}, {L"\\a\\b", 1}, {L"\\a\\b\\c", 0}}));
  ASSERT_EQ(Create(root_.path(), 0), 0u);
  EXPECT_EQ(steps_.back(), std::make_pair(root_.path(), 0));
}

TEST_F(Folders, MissingFolderWithoutCreating) {
  // Either error fits: Windows reports a missing last name and a missing folder on the way with
  // different codes.
  DWORD error = Create(root_ / L"x\\y", 0);
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
  // Only the first missing folder is reported; the walk does not go on to y.
  EXPECT_EQ(Below(), (Steps{{L"\\x", -1}}));
  EXPECT_FALSE(FileExists(root_ / L"x"));

  // Tolerating: the walk stops at the deepest existing folder, which must be writable.
  EXPECT_EQ(Create(root_ / L"x\\y", kFolderTolerateMissingTestWrite), 0u);
  EXPECT_EQ(Below(), (Steps{{L"\\x", -1}}));
  EXPECT_FALSE(FileExists(root_ / L"x"));
}

// A file stops the walk with the same error and step whether it stands in the middle of the path
// or at its end.
TEST_F(Folders, FileInTheWay) {
  std::wstring file = root_.Write(L"f", "x");
  EXPECT_EQ(Create(root_ / L"f\\sub", kFolderCreate), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Below(), (Steps{{L"\\f", -3}}));
  EXPECT_EQ(Create(file, kFolderCreate), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Below(), (Steps{{L"\\f", -3}}));
}

TEST_F(Folders, CreationFailure) {
  // Windows does not allow | in names, so creating this folder fails. The exact error is left
  // open, but nothing may be reported for sub after it.
  DWORD error = Create(root_ / L"bad|name\\sub", kFolderCreate);
  EXPECT_NE(error, 0u);
  EXPECT_EQ(Below(), (Steps{{L"\\bad|name", -2}}));
}

TEST_F(Folders, ReadAndWriteTests) {
  EXPECT_EQ(Create(root_.path(), kFolderTestRead | kFolderTolerateMissingTestWrite), 0u);
  EXPECT_EQ(steps_.back().second, 0);
  EXPECT_EQ(Create(root_ / L"new", kFolderCreate | kFolderTestRead | kFolderTolerateMissingTestWrite), 0u);
  // A new folder that passes both tests still reports 2, not the 0 of a folder that existed.
  EXPECT_EQ(steps_.back(), std::make_pair(root_ / L"new", 2));

  // A handle that shares nothing makes every test open fail.
  std::wstring held = root_ / L"held";
  ASSERT_TRUE(CreateDirectoryW(held.c_str(), nullptr));
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
  UniqueHandle lock(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  ASSERT_TRUE(lock);
  EXPECT_EQ(Create(held, kFolderTestRead), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(steps_.back(), std::make_pair(held, -4));
  EXPECT_EQ(Create(held, kFolderTolerateMissingTestWrite), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(steps_.back(), std::make_pair(held, -5));
  // Tolerated missing folders: the test applies to the existing parent.
  EXPECT_EQ(Create(held + L"\\more\\still", kFolderTolerateMissingTestWrite),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The last step names the existing folder that failed the test, not the missing ones below it.
  EXPECT_EQ(steps_.back(), std::make_pair(held, -5));
  lock.reset();
  // The same folder passes once the handle is gone, so the failures above came from the sharing
  // alone.
  EXPECT_EQ(Create(held, kFolderTestRead | kFolderTolerateMissingTestWrite), 0u);
}

TEST_F(Folders, EmptyPathsAndNoCallback) {
  // With no name in the path there is nothing to do: success, and no step reported.
  EXPECT_EQ(Create(L"", kFolderCreate), 0u);
  EXPECT_EQ(Create(L"\\\\/", kFolderCreate), 0u);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(CreateFolderPath(root_ / L"quiet\\deep", kFolderCreate), 0u);
  EXPECT_TRUE(IsFolder(root_ / L"quiet\\deep"));
}

TEST_F(Folders, LongPathsAreCutAt260Cells) {
  std::wstring first = root_ / std::wstring(100, L'a');
  // Always 401 characters: first, one separator, and 400 minus the length of first.
  std::wstring path = first + L"\\" + std::wstring(400 - first.size(), L'b');
  ASSERT_GT(path.size(), kFolderPathCells);
  // Makes sure that the cut falls inside the second name and not in the first.
  ASSERT_LT(first.size(), kFolderPathCells - 1);
  ASSERT_EQ(Create(path, kFolderCreate), 0u);
  // One of the cells goes to the terminating null, which leaves 259 characters. The call succeeds
  // although the folder created has a shorter name than the one asked for.
  std::wstring cut = path.substr(0, kFolderPathCells - 1);
  EXPECT_EQ(steps_.back(), std::make_pair(cut, 2));
  EXPECT_TRUE(IsFolder(cut));
}

TEST_F(Folders, CreateParentFolder) {
  std::wstring file = root_ / L"p\\q\\file.txt";
  // Everything before the last name is created as a folder; the last name itself is not touched.
  ASSERT_EQ(CreateParentFolder(file), 0u);
  EXPECT_TRUE(IsFolder(root_ / L"p\\q"));
  EXPECT_FALSE(FileExists(file));
  root_.Write(L"blocker", "x");
  EXPECT_EQ(CreateParentFolder(root_ / L"blocker\\file.txt"), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

// root/f1, root/ro (read-only), root/sub/f2, root/sub/deeper/f3
class RemoveFolders : public Folders {
 protected:
  // The base SetUp has to run first, since CreateFolderPath is used right after it. Folders are
  // made before the files that Put places in them.
  void SetUp() override {
    Folders::SetUp();
    tree_ = root_ / L"tree";
    ASSERT_EQ(CreateFolderPath(tree_ + L"\\sub\\deeper", kFolderCreate), 0u);
    Put(tree_ + L"\\f1");
    Put(tree_ + L"\\ro");
    // DeleteFileW refuses read-only files, so removing the tree also tests that the attribute is
    // dealt with.
    ASSERT_TRUE(SetFileAttributesW((tree_ + L"\\ro").c_str(), FILE_ATTRIBUTE_READONLY));
    Put(tree_ + L"\\sub\\f2");
    Put(tree_ + L"\\sub\\deeper\\f3");
  }
  static void Put(const std::wstring& path) {
    UniqueHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h);
  }
  std::wstring tree_;
};

TEST_F(RemoveFolders, WithoutFlagsOnlyAnEmptyFolderGoes) {
  EXPECT_EQ(RemoveFolder(tree_, 0), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(FileExists(tree_ + L"\\f1"));
  // Given a file instead of a folder, the call fails with ERROR_DIRECTORY.
  EXPECT_EQ(RemoveFolder(tree_ + L"\\sub\\deeper\\f3", 0), static_cast<DWORD>(ERROR_DIRECTORY));
}

// The files go first, including the read-only one, and only then does removing the folder fail
// because sub is still in it. An error therefore does not mean that nothing was deleted.
TEST_F(RemoveFolders, FilesOnlyLeavesSubfoldersAndFailsOnTheFolder) {
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(FileExists(tree_ + L"\\f1"));
  EXPECT_FALSE(FileExists(tree_ + L"\\ro"));
  EXPECT_TRUE(FileExists(tree_ + L"\\sub\\f2"));
}

// Keeping the folder skips the removal that fails in the test above, so the leftover subfolder is
// no error here.
TEST_F(RemoveFolders, FilesAndKeep) {
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderKeep), 0u);
  EXPECT_TRUE(IsFolder(tree_));
  EXPECT_FALSE(FileExists(tree_ + L"\\f1"));
  EXPECT_TRUE(FileExists(tree_ + L"\\sub\\deeper\\f3"));
}

TEST_F(RemoveFolders, WholeTree) {
  // The trailing backslash is accepted.
  EXPECT_EQ(RemoveFolder(tree_ + L"\\", kRemoveFolderFiles | kRemoveFolderSubfolders), 0u);
  EXPECT_FALSE(FileExists(tree_));
}

TEST_F(RemoveFolders, WholeTreeKeepingFoldersEmptiesEveryLevel) {
  // The flags pass down unchanged, so every subfolder is kept too.
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderSubfolders | kRemoveFolderKeep), 0u);
  EXPECT_TRUE(IsFolder(tree_ + L"\\sub\\deeper"));
  EXPECT_FALSE(FileExists(tree_ + L"\\sub\\f2"));
  EXPECT_FALSE(FileExists(tree_ + L"\\sub\\deeper\\f3"));
  EXPECT_FALSE(FileExists(tree_ + L"\\f1"));
}

// Success here must not depend on the flags, and it holds as well when the parent is missing too.
TEST_F(RemoveFolders, MissingCountsAsRemoved) {
  for (unsigned flags = 0; flags < 8; ++flags) {
    EXPECT_EQ(RemoveFolder(root_ / L"missing", flags), 0u) << flags;
    EXPECT_EQ(RemoveFolder(root_ / L"missing\\deeper", flags), 0u) << flags;
  }
}

TEST_F(RemoveFolders, FirstFailureStops) {
  UniqueHandle busy(CreateFileW((tree_ + L"\\sub\\deeper\\f3").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  ASSERT_TRUE(busy);
  // The failure three levels down has to come back unchanged through each level.
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderSubfolders),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(IsFolder(tree_ + L"\\sub\\deeper"));
  busy.reset();
  // After a failure, a second call picks up whatever is left and finishes the job.
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderSubfolders), 0u);
}

// Under Wine a Unix symbolic link to a folder shows as a folder with the
// reparse-point attribute; Z:\bin\ln makes one.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  // Only Wine's kernel32 exports this function, so on Windows the pointer is null and the caller
  // skips its test.
  auto unixName = reinterpret_cast<UnixName>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                            "wine_get_unix_file_name"));
  if (!unixName || !FileExists(L"Z:\\bin\\ln")) return false;
  char* unixLink = unixName(link.c_str());
  char* unixTarget = unixName(target.c_str());
  bool made = false;
  if (unixLink && unixTarget) {
    // The command line starts with the program's name, as ln expects, and the quotes keep paths
    // with spaces in one piece.
    std::string command = std::string("ln -s \"") + unixTarget + "\" \"" + unixLink + "\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    if (CreateProcessW(L"Z:\\bin\\ln", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    // A Unix process cannot be waited for: watch for the link instead.
    for (int i = 0; i < 200 && !made; ++i) {
      DWORD a = GetFileAttributesW(link.c_str());
      made = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
      if (!made) Sleep(25);
    }
  }
  // The names were allocated from the process heap by Wine, so they are given back there and not
  // with free.
  HeapFree(GetProcessHeap(), 0, unixLink);
  HeapFree(GetProcessHeap(), 0, unixTarget);
  return made;
}

TEST_F(RemoveFolders, LinkedSubfoldersAreUnlinkedNotEntered) {
  std::wstring outside = root_ / L"outside";
  ASSERT_EQ(CreateFolderPath(outside, kFolderCreate), 0u);
  // This file stands outside the tree and is reachable from it only through the link; losing it
  // would mean that the removal followed the link.
  Put(outside + L"\\precious");
  if (!MakeFolderLink(tree_ + L"\\link", outside)) GTEST_SKIP() << "cannot make a folder link here";
  DWORD error = RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderSubfolders);
  // Windows removes the link and then the tree; Wine cannot remove a Unix link
  // and must say so. Either way nothing behind the link is touched.
  EXPECT_EQ(error == 0, !FileExists(tree_)) << error;
  EXPECT_TRUE(FileExists(outside + L"\\precious"));
  // Keeping folders: the link is left alone entirely.
  if (error == 0) return;
  // Must succeed even where the first call could not remove the link, since with this flag folders
  // and links stay.
  EXPECT_EQ(RemoveFolder(tree_, kRemoveFolderFiles | kRemoveFolderSubfolders | kRemoveFolderKeep), 0u);
  EXPECT_TRUE(FileExists(outside + L"\\precious"));
}

TEST_F(Folders, DiskFreeSpace) {
  DiskSpace space;
  ASSERT_EQ(DiskFreeSpace(root_.path(), space), 0u);
  EXPECT_GT(space.total, 0u);
  // The caller's share may be smaller than the total free space, for example under a quota, so
  // each is only compared with the total.
  EXPECT_LE(space.freeToCaller, space.total);
  EXPECT_LE(space.totalFree, space.total);
  DiskSpace relative;
  // A path without a drive must work too.
  EXPECT_EQ(DiskFreeSpace(L"relative\\name", relative), 0u);
  EXPECT_GT(relative.total, 0u);

  DiskSpace classic;
  ASSERT_EQ(DiskFreeSpaceClassic(L"C:\\", classic), 0u);
  EXPECT_GT(classic.total, 0u);
  // The classic query knows a single free count, so both fields carry the same number.
  EXPECT_EQ(classic.freeToCaller, classic.totalFree);
  EXPECT_LE(classic.totalFree, classic.total);

  // A drive letter that Wine leaves unmapped.
  EXPECT_NE(DiskFreeSpace(L"Q:\\x", space), 0u);
  // space still held the numbers of the first call, so the 0 shows that a failure clears it.
  EXPECT_EQ(space.total, 0u);
}

}  // namespace
}  // namespace vel
