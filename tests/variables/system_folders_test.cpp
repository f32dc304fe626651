// The system folder table: storing and reading entries, and the folders that
// the running system (Wine here) reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "runtime/path_parts.h"
#include "runtime/runtime_context.h"
#include "runtime/string_buffer.h"
#include "tests/runtime/log_capture.h"
#include "variables/system_folders.h"

namespace vel::testing {
namespace {

// The folder table lives outside the fixture and outlasts a test, so it is emptied before and
// after each one. Otherwise the checks for null entries would see what an earlier test stored.
class SystemFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    FreeSystemFolders();
  }
  void TearDown() override { FreeSystemFolders(); }
};

// A failed query returns INVALID_FILE_ATTRIBUTES, which has every bit set, the directory bit
// included. Without the first comparison a missing path would pass as a folder.
bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length is tested first so that the two index reads stay in range. "C:\" passes; "C:" and
// network paths do not.
bool IsAbsoluteDrivePath(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// A null entry becomes a marker text, because a std::wstring must not be built from null. The
// marker also keeps an entry that was never stored apart from one stored as empty.
std::wstring Entry(unsigned index) {
  const wchar_t* entry = SystemFolderEntry(index);
  return entry ? entry : L"(not filled)";
}

TEST_F(SystemFolders, StoreReadAndFree) {
  LogCapture log(L"sysfolders_store");
  EXPECT_EQ(SystemFolderEntry(3), nullptr);
  EXPECT_EQ(StoreSystemFolder(3, LR"(C:\x)"), 0u);
  EXPECT_EQ(StoreSystemFolder(9, L""), 0u);
  EXPECT_EQ(StoreSystemFolder(10, LR"(C:\y)"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Entry(3), LR"(C:\x)");
  EXPECT_EQ(Entry(9), L"");  // stored empty is not the same as never stored
  EXPECT_EQ(SystemFolderEntry(10), nullptr);
  EXPECT_EQ(StoreSystemFolder(3, LR"(C:\z)"), 0u);  // replaced, not appended
  EXPECT_EQ(Entry(3), LR"(C:\z)");

  // Four cells hold three characters and the terminator, so of "C:\z" the "z" is lost.
  wchar_t small[4];
  ReadSystemFolder(3, small, BufferLast(small));
  EXPECT_STREQ(small, LR"(C:\)");  // bounded copy, silently cut
  // The buffer starts with text to show that reading an unfilled entry writes an empty string
  // instead of leaving the buffer as it was.
  wchar_t none[8] = L"junk";
  ReadSystemFolder(5, none, BufferLast(none));
  EXPECT_STREQ(none, L"");

  FreeSystemFolders();
  for (unsigned index = 0; index < kSystemFolderTableSize; ++index) EXPECT_EQ(SystemFolderEntry(index), nullptr);

  std::vector<std::string> lines = log.Lines(0x7001F);
  // The three lines are the stores to 3, 9 and 3 again; reading and freeing add none under this
  // identifier.
  ASSERT_EQ(lines.size(), 3u);  // the refused index is not traced
  EXPECT_EQ(lines[0], "3|C:\\x");
  EXPECT_EQ(lines[1], "9|");
}

TEST_F(SystemFolders, WindowsFoldersAreWhatTheSystemReportsInOrder) {
  LogCapture log(L"sysfolders_windows");
  FillWindowsFolders();

  wchar_t expected[MAX_PATH + 1];
  GetSystemDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(Entry(kFolderSystem), expected);
  GetWindowsDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(Entry(kFolderWindows), expected);
  GetSystemWindowsDirectoryW(expected, MAX_PATH);
  EXPECT_EQ(Entry(kFolderSystemWindows), expected);

  for (unsigned index : {kFolderSystem, kFolderWindows, kFolderSystemWindows, kFolderTemp}) {
    EXPECT_TRUE(IsAbsoluteDrivePath(Entry(index))) << index << " " << Utf8(Entry(index));
    EXPECT_TRUE(IsFolder(Entry(index))) << index << " " << Utf8(Entry(index));
  }
  std::wstring temp = Entry(kFolderTemp);
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), L'\\');
  // GetTempPathW ends its path with a backslash while the entry is kept without one, so the
  // backslash is added back before comparing. Its size argument comes first, unlike in the calls
  // above.
  GetTempPathW(MAX_PATH, expected);
  EXPECT_EQ(temp + L"\\", expected);

  // The 32-bit system folder of 64-bit Windows is another folder.
  std::wstring wow64 = Entry(kFolderSystemWow64);
  if (!wow64.empty()) {
    EXPECT_TRUE(IsFolder(wow64)) << Utf8(wow64);
    EXPECT_NE(wow64, Entry(kFolderSystem));
  }

  std::vector<std::string> lines = log.Lines(0x7001F);
  ASSERT_EQ(lines.size(), 5u);
  // The trace shows the order of filling, which is not the index order. A search with rfind
  // limited to position 0 is a prefix test, so the paths after the bar are free to vary.
  const char* kOrder[] = {"2|", "3|", "0|", "1|", "4|"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].rfind(kOrder[i], 0), 0u) << lines[i];
  // The profile entries are not part of this step.
  for (unsigned index = kFolderProfiles; index < kSystemFolderTableSize; ++index) {
    EXPECT_EQ(SystemFolderEntry(index), nullptr);
  }
}

