/*
 * Exercises RegQueryString against real registry values. Each test works in a key of its own under
 * HKEY_CURRENT_USER, which the fixture creates and deletes. Values are stored as raw bytes with a
 * chosen type, then read back as text, so the tests control terminators and byte counts exactly.
 */
#include "runtime/registry_query.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/handles.h"

namespace vel {
namespace {

class RegistryQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's key.
    path_ = L"Software\\VelTest\\RegQuery" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.out(),
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // Windows keeps a deleted key until its last handle is closed, so the handle goes first.
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    ASSERT_EQ(RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  }
  std::wstring path_;
  UniqueKey key_;
};

TEST_F(RegistryQueryTest, StringTypes) {
  const wchar_t text[] = L"C:\\Program Files";
  Set(L"sz", REG_SZ, text, sizeof(text));
  const wchar_t expand[] = L"%SystemRoot%\\x";
  Set(L"expand", REG_EXPAND_SZ, expand, sizeof(expand));
  std::wstring out;
  EXPECT_EQ(RegQueryString(key_.get(), L"sz", out), 0u);
  EXPECT_EQ(out, text);
  EXPECT_EQ(RegQueryString(key_.get(), L"expand", out), 0u);
  EXPECT_EQ(out, expand);  // not expanded
}

TEST_F(RegistryQueryTest, OtherTypesAndMissingValuesGiveEmptyText) {
  DWORD number = 7;
  Set(L"dword", REG_DWORD, &number, sizeof(number));
  const wchar_t multi[] = L"a\0b\0";
  Set(L"multi", REG_MULTI_SZ, multi, sizeof(multi));
  // The old content makes the emptiness check meaningful: a failed query must clear the string,
  // not just leave it untouched.
  std::wstring out = L"left over";
  EXPECT_EQ(RegQueryString(key_.get(), L"dword", out), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(out.empty());
  out = L"left over";
  EXPECT_EQ(RegQueryString(key_.get(), L"multi", out), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(out.empty());
  out = L"left over";
  EXPECT_EQ(RegQueryString(key_.get(), L"missing", out), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(out.empty());
}

TEST_F(RegistryQueryTest, UnterminatedLongAndEmbeddedNul) {
  // Stored without a terminator, an odd byte count, longer than the first read.
  std::wstring longText(5000, L'x');
  // This stores 5000 * 2 + 1 = 10001 bytes. The odd byte is half a unit and must be dropped,
  // leaving exactly 5000 characters.
  Set(L"long", REG_SZ, longText.c_str(), static_cast<DWORD>(longText.size() * sizeof(wchar_t) + 1));
  std::wstring out;
  EXPECT_EQ(RegQueryString(key_.get(), L"long", out), 0u);
  EXPECT_EQ(out, longText);
  // All 13 units are stored, 26 bytes, yet the text ends at the first NUL.
  const wchar_t cut[] = L"first\0second";
  Set(L"cut", REG_SZ, cut, sizeof(cut));
  EXPECT_EQ(RegQueryString(key_.get(), L"cut", out), 0u);
  EXPECT_EQ(out, L"first");
  // A value of zero bytes is valid empty text, not an error.
  Set(L"empty", REG_SZ, L"", 0);
  out = L"x";
  EXPECT_EQ(RegQueryString(key_.get(), L"empty", out), 0u);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vel
