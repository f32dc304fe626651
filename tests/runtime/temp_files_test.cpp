/*
 * Checks temporary names and the files created under them in the real temporary folder. A name
 * consists of that folder, a prefix, eight upper-case hexadecimal digits and a suffix, and asking
 * for a name creates no file. Creating a file works in two ways, chosen by whether the caller
 * passes a string for the name: with one, the file stays until it is deleted; without one, it
 * vanishes when its handle closes.
 */
#include "runtime/temp_files.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <string>

#include "runtime/file_ops.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  // The returned length excludes the terminator, and the path ends with a backslash, so a name can
  // be appended directly.
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, n);
}

bool IsUpperHex(std::wstring_view text) {
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  void TearDown() override { RuntimeShutdown(); }
};

TEST_F(TempFiles, NameShape) {
  const std::wstring folder = TempFolder();
  struct Case {
    const wchar_t* prefix;
    const wchar_t* suffix;
    const wchar_t* expectedPrefix;
    const wchar_t* expectedSuffix;
  } cases[] = {
      {nullptr, nullptr, L"", L".tmp"},
      {L"", L"", L"", L".tmp"},
      {L"VLS", L".rtf", L"VLS", L".rtf"},
      {L"pre_", nullptr, L"pre_", L".tmp"},
  };
  for (const auto& c : cases) {
    std::wstring name;
    ASSERT_EQ(TempFileName(c.prefix, c.suffix, name), 0u);
    std::wstring head = folder + c.expectedPrefix;
    std::wstring tail = c.expectedSuffix;
    // For VLS and .rtf the name is the folder plus 3 + 8 + 4 = 15 characters. A wrong length stops
    // the test before the pieces are cut out.
    ASSERT_EQ(name.size(), head.size() + 8 + tail.size()) << name;
    EXPECT_EQ(name.substr(0, head.size()), head);
    EXPECT_TRUE(IsUpperHex(std::wstring_view(name).substr(head.size(), 8))) << name;
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    EXPECT_FALSE(FileExists(name));
  }
  std::set<std::wstring> names;
  for (int i = 0; i < 50; ++i) {
    std::wstring name;
    ASSERT_EQ(TempFileName(nullptr, nullptr, name), 0u);
    names.insert(name);
  }
  // Random digits may repeat, so up to 4 of the 50 names may be duplicates.
  EXPECT_GT(names.size(), 45u);
}

TEST_F(TempFiles, CreateWithNameKeepsTheFile) {
  std::wstring name;
  UniqueHandle file;
  ASSERT_EQ(CreateTempFile(L"vel", L".dat", &name, file), 0u);
  ASSERT_TRUE(file);
  EXPECT_EQ(name.substr(0, TempFolder().size() + 3), TempFolder() + L"vel");
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), "abc", 3, &written, nullptr));
  // No sharing: nobody else may open it while it is ours.
  EXPECT_EQ(TestOpen(name, GENERIC_READ), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The handle shares nothing, so it must be closed before the file can be deleted.
  file.reset();
  EXPECT_EQ(FileSize(name), 3u);
  EXPECT_EQ(DeleteFileChecked(name), 0u);
}

TEST_F(TempFiles, CreateWithoutNameDeletesOnClose) {
  UniqueHandle file;
  ASSERT_EQ(CreateTempFile(L"velanon", nullptr, nullptr, file), 0u);
  ASSERT_TRUE(file);
  wchar_t path[MAX_PATH * 2] = {};
  ASSERT_NE(GetFinalPathNameByHandleW(file.get(), path, MAX_PATH * 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS), 0u);
  std::wstring name = path;
  if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
  EXPECT_TRUE(FileExists(name)) << name;
  file.reset();
  EXPECT_FALSE(FileExists(name)) << name;
}

TEST_F(TempFiles, CreateFailsWhenNoNameCanBeCreated) {
  // A prefix naming a folder that does not exist makes every attempt fail the same way.
  std::wstring name = L"unchanged";
  UniqueHandle file;
  EXPECT_EQ(CreateTempFile(L"no_such_folder_here\\x", nullptr, &name, file), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(file);
  // A failed creation empties the string instead of leaving its earlier content.
  EXPECT_EQ(name, L"");
}

}  // namespace
}  // namespace vel