// What userenv reports, called directly; empty when the call fails.
std::wstring AllUsersProfileReported() {
  HMODULE userenv = LoadLibraryW(L"userenv.dll");
  auto query = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, LPDWORD)>(
      reinterpret_cast<void*>(GetProcAddress(userenv, "GetAllUsersProfileDirectoryW")));
  wchar_t path[260] = {};
  // The count goes in as the buffer size in characters and is updated by the call.
  DWORD cells = 260;
  std::wstring result = query && query(path, &cells) ? path : L"";
  FreeLibrary(userenv);
  return result;
}

TEST_F(SystemFolders, ProfileFoldersComeFromUserenv) {
  // Success is expected even where the all-users query fails; that failure shows up as an empty
  // entry, not as an error code.
  ASSERT_EQ(FillProfileFolders(), 0u);
  std::wstring profiles = Entry(kFolderProfiles);
  std::wstring allUsers = Entry(kFolderAllUsersProfile);
  std::wstring user = Entry(kFolderUserProfile);
  for (const std::wstring& path : {profiles, user}) {
    EXPECT_TRUE(IsAbsoluteDrivePath(path)) << Utf8(path);
    EXPECT_TRUE(IsFolder(path)) << Utf8(path);
  }
  // Wine's GetAllUsersProfileDirectoryW fails (122): the entry is then empty.
  EXPECT_EQ(allUsers, AllUsersProfileReported());
  if (!allUsers.empty()) {
    EXPECT_TRUE(IsFolder(allUsers)) << Utf8(allUsers);
  }

  // The user's profile lies in the profiles folder.
  EXPECT_EQ(_wcsnicmp(user.c_str(), (profiles + L"\\").c_str(), profiles.size() + 1), 0)
      << Utf8(user) << " / " << Utf8(profiles);
  wchar_t variable[MAX_PATH];
  ASSERT_NE(GetEnvironmentVariableW(L"USERPROFILE", variable, MAX_PATH), 0u);
  EXPECT_EQ(_wcsicmp(user.c_str(), variable), 0) << Utf8(user);
  // The fixture emptied the table, so null here proves that the profile step leaves the other
  // entries alone.
  for (unsigned index : {kFolderSystem, kFolderSystemWow64, kFolderWindows, kFolderDotNetRuntime}) {
    EXPECT_EQ(SystemFolderEntry(index), nullptr);
  }
}

}  // namespace
}  // namespace vel::testing
