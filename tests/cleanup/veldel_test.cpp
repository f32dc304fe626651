// VelDel.exe as the setup program starts it: a child process with the block
// built by CleanupBlock as its environment, a stand-in for the setup process
// (fake_setup.cpp) that it must outlive, and real files and folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cleanup/cleanup_block.h"
#include "cleanup/cleanup_launch.h"
#include "runtime/handles.h"
#include "tests/support/child_process.h"

namespace vel {
namespace {

using namespace std::string_literals;

const std::wstring& VelDelPath() {
  static const std::wstring path = test::HostPathToWindows(VEL_VELDEL_EXE);
  return path;
}

const std::wstring& FakeSetupPath() {
  static const std::wstring path = test::HostPathToWindows(VEL_FAKE_SETUP_EXE);
  return path;
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n > 0 && temp[n - 1] == L'\\') --n;
  return std::wstring(temp, n);
}

// Removes a tree that a test left, whatever its attributes.
void RemoveTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";

// PendingFileRenameOperations as its strings: (source, target) pairs, a
// deletion having an empty target.
std::vector<std::wstring> PendingRenameStrings() {
  std::vector<std::wstring> strings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return strings;
  DWORD type = 0, size = 0;
  std::wstring data;
  if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
    data.resize(size / sizeof(wchar_t) + 1);
    RegQueryValueExW(key, kPendingRenames, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size / sizeof(wchar_t));
  }
  RegCloseKey(key);
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  if (data.empty()) return strings;
  for (std::size_t at = 0; at <= data.size();) {
    std::size_t end = data.find(L'\0', at);
    if (end == std::wstring::npos) end = data.size();
    strings.emplace_back(data.substr(at, end - at));
    at = end + 1;
  }
  if (strings.size() % 2 == 1) strings.emplace_back();  // a last deletion's empty target
  return strings;
}

// Whether the next restart deletes `path` (a source "\??\path" with an empty target).
bool ScheduledForDeletion(const std::wstring& path) {
  const std::vector<std::wstring> strings = PendingRenameStrings();
  const std::wstring source = L"\\??\\" + path;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
    if (CompareStringOrdinal(strings[i].c_str(), -1, source.c_str(), -1, TRUE) == CSTR_EQUAL && strings[i + 1].empty())
      return true;
  return false;
}

