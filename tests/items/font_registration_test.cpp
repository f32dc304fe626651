// Fonts under Wine: which Fonts values a removal deletes (the same path, or
// only its file name, also through REG_EXPAND_SZ) and which it leaves (another
// file's), the undo that writes a deleted value back, and a file without a
// font that leaves the value found. Each case uses a title of its own under
// the prefix's real Fonts key and deletes it again.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "items/font_registration.h"
#include "runtime/random.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

constexpr wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

struct FontsValue {
  std::wstring title = L"Vel Test Font " + std::to_wstring(RandomNext64());
  ~FontsValue() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kFontsKey, title.c_str()); }
  void Write(DWORD type, const std::wstring& data) const {
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kFontsKey, title.c_str(), type, data.c_str(),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // The stored data, or "(none)".
  std::wstring Read() const {
    wchar_t buffer[MAX_PATH] = {};
    DWORD bytes = sizeof(buffer);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kFontsKey, title.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                     RRF_NOEXPAND, nullptr, buffer, &bytes) != ERROR_SUCCESS)
      return L"(none)";
    return buffer;
  }
};

const std::wstring kPath = L"C:\\Program Files\\Vel Font Test\\box.ttf";

TEST(FontRegistration, RemovalDeletesOnlyTheValueNamingThisFile) {
  SetEnvironmentVariableW(L"VEL_FONT_TEST_DIR", L"C:\\Program Files\\Vel Font Test");
  struct Case {
    const char* name;
    DWORD type;
    std::wstring stored;
    bool deleted;
  } cases[] = {
      {"the same path", REG_SZ, kPath, true},
      {"the same path in other case", REG_SZ, L"c:\\program files\\vel font test\\BOX.TTF", true},
      {"only the file name", REG_SZ, L"box.ttf", true},
      {"an expanded path", REG_EXPAND_SZ, L"%VEL_FONT_TEST_DIR%\\box.ttf", true},
      {"another file's path", REG_SZ, L"C:\\Other\\box.ttf", false},
      {"another file name", REG_SZ, L"other.ttf", false},
  };
  for (const Case& c : cases) {
    FontsValue value;
    value.Write(c.type, c.stored);
    FontChange change;
    EXPECT_TRUE(RegisterFont(kPath, value.title, false, change)) << c.name;
    EXPECT_EQ(value.Read(), c.deleted ? L"(none)" : c.stored) << c.name;
    EXPECT_EQ(change.valueReplaced, c.deleted) << c.name;
    // The rollback of the removal writes back exactly what was deleted.
    UndoFontChange(kPath, value.title, false, change);
    EXPECT_EQ(value.Read(), c.stored) << c.name;
  }
}

TEST(FontRegistration, AFileWithoutAFontFailsAndKeepsTheValue) {
  wchar_t folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"vel_not_a_font_" + std::to_wstring(RandomNext64()) + L".ttf";
  { std::ofstream(std::filesystem::path(path)) << "plain text, no font tables\n"; }
  FontsValue value;
  value.Write(REG_SZ, L"earlier.ttf");
  FontChange change;
  EXPECT_FALSE(RegisterFont(path, value.title, true, change));
  EXPECT_EQ(value.Read(), L"earlier.ttf");
  EXPECT_FALSE(change.tableChanged);
  EXPECT_FALSE(change.valueReplaced);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace vel::testing
