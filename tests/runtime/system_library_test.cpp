/*
 * Exercises system library loading and export lookup against the real Windows loader, comparing
 * the returned handle or address, the error code and the trace lines. RuntimeInit and
 * RuntimeShutdown surround each test. Where tracing matters, a LogCapture is created before the
 * calls and its lines are then fetched by code: 0x70009 for a loaded library, 0x7000A for a failed
 * load, 0x7000B for a found export and 0x7000C for a failed lookup.
 */
#include "runtime/system_library.h"

#include <gtest/gtest.h>

#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"

namespace vel {
namespace {

using vel::testing::LogCapture;
using vel::testing::Utf8;

class SystemLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(SystemLibraryTest, BareNameLoadsFromTheSystemFolder) {
  LogCapture log(L"syslib_folder");
  const std::wstring& folder = SystemFolder();
  ASSERT_FALSE(folder.empty());
  // Starts nonzero, so the check for 0 below proves that a successful load writes the error
  // itself.
  DWORD error = 99;
  HMODULE module = LoadSystemLibrary(L"sxs.dll", kLibInSystemFolder, &error);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(error, 0u);
  wchar_t loaded[MAX_PATH];
  GetModuleFileNameW(module, loaded, MAX_PATH);
  std::wstring expected = folder + L"\\sxs.dll";
  EXPECT_EQ(_wcsicmp(loaded, expected.c_str()), 0) << Utf8(loaded);
  auto lines = log.Lines(0x70009);
  ASSERT_EQ(lines.size(), 1u);
  // rfind from position 0 can match only at the start: the line must begin with the full path and
  // a bar, while what follows the bar is left open.
  EXPECT_EQ(lines[0].rfind(Utf8(expected) + "|", 0), 0u) << lines[0];
}

TEST_F(SystemLibraryTest, PathBuilding) {
  std::wstring path;
  // A name with a backslash is used unchanged, whatever the bits.
  for (unsigned where : {0u, 1u, 2u, 3u}) {
    ASSERT_EQ(SystemLibraryPath(L"sub\\x.dll", where, path), 0u);
    EXPECT_EQ(path, L"sub\\x.dll");
  }
  ASSERT_EQ(SystemLibraryPath(L"x.dll", 0, path), 0u);
  EXPECT_EQ(path, L"x.dll");
  ASSERT_EQ(SystemLibraryPath(L"x.dll", kLibFullPath, path), 0u);
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  std::wstring expected = current;
  if (expected.back() != L'\\') expected += L'\\';
  EXPECT_EQ(path, expected + L"x.dll");
  // Bit 0 wins over bit 1.
  ASSERT_EQ(SystemLibraryPath(L"x.dll", kLibInSystemFolder | kLibFullPath, path), 0u);
  EXPECT_EQ(path, SystemFolder() + L"\\x.dll");
  // A path that would not fit in 260 cells is refused rather than cut off.
  std::wstring longName(270, L'a');
  // The 270 letters alone exceed 260 cells, so the refusal does not depend on how long the system
  // folder is.
  EXPECT_EQ(SystemLibraryPath(longName.c_str(), kLibInSystemFolder, path), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(SystemLibraryTest, RecordedSystemFolderIsUsed) {
  // Taken as a copy, so that the recorded folder can be put back once the test has replaced it.
  std::wstring saved = SystemFolder();
  SetSystemFolder(L"C:\\Elsewhere");
  std::wstring path;
  SystemLibraryPath(L"y.dll", kLibInSystemFolder, path);
  EXPECT_EQ(path, L"C:\\Elsewhere\\y.dll");
  SetSystemFolder(saved);
}

TEST_F(SystemLibraryTest, FailureLeavesTheErrorAndOneTraceLine) {
  LogCapture log(L"syslib_fail");
  DWORD error = 0;
  EXPECT_EQ(LoadSystemLibrary(L"vel-no-such-library.dll", kLibInSystemFolder, &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The failed load also produces a trace line, and that must not disturb the thread's last error.
  EXPECT_EQ(GetLastError(), error);
  EXPECT_TRUE(log.Lines(0x70009).empty());
  auto lines = log.Lines(0x7000A);
  ASSERT_EQ(lines.size(), 1u);
  // 126 is ERROR_MOD_NOT_FOUND in decimal, written after the full path that was tried.
  EXPECT_EQ(lines[0], Utf8(SystemFolder()) + "\\vel-no-such-library.dll|126");
  EXPECT_EQ(LoadSystemLibrary(L"vel-no-such-library.dll", 0, nullptr), nullptr);  // no error pointer
}

TEST_F(SystemLibraryTest, ResolveExportTraces) {
  LogCapture log(L"syslib_export");
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  DWORD error = 99;
  FARPROC entry = ResolveExport(kernel32, "GetTickCount", &error);
  EXPECT_EQ(entry, GetProcAddress(kernel32, "GetTickCount"));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(ResolveExport(kernel32, "VelNoSuchExport", &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A library that failed to load never turns into a lookup in the executable.
  EXPECT_EQ(ResolveExport(nullptr, "GetTickCount", &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  auto ok = log.Lines(0x7000B);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_NE(ok[0].find("|GetTickCount|"), std::string::npos) << ok[0];
  auto failed = log.Lines(0x7000C);
  // In call order: the unknown name in a valid module gives 127, ERROR_PROC_NOT_FOUND, and the
  // null module gives 126.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_NE(failed[0].find("|VelNoSuchExport|127"), std::string::npos) << failed[0];
  EXPECT_NE(failed[1].find("|GetTickCount|126"), std::string::npos) << failed[1];
}

}  // namespace
}  // namespace vel