// Takes out again what a test handed to the next restart under `folder`.
void DropPendingRenamesUnder(const std::wstring& folder) {
  const std::vector<std::wstring> strings = PendingRenameStrings();
  const std::wstring prefix = L"\\??\\" + folder + L"\\";
  std::wstring data;
  bool dropped = false;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    const std::wstring& source = strings[i];
    if (source.size() >= prefix.size() &&
        CompareStringOrdinal(source.c_str(), static_cast<int>(prefix.size()), prefix.c_str(), -1, TRUE) == CSTR_EQUAL) {
      dropped = true;
      continue;
    }
    data += source + L'\0' + strings[i + 1] + L'\0';
  }
  if (!dropped) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (data.empty()) {
    RegDeleteValueW(key, kPendingRenames);
  } else {
    data += L'\0';
    RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

// A fresh folder under the Wine user's temporary folder, gone afterwards
// together with what the helper handed to the next restart under it.
class Scratch {
 public:
  Scratch() {
    static unsigned counter = 0;
    root_ = TempFolder() + L"\\vel_veldel_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
  }
  ~Scratch() {
    RemoveTree(root_);
    DropPendingRenamesUnder(root_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::wstring operator/(std::wstring_view name) const { return root_ + L"\\" + std::wstring(name); }
  std::wstring File(std::wstring_view name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
    std::wstring path = *this / name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "cannot create a test file";
    DWORD written = 0;
    WriteFile(h, "data", 4, &written, nullptr);
    CloseHandle(h);
    return path;
  }
  std::wstring Folder(std::wstring_view name) const {
    std::wstring path = *this / name;
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    return path;
  }

 private:
  std::wstring root_;
};

ULONGLONG Milliseconds(const FILETIME& t) {
  return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
}

struct Times {
  ULONGLONG created = 0;
  ULONGLONG exited = 0;
};

Times TimesOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  return {Milliseconds(created), Milliseconds(exited)};
}

struct HelperRun {
  DWORD id = 0;
  DWORD exitCode = STILL_ACTIVE;
  Times times;
};

// Waits for a started helper; one that does not end within a minute is ended
// and reported.
HelperRun Finish(UniqueHandle process, DWORD id) {
  HelperRun run;
  run.id = id;
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "VelDel.exe did not end";
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    return run;
  }
  GetExitCodeProcess(process.get(), &run.exitCode);
  run.times = TimesOf(process.get());
  return run;
}

// Starts the helper with an encoded block, as the setup program does.
HelperRun RunHelper(CleanupBlock& block) {
  UniqueHandle process;
  DWORD started = StartCleanupHelper(VelDelPath(), TempFolder(), block, &process);
  EXPECT_EQ(started, 0u) << "VelDel.exe did not start";
  if (started != 0) return {};
  const DWORD id = GetProcessId(process.get());
  return Finish(std::move(process), id);
}

// Starts the helper with an environment block given cell by cell (ending in
// its empty string), for blocks that the setup program never writes.
HelperRun RunHelperRaw(std::wstring_view environment) {
  std::wstring block(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  std::wstring folder = TempFolder();
  if (!CreateProcessW(VelDelPath().c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                      folder.c_str(), &startup, &info)) {
    ADD_FAILURE() << "VelDel.exe did not start: " << GetLastError();
    return {};
  }
  CloseHandle(info.hThread);
  return Finish(UniqueHandle(info.hProcess), info.dwProcessId);
}

// A process that holds `path` (when given) for `duration` ("forever" or
// milliseconds) and then exits; started() returns once the path is held.
class Holder {
 public:
  Holder(const std::wstring& duration, const std::wstring& path = L"") : path_(path) {
    std::wstring arguments = duration;
    if (!path.empty()) arguments += L" \"" + path + L"\"";
    started_ = child_.Start(FakeSetupPath(), arguments);
    EXPECT_TRUE(started_) << "the stand-in process did not start";
    if (started_ && !path.empty()) WaitUntilHeld();
  }
  DWORD id() const { return child_.id(); }
  HANDLE handle() const { return child_.handle(); }
  // Its exit code: 0 when it held the path for the whole time.
  DWORD Wait() {
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(child_.Wait(60000, &code)) << "the stand-in process did not end";
    return code;
  }

 private:
  // Asking for delete access fails with a sharing violation while the path is held.
  void WaitUntilHeld() {
    for (int i = 0; i < 1000 && child_.Running(); ++i) {
      HANDLE h = CreateFileW(path_.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) return;
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      Sleep(10);
    }
    ADD_FAILURE() << "the stand-in process never held the path";
  }

  std::wstring path_;
  test::ChildProcess child_;
  bool started_ = false;
};

// The id of a process that has ended and can no longer be opened. Wine keeps
// an ended process's object for about half a second after its last handle was
// closed; until then it opens like a live one.
DWORD EndedProcessId() {
  DWORD id = 0;
  {
    Holder ended(L"0");
    ended.Wait();
    id = ended.id();
  }
  for (int i = 0; i < 1000; ++i) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return id;
    CloseHandle(process);
    Sleep(10);
  }
  ADD_FAILURE() << "the ended process can still be opened";
  return id;
}

TEST(VelDelTest, WaitsForTheSetupThenDeletesWhatTheBlockNamesAndNothingElse) {
  Scratch scratch;
  const std::wstring app = scratch.Folder(L"App");
  const std::wstring held = scratch.File(L"App\\Setup.exe");
  const std::wstring readOnly = scratch.File(L"App\\readonly.txt", FILE_ATTRIBUTE_READONLY);
  const std::wstring system = scratch.File(L"App\\system.dat", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  const std::wstring sub = scratch.Folder(L"App\\Sub");
  const std::wstring inSub = scratch.File(L"App\\Sub\\d.txt");
  // Neighbours with names that begin like the named ones.
  const std::wstring sibling = scratch.Folder(L"App2");
  const std::wstring inSibling = scratch.File(L"App2\\Setup.exe");
  const std::wstring similar = scratch.File(L"App.txt");
  const std::wstring subSimilar = scratch.File(L"App\\Sub.txt");

  // The setup process holds its own file until it ends: deleting it (without
  // retries) succeeds only when the helper waited for that end.
  Holder setup(L"1500", held);
  CleanupBlock block(setup.id(), false);
  for (const std::wstring& path : {held, readOnly, system, inSub}) ASSERT_EQ(block.AddPath(path, false), 0u);
  // The folders go at their first attempt or never (App keeps a file that is
  // not named), so no retry delay hides the pause measured below.
  ASSERT_EQ(block.AddPath(sub, true), 0u);
  ASSERT_EQ(block.AddPath(app, false), 0u);
  HelperRun run = RunHelper(block);
  EXPECT_EQ(setup.Wait(), 0u) << "the setup stand-in lost its file while it ran";

  EXPECT_EQ(run.exitCode, 0u);
  for (const std::wstring& path : {held, readOnly, system, inSub, sub}) EXPECT_FALSE(Exists(path)) << path.c_str();
  EXPECT_TRUE(Exists(subSimilar)) << "not named";
  EXPECT_TRUE(Exists(app)) << "still holds a file that was not named";
  for (const std::wstring& path : {sibling, inSibling, similar}) EXPECT_TRUE(Exists(path)) << path.c_str();
  EXPECT_FALSE(ScheduledForDeletion(app)) << "flag U schedules nothing";
  // After the setup process ended the helper paused 2 s before deleting.
  Times setupTimes = TimesOf(setup.handle());
  EXPECT_GE(run.times.exited, setupTimes.exited + 1950);
}

TEST(VelDelTest, SetupThatHasEndedIsNotWaitedFor) {
  struct Case {
    const char* name;
    bool idOfEndedProcess;  // otherwise no id (0)
  };
  for (Case c : {Case{"ended process", true}, Case{"id 0", false}}) {
    Scratch scratch;
    const std::wstring file = scratch.File(L"a.txt");
    const std::wstring folder = scratch.Folder(L"F");
    HelperRun run;
    // Wine may hand the ended process's id to the helper itself, which would
    // then wait for its own end: start again with another ended id.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const DWORD setupId = c.idOfEndedProcess ? EndedProcessId() : 0;
      CleanupBlock block(setupId, true);
      ASSERT_EQ(block.AddPath(file, false), 0u);
      ASSERT_EQ(block.AddPath(folder, true), 0u);
      UniqueHandle process;
      ASSERT_EQ(StartCleanupHelper(VelDelPath(), TempFolder(), block, &process), 0u);
      if (setupId != 0 && GetProcessId(process.get()) == setupId) {
        TerminateProcess(process.get(), 1);
        continue;
      }
      run = Finish(std::move(process), 0);
      break;
    }
    EXPECT_EQ(run.exitCode, 0u) << c.name;
    EXPECT_FALSE(Exists(file)) << c.name;
    EXPECT_FALSE(Exists(folder)) << c.name;
    // No wait and no pause: the whole run is far shorter than the 2 s pause.
    EXPECT_LT(run.times.exited - run.times.created, 2000u) << c.name;
  }
}

TEST(VelDelTest, HeldPathsAreRetriedOrLeftAsTheBlockSays) {
  struct Case {
    const char* name;
    bool folder;
    bool retry;
    bool schedule;
    const wchar_t* holdFor;
    bool gone;
  };
  const Case cases[] = {
      // The retries wait 500, 1000, 2000 and 4000 ms: a path released after
      // 1.2 s goes at the third attempt.
      {"retried file released", false, true, true, L"1200", true},
      {"retried folder released", true, true, true, L"1200", true},
      {"one attempt, flag U", false, false, false, L"4000", false},
      {"one attempt, flag B", false, false, true, L"4000", false},
      {"retried folder, flag U", true, true, false, L"forever", false},
      {"retried file, flag B", false, true, true, L"forever", false},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    const std::wstring path = c.folder ? scratch.Folder(L"held") : scratch.File(L"held.txt");
    const std::wstring after = scratch.File(L"after.txt");
    Holder holder(c.holdFor, path);
    CleanupBlock block(0, c.schedule);
    ASSERT_EQ(block.AddPath(path, c.retry), 0u);
    ASSERT_EQ(block.AddPath(after, false), 0u);
    HelperRun run = RunHelper(block);
    EXPECT_EQ(run.exitCode, 0u) << c.name;
    EXPECT_EQ(Exists(path), !c.gone) << c.name;
    EXPECT_EQ(ScheduledForDeletion(path), !c.gone && c.schedule) << c.name;
    EXPECT_FALSE(Exists(after)) << c.name << ": the next entry is still handled";
  }
}

TEST(VelDelTest, FolderThatStillHoldsFilesStaysAndIsScheduledWithFlagB) {
  for (bool schedule : {false, true}) {
    Scratch scratch;
    const std::wstring folder = scratch.Folder(L"Product");
    const std::wstring kept = scratch.File(L"Product\\user data.txt");
    CleanupBlock block(0, schedule);
    ASSERT_EQ(block.AddPath(folder, false), 0u);
    HelperRun run = RunHelper(block);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(folder));
    EXPECT_EQ(ScheduledForDeletion(folder), schedule);
    EXPECT_FALSE(ScheduledForDeletion(kept)) << "only the named path is scheduled";
  }
}

