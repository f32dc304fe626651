// The built-in string table as linked into every program of the library.
#include "containers/builtin_strings.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_layout.h"
#include "containers/resource_load.h"
#include "containers/resource_modules.h"
#include "containers/resource_strings.h"
#include "runtime/runtime_context.h"

namespace vel {
namespace {

// german is null where the table has no German text for the id.
struct Row {
  uint16_t id;
  const char8_t* english;
  const char8_t* german;
};
// Expands the table a second time, straight from its source list, so the tests can compare the
// linked container with it.
constexpr Row kRows[] = {
#define VEL_BUILTIN_STRING(id, name, english, german) {id, english, german},
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

class BuiltinStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    ASSERT_EQ(LoadResourceContainer(nullptr, kResourceContainerId, &block_), 0u);
  }
  void TearDown() override {
    // The run's lookup was given a raw pointer to the block, so it is cleared before the block is
    // freed; the runtime goes down last.
    SetRunResources(nullptr, 0);
    block_.reset();
    RuntimeShutdown();
  }
  // Checks with EXPECT because ASSERT cannot be used in a function that returns a value. The 2048
  // characters must hold the longest text asked for.
  std::wstring Load(uint16_t id, uint32_t language) {
    wchar_t buffer[2048];
    DWORD error = LoadResourceString(block_.get(), id, language, buffer, 2048);
    EXPECT_EQ(error, 0u) << "id " << id << " language " << std::hex << language;
    return buffer;
  }
  ResourceContainerBlock block_;
};

TEST_F(BuiltinStringsTest, LinkedProgramFindsCommandLineHelp) {
  // The container holds languages 0 and 1031 only, so US English (0x0409) reaches the default text
  // through the fallbacks. The closing %s comes back as stored, since the lookup fills in nothing.
  EXPECT_EQ(Load(kStringCommandLineHelp, 0x0409 | kLanguageFallbacks),
            L"Common command line options (use /help for online docs):\r\n\r\n"
            L"/b0\tDo not reboot (/b2 to force reboot)\r\n/f\tForce installation even if errors occur\r\n"
            L"/q\tQuiet installation (/q2 for no GUI at all)\r\n\r\n%s");
  // Through the run's lookup, as the setup core uses it.
  SetRunResources(block_.get(), 1031);
  // The first 28 characters reach up to and including the space after "options". Under 1031 the
  // help is still the default text while the next string is German, so the fallback works string
  // by string.
  EXPECT_EQ(LoadRunString(kStringCommandLineHelp).substr(0, 28), L"Common command line options ");
  EXPECT_EQ(LoadRunString(kStringInitializationError), L"Fehler bei der Initialisierung des Setups");
}

TEST_F(BuiltinStringsTest, ShippedInTheCompressedForm) {
  ModuleResource resource;
  // Goes to the raw resource bytes, because the block loaded by the fixture is what the loader
  // made of them.
  ASSERT_TRUE(FindModuleResource(nullptr, MAKEINTRESOURCEW(kResourceContainerType),
                                 MAKEINTRESOURCEW(kResourceContainerId), &resource));
  namespace L = resource_layout;
  uint32_t tag = 0;
  ASSERT_EQ(VerifyWrapper(resource.data, resource.size, &tag), 0u);
  EXPECT_EQ(tag, L::kTagLzma);
  // The LZMA property byte packs (pb * 5 + lp) * 9 + lc; 0x5D is 93, which means pb 2, lp 0 and lc
  // 3.
  EXPECT_EQ(L::Get(resource.data, L::kLzmaPropertyByte), 0x5Du);
  // 16 << 20 is 16777216 bytes, a dictionary of 16 MiB.
  EXPECT_EQ(L::Get(resource.data, L::kLzmaDictionary), 16u << 20);
}

TEST_F(BuiltinStringsTest, DefaultAndGermanTexts) {
  struct Case {
    uint16_t id;
    LANGID language;
    const wchar_t* text;
  };
  // Swiss German, 0x0807, and 1031, which is 0x0407, share the primary language 7 in their low ten
  // bits, so the first finds the second's text. French (1036) and language 0 end at the default.
  const Case cases[] = {
      {kStringOk, 1031, L"OK"},  // no German entry: the default
      {kStringCancel, 1031, L"Abbrechen"},
      {kStringCancel, 0x0807, L"Abbrechen"},  // Swiss German
      {kStringCancel, 1036, L"Cancel"},
      {kStringCancel, 0, L"Cancel"},
      {kStringKilobytes, 1031, L" KB"},
      {kStringAlreadyRunning, 1031, L"The product installer is already running"},
      {kStringPackageFilter, 1033, L"Installation packages|*.exe;*.vez|"},
      {kStringFileInUseRetry, 1033,
       L"%s\r\n\r\nError %lu while installing this file:\r\n%s\r\n\r\nPlease close all other applications, then "
       L"click Retry.\r\nAlternatively, click Cancel to skip this file and install it later.\r\nThis will require a "
       L"system restart."},
      {kStringRestartToResume, 1033,
       L"The system must be restarted before the installation can continue.\r\n\r\nPlease close all other "
       L"applications, then click OK to restart the system.\r\n\r\nAfter the restart, log on as user <LogonUser>. "
       L"The installation will automatically resume."},
      {kStringBack, 1031, L"< &Zur\u00FCck"},
      {kStringActionInstallPrerequisites, 1033, L"Installing prerequisites"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.id, c.language | kLanguageFallbacks), c.text) << c.id;
  wchar_t buffer[8];
  // 482 lies inside a range of used ids but has no text in any language, so even the fallbacks
  // find nothing. The buffer can be tiny because no text is copied.
  EXPECT_EQ(LoadResourceString(block_.get(), 482, kLanguageFallbacks, buffer, 8),
            DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// The container holds exactly the table: type 6 only, every id of the four
// ranges but 482 in language 0, and in 1031 all but six of them.
TEST_F(BuiltinStringsTest, EveryIdAndLanguage) {
  // The four ranges give 18, 39, 9 and 65 ids, 131 in total; with the six default-only ids taken
  // off, 125 remain in German.
  std::set<uint16_t> expected;
  for (int id = 64; id <= 81; ++id) expected.insert(uint16_t(id));
  for (int id = 256; id <= 294; ++id) expected.insert(uint16_t(id));
  for (int id = 480; id <= 489; ++id)
    if (id != 482) expected.insert(uint16_t(id));
  for (int id = 512; id <= 576; ++id) expected.insert(uint16_t(id));
  const std::set<uint16_t> defaultOnly = {64, 78, 79, 80, 488, 489};

  std::set<uint16_t> listed;
  for (const Row& row : kRows) {
    // A set would swallow a duplicate id silently, so the result of the insert is checked.
    EXPECT_TRUE(listed.insert(row.id).second) << "listed twice: " << row.id;
    // Compares both ways: a missing translation outside defaultOnly fails, and so does a new
    // translation of an id listed there.
    EXPECT_EQ(row.german == nullptr, defaultOnly.count(row.id) == 1) << row.id;
  }
  EXPECT_EQ(listed, expected);

  namespace L = resource_layout;
  EXPECT_EQ(L::Get(block_.get(), L::kTypeCount), 1u);
  std::set<uint16_t> enumerated;
  // The callback is a plain function pointer, so the lambda captures nothing and the set travels
  // through the context argument.
  EXPECT_EQ(EnumResourceIds(block_.get(), kResourceString,
                            [](const uint8_t*, uint16_t, uint16_t id, void* context) {
                              static_cast<std::set<uint16_t>*>(context)->insert(id);
                              return 1;
                            },
                            &enumerated),
            0u);
  EXPECT_EQ(enumerated, expected);
  for (uint16_t id : expected) {
    ResourceEntry entry;
    EXPECT_EQ(FindResourceEntry(block_.get(), kResourceString, id, 0, &entry), 0u) << id;
    // Asks for the exact language without fallbacks, so a missing German entry is reported here,
    // where Load would return the default text.
    const DWORD german = FindResourceEntry(block_.get(), kResourceString, id, 1031, &entry);
    EXPECT_EQ(german, defaultOnly.count(id) ? DWORD(ERROR_RESOURCE_LANG_NOT_FOUND) : 0u) << id;
  }
}

// A translation takes the caller's values in the same order: every
// placeholder and variable reference of the default text, and only those.
TEST_F(BuiltinStringsTest, GermanKeepsPlaceholdersInOrder) {
  // The bar counts as a token because it separates the parts of file filters: "Installation
  // packages|*.exe;*.vez|" yields two bars. The tokens are pure ASCII and so cannot match inside a
  // multi-byte UTF-8 character.
  const std::regex token(R"(%(?:s|lu|u|d|Iu)|<[A-Za-z]+>|\|)");
  auto tokens = [&](const char8_t* text) {
    std::string s(reinterpret_cast<const char*>(text));
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), token); it != std::sregex_iterator(); ++it)
      out.push_back(it->str());
    return out;
  };
  for (const Row& row : kRows) {
    if (!row.german) continue;
    EXPECT_EQ(tokens(row.german), tokens(row.english)) << row.id;
    // Texts that start or end with a line break keep it.
    const std::string en(reinterpret_cast<const char*>(row.english));
    const std::string de(reinterpret_cast<const char*>(row.german));
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(en.rfind("\r\n", 0) == 0, de.rfind("\r\n", 0) == 0) << row.id;
    EXPECT_EQ(en.ends_with("\r\n"), de.ends_with("\r\n")) << row.id;
  }
}

}  // namespace
}  // namespace vel
