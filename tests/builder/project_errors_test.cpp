// Broken project files and the message each must give.
#include <gtest/gtest.h>

#include <string>

#include "builder/project_parser.h"
#include "builder/text_convert.h"

namespace vel::builder {
namespace {

// A valid project; each case replaces one marked line or appends text.
const char* const kBase =
    "[product]\n"                                              // 1
    "name = \"Demo\"\n"                                         // 2
    "version = \"1.2.3\"\n"                                     // 3
    "publisher = \"Example\"\n"                                 // 4
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\n"  // 5
    "default_folder = \"<ProgramFilesFolder>\\\\Demo\"\n"       // 6
    "languages = [1033, 1031]\n";                               // 7

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  // A piece that is not found fails the test, as the case would otherwise run on the unchanged,
  // valid base. ASSERT_NE cannot be used here, because it returns without a value and this
  // function returns a string.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reduces a parse to its message for the tests that expect failure; the parsed project is thrown
// away. The text is handed over in memory, and "p.toml" is the name that appears at the front of
// the messages.
std::wstring ParseMessage(const std::string& text) {
  Project project;
  std::wstring message;
  DWORD error = ParseProjectText(text, L"p.toml", L".\\", project, message);
  // No expected message has this form, so a broken project that is accepted shows up as a plain
  // mismatch.
  if (error == 0) return L"(no error)";
  return message;
}

// The broken cases are edits of this base, so it has to parse by itself. If this test fails,
// messages in the other tests may come from the base and not from the edit.
TEST(ProjectParser, ValidBaseParses) {
  Project project;
  std::wstring message;
  ASSERT_EQ(ParseProjectText(kBase, L"p.toml", L".\\", project, message), 0u) << WideToUtf8(message);
  EXPECT_EQ(project.product.name, L"Demo");
  // "1.2.3" is split at its dots, so part 0 is 1 and part 2 is 3.
  EXPECT_EQ(project.product.versionParts[0], 1);
  EXPECT_EQ(project.product.versionParts[2], 3);
  ASSERT_EQ(project.languages.size(), 2u);
  // The languages keep the order of the list, 1033 before 1031.
  EXPECT_EQ(project.languages[0].id, 1033);
  // The project gives no code page; 1252 is derived from language 1031.
  EXPECT_EQ(project.languages[1].codePage, 1252);
  // The GUID text is kept with its braces, as written.
  EXPECT_EQ(project.product.productCodeText, L"{11111111-2222-3333-4444-555555555555}");
  // The base sets no log name, so the product name takes its place.
  EXPECT_EQ(project.product.logName, L"Demo");
}

// The text is an owned string because the cases put it together at run time from the base and an
// edit; label and message are literals that outlive the table.
struct BrokenCase {
  const char* what;
  std::string text;
  const wchar_t* message;
};

// Gives the base as a std::string, so that a case can write Base() + "..." or "..." + Base(). With
// the bare pointer kBase, adding a literal would not compile.
std::string Base() { return kBase; }

// Names that are not one plain file name: a device, a climb, a name Windows
// would shorten, one longer than a file system takes.
TEST(ProjectParser, AFileNameMustBePlain) {
  // "com1.txt" shows that an extension does not turn a device name into a plain one. The last name
  // has 256 characters, one more than the 255 the message allows.
  for (const std::string& name : std::vector<std::string>{"NUL", "..", "com1.txt", "trailing.", std::string(256, 'a')}) {
    const std::string project = Base() + "[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n"
                                         "[[components.files]]\nsource = \"a.txt\"\nname = \"" + name + "\"\n";
    // The name is widened character by character, which is correct because the names in the list
    // are pure ASCII.
    EXPECT_EQ(ParseMessage(project),
              L"p.toml:13:1: key 'components[1].files[1].name' must be a plain file name (no separator, not . or .., "
              L"not a device name such as NUL, at most 255 characters), not '" + std::wstring(name.begin(), name.end()) + L"'");
  }
}

TEST(ProjectParser, BrokenProjectsGiveTheirMessages) {
  // Some inputs sit exactly on an edge. 17179869184G is 2^34 times 2^30, which is 2^64 and would
  // wrap to 0, an allowed volume size, so the overflow has to be noticed. A register_order of
  // 0x80000000 is one above the largest signed 32-bit number. "en-US" resolves to 1033 and so
  // repeats it, and "core" repeats "Core", because names are compared without regard to case. The
  // case of the unset password variable needs VEL_TEST_UNSET_PASSWORD to be absent from the
  // environment the test runs in.
  const BrokenCase cases[] = {
      {"unknown key", Replace(Base(), "name = ", "nmae = \"x\"\nname = "),
       L"p.toml:2:1: unknown key 'nmae' in [product]"},
      {"unknown top-level key", "colour = 1\n" + Base(), L"p.toml:1:1: unknown key 'colour' at the top level"},
      {"wrong type", Replace(Base(), "version = \"1.2.3\"", "version = 1"),
       L"p.toml:3:11: key 'product.version' must be a string, not an integer"},
      {"missing key", Replace(Base(), "publisher = \"Example\"\n", ""),
       L"p.toml:1:1: missing required key 'product.publisher' in [product]"},
      {"missing table", "readme = \"r.txt\"\n", L"p.toml:1:1: missing required table [product]"},
      {"syntax", Replace(Base(), "name = \"Demo\"", "name = "),
       L"p.toml:2:8: Error while parsing key-value pair: expected value, saw '\\n'"},
      {"bad guid", Replace(Base(), "{11111111-2222-3333-4444-555555555555}", "{1111}"),
       L"p.toml:5:16: key 'product.product_code' must be a GUID such as {12345678-9ABC-DEF0-1234-56789ABCDEF0}, not "
       L"'{1111}'"},
      {"bad version", Replace(Base(), "1.2.3", "1.x"),
       L"p.toml:3:11: key 'product.version' must be two to four numbers from 0 to 65535 separated by dots, not '1.x'"},
      {"empty languages", Replace(Base(), "[1033, 1031]", "[]"),
       L"p.toml:7:13: key 'product.languages' must name at least one language"},
      {"bad language", Replace(Base(), "[1033, 1031]", "[1033, \"xx-nowhere\"]"),
       L"p.toml:7:20: 'product.languages[2]': unknown locale name 'xx-nowhere'"},
      {"language twice", Replace(Base(), "[1033, 1031]", "[1033, \"en-US\"]"),
       L"p.toml:7:20: language 1033 is listed twice"},
      {"archive format", Base() + "[archive]\nformat = \"bzip2\"\n",
       L"p.toml:9:10: key 'archive.format' must be one of zlib, lzma, lzma2, not 'bzip2'"},
      {"archive level", Base() + "[archive]\nlevel = 12\n", L"p.toml:9:9: key 'archive.level' must lie between 0 and 9"},
      {"volume size unit", Base() + "[archive]\nvolume_size = \"3X\"\n",
       L"p.toml:9:15: key 'archive.volume_size' must be a number of bytes or a text such as \"650M\" (units K, M, G), "
       L"not '3X'"},
      {"volume too small", Base() + "[archive]\nvolume_size = 100\n",
       L"p.toml:9:15: key 'archive.volume_size' must be 0 or at least 4096 bytes"},
      {"volume size negative text", Base() + "[archive]\nvolume_size = \"-1\"\n",
       L"p.toml:9:15: key 'archive.volume_size' must be a number of bytes or a text such as \"650M\" (units K, M, G), "
       L"not '-1'"},
      {"volume size signed text", Base() + "[archive]\nvolume_size = \" +5M\"\n",
       L"p.toml:9:15: key 'archive.volume_size' must be a number of bytes or a text such as \"650M\" (units K, M, G), "
       L"not ' +5M'"},
      {"volume size past 64 bits", Base() + "[archive]\nvolume_size = \"99999999999999999999\"\n",
       L"p.toml:9:15: key 'archive.volume_size' is out of range: '99999999999999999999'"},
      {"volume size wraps with its unit", Base() + "[archive]\nvolume_size = \"17179869184G\"\n",
       L"p.toml:9:15: key 'archive.volume_size' is out of range: '17179869184G'"},
      {"volume size negative", Base() + "[archive]\nvolume_size = -1\n",
       L"p.toml:9:15: key 'archive.volume_size' must not be negative"},
      {"web package without address", Base() + "[archive]\nplacement = \"web\"\n",
       L"p.toml:8:1: placement = \"web\" needs key 'archive.download_url'"},
      {"web package in volumes", Base() + "[archive]\nplacement = \"web\"\ndownload_url = \"http://h/\"\nvolume_size = 65536\n",
       L"p.toml:8:1: key 'archive.volume_size' cannot be used with placement = \"web\": each downloaded package is one file"},
      {"download address without scheme", Base() + "[archive]\ndownload_url = \"example.com/p\"\n",
       L"p.toml:8:1: key 'archive.download_url' must be an address such as \"https://example.com/packages/\", not "
       L"'example.com/p'"},
      {"own package without address", Base() + "[[components]]\nname = \"Extra\"\nown_package = true\n",
       L"p.toml:8:1: component 'Extra' has its own package, which is downloaded: key 'archive.download_url' is needed"},
      {"unknown placement", Base() + "[archive]\nplacement = \"cloud\"\n",
       L"p.toml:9:13: key 'archive.placement' must be one of appended, separate, web, not 'cloud'"},
      {"uninstall key empty", Base() + "[[variables]]\nname = \"UninstallKey\"\nvalue = \"\"\n",
       L"p.toml:10:1: variable 'UninstallKey' must be the name of one registry key (not empty, no backslash, not . or "
       L".., at most 255 characters), not ''"},
      {"uninstall key climbing", Base() + "[[variables]]\nname = \"uninstallkey\"\nvalue = \"..\"\n",
       L"p.toml:10:1: variable 'UninstallKey' must be the name of one registry key (not empty, no backslash, not . or "
       L".., at most 255 characters), not '..'"},
      {"uninstall key a path", Base() + "[[variables]]\nname = \"UninstallKey\"\nvalue = 'Other\\Product'\n",
       L"p.toml:10:1: variable 'UninstallKey' must be the name of one registry key (not empty, no backslash, not . or "
       L".., at most 255 characters), not 'Other\\Product'"},
      {"password not ascii", Base() + "[archive]\npassword = \"gr\xC3\xBC\xC3\x9F\"\n",
       L"p.toml:9:12: the archive password must be 1 to 63 printable ASCII characters"},
      {"password twice", Base() + "[archive]\npassword = \"a\"\npassword_env = \"X\"\n",
       L"p.toml:10:16: keys 'archive.password' and 'archive.password_env' exclude each other"},
      {"password variable unset", Base() + "[archive]\npassword_env = \"VEL_TEST_UNSET_PASSWORD\"\n",
       L"p.toml:9:16: environment variable 'VEL_TEST_UNSET_PASSWORD' (archive.password_env) is not set"},
      {"unknown key in a file entry",
       Base() + "[[components]]\nname = \"Core\"\n[[components.files]]\nsource = \"a.txt\"\ntarget = \"x\"\ntraget = \"y\"\n",
       L"p.toml:13:1: unknown key 'traget' in [components[1].files[1]]"},
      {"file without target", Base() + "[[components]]\nname = \"Core\"\n[[components.files]]\nsource = \"a.txt\"\n",
       L"p.toml:10:1: missing required key 'components[1].files[1].target' (the component has no folder either)"},
      {"target climbing out", Base() + "[[components]]\nname = \"Core\"\n[[components.files]]\nsource = \"a.txt\"\n"
                                        "target = '<INSTALLDIR>\\..\\..\\Windows'\n",
       L"p.toml:12:1: key 'components[1].files[1].target' must not climb out of its folder with '..' (a folder "
       L"elsewhere is named by its variable, such as <WindowsFolder>), not '<INSTALLDIR>\\..\\..\\Windows'"},
      {"component folder climbing out", Base() + "[[components]]\nname = \"Core\"\nfolder = '..'\n",
       L"p.toml:10:1: key 'components[1].folder' must not climb out of its folder with '..' (a folder "
       L"elsewhere is named by its variable, such as <WindowsFolder>), not '..'"},
      {"default folder climbing out", Replace(Base(), "<ProgramFilesFolder>\\\\Demo", "<ProgramFilesFolder>\\\\..\\\\Demo"),
       L"p.toml:6:1: key 'product.default_folder' must not climb out of its folder with '..' (a folder "
       L"elsewhere is named by its variable, such as <WindowsFolder>), not '<ProgramFilesFolder>\\..\\Demo'"},
      {"name for a pattern",
       Base() + "[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\n[[components.files]]\nsource = \"*.txt\"\n"
                "name = \"a.txt\"\n",
       L"p.toml:13:1: key 'components[1].files[1].name' is only allowed for a single file, not a pattern"},
      {"component twice", Base() + "[[components]]\nname = \"Core\"\n[[components]]\nname = \"core\"\n",
       L"p.toml:10:1: component 'core' is defined twice"},
      {"unknown parent", Base() + "[[components]]\nname = \"Docs\"\nparent = \"Main\"\n",
       L"p.toml:8:1: component 'Docs' names the unknown parent 'Main'"},
      {"component cycle", Base() + "[[components]]\nname = \"A\"\nparent = \"B\"\n[[components]]\nname = \"B\"\nparent = \"A\"\n",
       L"p.toml:8:1: component 'A' is its own ancestor"},
      {"state name", Base() + "[[components]]\nname = \"Core\"\ndefault_state = \"on\"\n",
       L"p.toml:10:17: key 'components[1].default_state' must be one of unavailable, disabled, not_selected, selected, "
       L"fixed, not 'on'"},
      {"install action", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\ninstall = \"x\"\n",
       L"p.toml:13:11: key 'components[1].files[1].install' must be one of never, keep, update_only, unless_modified, "
       L"newer, always, not 'x'"},
      // Registrations the setup cannot carry out are refused, not ignored.
      {"registration kind", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"regsvr\"\n",
       L"p.toml:13:12: key 'components[1].files[1].register' must be one of none, dll, typelib, server, font, help, "
       L"not 'regsvr'"},
      {"font without title", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"font\"\n",
       L"p.toml:11:1: missing required key 'components[1].files[1].font_title' (register = \"font\" needs the font's title)"},
      {"font with empty title", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"font\"\nfont_title = \"\"\n",
       L"p.toml:14:1: key 'components[1].files[1].font_title' must not be empty"},
      {"font title without font", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"dll\"\nfont_title = \"T\"\n",
       L"p.toml:14:1: key 'components[1].files[1].font_title' is only allowed with register = \"font\""},
      {"font title for a pattern", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"*.ttf\"\nregister = \"font\"\nfont_title = \"T\"\n",
       L"p.toml:14:1: key 'components[1].files[1].font_title' is only allowed for a single file, not a pattern"},
      {"ARM64 tool", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nflags = 0x80000000\n",
       L"p.toml:13:1: key 'components[1].files[1].flags' asks for the ARM64 registration tool (0x80000000), which "
       L"packages do not carry; only the x64 tool is available"},
      {"App Paths folders without the entry", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\napp_path_folders = \"x\"\n",
       L"p.toml:13:1: key 'components[1].files[1].app_path_folders' is only allowed with app_path = true"},
      {"install command of a server", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"server\"\ninstall_command = \"x\"\n",
       L"p.toml:14:1: key 'components[1].files[1].install_command' is only allowed with register = \"dll\" (it calls "
       L"the DLL's DllInstall)"},
      {"install command alone", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\ninstall_command = \"x\"\n",
       L"p.toml:13:1: key 'components[1].files[1].install_command' is only allowed with register = \"dll\" (it calls "
       L"the DLL's DllInstall)"},
      {"install command with a backquote", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister = \"dll\"\ninstall_command = \"a`b\"\n",
       L"p.toml:14:1: key 'components[1].files[1].install_command' must not contain ` (the tool's command line quotes "
       L"the text with it)"},
      {"registration order", Base() + "[[components]]\nname = \"C\"\nfolder = \"f\"\n[[components.files]]\nsource = \"a\"\nregister_order = 0x80000000\n",
       L"p.toml:13:18: key 'components[1].files[1].register_order' must lie between -2147483648 and 2147483647"},
      {"localized text without default", Base() + "[[components]]\nname = \"C\"\ntitle = { 1031 = \"Kern\" }\n",
       L"p.toml:10:9: missing required key 'components[1].title.default'"},
      {"localized text bad language", Base() + "[[components]]\nname = \"C\"\ntitle = { default = \"Core\", klingon = \"x\" }\n",
       L"p.toml:10:29: key 'components[1].title.klingon': 'klingon' is neither \"default\", a LANGID nor a locale name"},
      {"variable without value", Base() + "[[variables]]\nname = \"X\"\n",
       L"p.toml:8:1: missing required key 'variables[1].value' in [variables[1]]"},
      {"variable twice", Base() + "[[variables]]\nname = \"X\"\nvalue = \"1\"\n[[variables]]\nname = \"x\"\nvalue = \"2\"\n",
       L"p.toml:11:1: variable 'x' is defined twice"},
      {"variable hidden type", Base() + "[[variables]]\nname = \"X\"\nvalue = \"1\"\nhidden = \"yes\"\n",
       L"p.toml:11:10: key 'variables[1].hidden' must be a boolean, not a string"},
      {"components not tables", "components = [1]\n" + Base(), L"p.toml:1:15: elements of 'components' must be tables, not an integer"},
      {"record tag", Base() + "[[records]]\ntype = \"sequence\"\nname = \"x\"\n",
       L"p.toml:9:8: key 'records[1].type' must be a type tag of four ASCII characters, not 'sequence'"},
      {"record without name", Base() + "[[records]]\ntype = \"aseq\"\n", L"p.toml:8:1: record [records[1]] needs a name or an id"},
      {"readme empty", "readme = \"\"\n" + Base(), L"p.toml:1:10: key 'readme' must not be empty"},
  };
  // Each case parses its own complete text into a new project, so the order of the cases does not
  // matter and new ones can be put anywhere.
  for (const BrokenCase& c : cases) {
    // The whole message is compared, position and quoted value included, so a change of wording in
    // the parser must be repeated in the table. Both sides are converted to UTF-8 so that a
    // failure prints readable text, and the label tells which case it was. EXPECT_EQ lets the
    // remaining cases run after a mismatch.
    EXPECT_EQ(WideToUtf8(ParseMessage(c.text)), WideToUtf8(c.message)) << c.what;
  }
}

// The counterpart of the broken cases: the same kinds of keys with valid values, followed into the
// parsed project. It covers the three ways to name a text's language, the defaults a file entry
// takes from its component, and the numbers that the words for states and actions turn into.
TEST(ProjectParser, LocalizedTextsAndComponentKeys) {
  // The greeting names its languages as default, as the number 1031 and as the locale name
  // "fr-FR". The file entry has a pattern and no target of its own, so its folder must come from
  // the component.
  std::string text = Base() +
                     "[[variables]]\nname = \"Greeting\"\nvalue = { default = \"Hello\", 1031 = \"Hallo\", \"fr-FR\" = \"Salut\" }\n"
                     "hidden = true\n"
                     "[[components]]\nname = \"Core\"\nfolder = \"<INSTALLDIR>\"\ndefault_state = \"fixed\"\n"
                     "exclusive = true\nlanguages = [1031]\n"
                     "[[components.files]]\nsource = \"bin/*.exe\"\ninstall = \"always\"\nremove = \"never\"\n";
  Project project;
  std::wstring message;
  ASSERT_EQ(ParseProjectText(text, L"p.toml", L".\\", project, message), 0u) << WideToUtf8(message);
  // Asserted, because the next line takes element 0 and must not run on an empty list.
  ASSERT_EQ(project.variables.size(), 1u);
  const VariableSpec& v = project.variables[0];
  EXPECT_TRUE(v.hidden);
  EXPECT_EQ(v.value.defaultText, L"Hello");
  // Three texts were written but two are counted: the default is held apart in defaultText.
  ASSERT_EQ(v.value.byLanguage.size(), 2u);
  // The entries are pairs of language and text; the key 1031 arrives as a number although keys in
  // the project file are text.
  EXPECT_EQ(v.value.byLanguage[0].first, 1031);
  EXPECT_EQ(v.value.byLanguage[0].second, L"Hallo");
  // The locale name "fr-FR" has been resolved to its language number 1036, so later steps need not
  // tell the two spellings apart.
  EXPECT_EQ(v.value.byLanguage[1].first, 1036);
  ASSERT_EQ(project.components.size(), 1u);
  const ComponentSpec& c = project.components[0];
  // The word "fixed" becomes a state constant, the same one for a selected component that the user
  // cannot change, going by its name in the list of states.
  EXPECT_EQ(c.stateIfTrue, kStateSelectedFixed);
  // The three bits make 0xE. The whole value is compared without a mask, so an additional flag set
  // by the parser fails the test as much as a lost one.
  EXPECT_EQ(c.flags, 0x2u | 0x4u | 0x8u);
  ASSERT_EQ(c.files.size(), 1u);
  // Taken over from the component. Without a folder there either, the parser refuses the entry, as
  // the case "file without target" shows.
  EXPECT_EQ(c.files[0].targetFolder, L"<INSTALLDIR>");
  // The number is the word's place, counted from 0, in the list never, keep, update_only,
  // unless_modified, newer, always; "always" is the sixth and gives 5.
  EXPECT_EQ(c.files[0].installAction, 5);
  // Here 0 is a real choice, "never", and must not be read as a key left out.
  EXPECT_EQ(c.files[0].removeAction, 0);
}

}  // namespace
}  // namespace vel::builder