TEST(VelDelTest, MissingPathsAndOtherStringsAreSkipped) {
  Scratch scratch;
  const std::wstring missing = scratch / L"never there.txt";
  const std::wstring missingFolder = scratch / L"gone\\sub";
  const std::wstring notEntry = scratch.File(L"q.txt");
  const std::wstring lowerCase = scratch.File(L"lower.txt");
  const std::wstring deleted = scratch.File(L"deleted.txt");
  std::wstring block = L"I=0BP=" + missing + L"\0"s + L"P=*" + missingFolder + L"\0"s + L"Q=" + notEntry + L"\0"s +
                       L"p=" + lowerCase + L"\0"s + L" P=" + lowerCase + L"\0"s + L"P=" + deleted + L"\0"s + L"\0"s;
  HelperRun run = RunHelperRaw(block);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(Exists(deleted));
  EXPECT_TRUE(Exists(notEntry));
  EXPECT_TRUE(Exists(lowerCase));
  EXPECT_FALSE(ScheduledForDeletion(missing)) << "a missing path is simply done";
  // Retrying a missing path would take 7.5 s; a missing path is done at once.
  EXPECT_LT(run.times.exited - run.times.created, 2000u);
}

TEST(VelDelTest, FullBlockReachesTheHelperWhole) {
  Scratch scratch;
  const std::wstring first = scratch.File(L"first.txt");
  const std::wstring last = scratch.File(L"last.txt");
  CleanupBlock block(0, true);
  ASSERT_EQ(block.AddPath(first, false), 0u);
  // Missing paths (each done at once) fill the block up to room for the last entry.
  const std::wstring filler = scratch / (L"missing\\" + std::wstring(200, L'm'));
  while (block.cells() + 2 + filler.size() + 1 + (2 + last.size() + 1) <= kCleanupBlockCells)
    ASSERT_EQ(block.AddPath(filler, false), 0u);
  std::wstring tail = scratch / L"t";
  while (block.cells() + 2 + tail.size() + 1 + (2 + last.size() + 1) <= kCleanupBlockCells) tail += L't';
  tail.pop_back();
  ASSERT_EQ(block.AddPath(tail, false), 0u);
  ASSERT_EQ(block.AddPath(last, false), 0u);
  ASSERT_EQ(block.cells(), kCleanupBlockCells);
  HelperRun run = RunHelper(block);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(last)) << "the block's last entry was not reached";
}

TEST(VelDelTest, BlockThatIsNotUnderstoodEndsWith87AndDeletesNothing) {
  Scratch scratch;
  const std::wstring file = scratch.File(L"a.txt");
  const std::wstring entry = L"P=" + file + L"\0"s;
  const std::wstring blocks[] = {
      L"X=1\0I=0B"s + entry + L"\0"s,
      entry + L"I=0B" + entry + L"\0"s,
      L"I=4294967296B"s + entry + L"\0"s,
      L"i=0B"s + entry + L"\0"s,
  };
  for (const std::wstring& block : blocks) {
    HelperRun run = RunHelperRaw(block);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << block.substr(0, 14).c_str();
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(ScheduledForDeletion(file));
  }
}

}  // namespace
}  // namespace vel
