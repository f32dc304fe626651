// Action sequences of a project ([[sequences]]): the schema's errors, a
// package with sequences read back through the runtime's readers with its
// records and fields as written and run by the engine, and the standard
// sequences of a package whose project names none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builder/database_builder.h"
#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/project_parser.h"
#include "builder/record_ids.h"
#include "builder_test_support.h"
#include "tests/external/beside_tests.h"
#include "containers/archive_layout.h"
#include "containers/record_types.h"
#include "engine/action_handlers.h"
#include "engine/product_host.h"
#include "engine/sequence_runner.h"
#include "engine/ui_actions.h"
#include "runtime/runtime_context.h"
#include "variables/predefined_symbols.h"
#include "variables/symbols.h"

namespace vel::builder {
namespace {

using testing::ScratchFolder;

const char* const kProduct = R"([product]
name = "Seq"
version = "1.0"
publisher = "Example"
product_code = "{11111111-2222-3333-4444-555555555555}"
default_folder = "<ProgramFilesFolder>\\Seq"
languages = [1033, 1031]
)";

// Takes the tag as an array so that its size is deduced, which means it works with literals only;
// loops that hold the tag in a pointer have to pack it themselves. An id depends on the tag and
// the name alone, so a test can compute the id of a record it has not looked up yet.
template <size_t N>
uint64_t Id(const char (&tag)[N], const std::wstring& name) {
  return DeriveRecordId(MakeTag(tag), name);
}

// The message of parsing and building the database of a project; "(no error)" when both succeed.
std::wstring BuildMessage(const std::string& text, DatabaseBuild* out = nullptr) {
  // Parsing and building share one message, so a test compares one string whichever step refuses
  // the project. A non-zero return of either step means failure and ends the function there. No
  // package is written on this path.
  Project project;
  std::wstring message;
  if (ParseProjectText(text, L"p.toml", L".\\", project, message)) return message;
  // The record types are registered before the database is built, because building makes records
  // of those types. The call is repeated for each project built.
  RegisterRecordTypes();
  DatabaseBuild build;
  if (BuildDatabase(project, {}, FileSource::OwnArchive, build, message)) return message;
  // The caller's object is filled only on success. After an error it keeps what it held, so
  // callers check for "(no error)" before they use the database.
  if (out) *out = std::move(build);
  return L"(no error)";
}

// One refused project. In SchemaErrorsAreLocated two markers have a meaning: a leading '^' in the
// text puts it before the product, and the message "(main)" stands for the case with a missing
// main sequence. The refusal test at the end of the file only appends the text and knows neither
// marker.
struct ErrorCase {
  const char* what;
  const char* text;         // appended to the product
  const wchar_t* message;   // the message, from its location on
};

// Each case adds one mistake to a valid product and expects the whole message, with its line and
// column. The long lists of allowed names are compared too, so a new action type, option state or
// script language changes the expected text here.
TEST(Sequences, SchemaErrorsAreLocated) {
  RuntimeInit();
  const ErrorCase cases[] = {
      {"sequences not tables", "^sequences = 1\n", L"p.toml:1:13: key 'sequences' must be an array, not an integer"},
      {"sequence without name", "[[sequences]]\nevent_id = 1\n", L"p.toml:8:1: missing required key 'sequences[1].name' in [sequences[1]]"},
      {"unknown sequence key", "[[sequences]]\nname = \"A\"\nsteps = []\n", L"p.toml:10:1: unknown key 'steps' in [sequences[1]]"},
      {"same sequence twice", "[[sequences]]\nname = \"A\"\n[[sequences]]\nname = \"a\"\n",
       L"p.toml:10:1: sequence 'a' is given twice"},
      {"action without type", "[[sequences]]\nname = \"A\"\n[[sequences.actions]]\nname = \"x\"\n",
       L"p.toml:10:1: missing required key 'sequences[1].actions[1].type' in [sequences[1].actions[1]]"},
      {"unknown friendly type", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"set_varaible\" }]\n",
       L"p.toml:10:21: key 'sequences[1].actions[1].type' must be an action type tag (\"a213\") or one of none, "
       L"run_sequence, transfer, previous, terminate, jump, remove_product, set_option, set_variable, find_file, prepare, complete, "
       L"remove_add_ons, redirect_folders, plan_components, register_product, query_cancel, check_access, "
       L"check_requirements, check_options, check_processes, load_registration, save_registration, init_options, "
       L"download_packages, resolve_paths, check_prerequisites, install_prerequisites, repair_add_ons, install_files, remove_files, "
       L"create_shortcuts, remove_shortcuts, install_registry, remove_registry, install_ini, remove_ini, "
       L"install_environment, remove_environment, register_files, unregister_files, create_folders, remove_folders, pause_services, resume_services, "
       L"create_services, delete_services, start_services, stop_services, publish_assemblies, unpublish_assemblies, run_program, run_script, "
       L"run_after_restart, call_library, download_file, not 'set_varaible'"},
      {"two actions of one name",
       "[[sequences]]\nname = \"A\"\nactions = [{ type = \"none\", name = \"X\" }, { type = \"a004\", name = \"x\" }]\n",
       L"p.toml:10:43: sequence 'A' has two actions named 'x'"},
      {"friendly key and field name",
       "[[sequences]]\nname = \"A\"\nactions = [{ type = \"set_variable\", variable = \"V\", SymbolName = \"W\" }]\n",
       L"p.toml:10:48: keys 'SymbolName' and 'variable' of [sequences[1].actions[1]] both give the field SymbolName"},
      {"ask without question", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"none\", ask = true }]\n",
       L"p.toml:10:29: key 'sequences[1].actions[1].ask' needs a 'question'"},
      {"flag not boolean", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"none\", silent = 1 }]\n",
       L"p.toml:10:38: key 'sequences[1].actions[1].silent' must be a boolean, not an integer"},
      {"unknown option state",
       "[[sequences]]\nname = \"A\"\nactions = [{ type = \"set_option\", option = \"O\", state = \"on\" }]\n",
       L"p.toml:10:57: key 'sequences[1].actions[1].state' must be a number or one of default, unavailable, "
       L"disabled, not_selected, selected, fixed, toggle, not 'on'"},
      {"transfer without sequence name", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"transfer\", sequence = \"\" }]\n",
       L"p.toml:10:44: key 'sequences[1].actions[1].sequence' must name a sequence"},
      // Found when the records are made.
      {"unknown field", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"a213\", Colour = 5 }]\n",
       L"p.toml:10:38: unknown key 'Colour' in action 1 of sequence 'A' (a213 has the fields ActionFlags, CpuMask, "
       L"PlatformMask, PlatformTest, DescriptionId, Name, Condition, Description, Question, SymbolName, Value)"},
      {"field of the wrong kind", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"set_variable\", variable = 5 }]\n",
       L"p.toml:10:48: action 1 of sequence 'A' field SymbolName must be a string"},
      {"unknown type tag", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"zz99\" }]\n",
       L"p.toml:10:12: action type 'zz99' of action 1 of sequence 'A' is not known"},
      {"record type that is no action", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"symb\", name = \"S\" }]\n",
       L"p.toml:10:12: 'symb' of action 1 'S' of sequence 'A' is no action type"},
      {"transfer to a missing sequence", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"transfer\", sequence = \"B\" }]\n",
       L"p.toml:10:44: action 1 of sequence 'A' field Target names no action sequence of the package"},
      {"jump to a missing action", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"jump\", action = \"Nope\" }]\n",
       L"p.toml:10:38: action 1 of sequence 'A' field Target names 'Nope', which is no action of the sequence"},
      {"action the runtime cannot run", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"a129\" }]\n",
       L"p.toml:10:12: action type 'a129' of action 1 of sequence 'A' cannot be run by this setup runtime"},
      {"unknown script language", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"run_script\", language = \"perl\" }]\n",
       L"p.toml:10:46: key 'sequences[1].actions[1].language' must be a number or one of batch, vbscript, jscript, "
       L"powershell, not 'perl'"},
      {"script file missing", "[[sequences]]\nname = \"A\"\nactions = [{ type = \"run_script\", file = \"no-such.vbs\" }]\n",
       L"p.toml:10:42: key 'sequences[1].actions[1].file': the script file 'no-such.vbs' cannot be read (error 2)"},
      {"main sequence missing", "[[sequences]]\nname = \"A\"\n", L"(main)"},
      {"a standard sequence's name taken", "[[sequences]]\nname = \"Finish\"\n",
       L"p.toml:8:1: sequence 'Finish' has the name of a standard sequence; name it otherwise or name the "
       L"project's own in product.execute_sequence"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kProduct;
    std::wstring expected = c.message;
    if (expected == L"(main)") {
      text += "main_sequence = \"B\"\n";
      expected = L"p.toml:1:1: product.main_sequence names 'aseq:B', which is no action sequence of the package";
    }
    // A top-level key has to come before the first table header, since after it the key would
    // belong to [product]. The marker itself is skipped by the + 1. The project then starts with
    // the added line, so `sequences = 1` has its value at 1:13.
    if (c.text[0] == '^') text = std::string(c.text + 1) + text;  // a top-level key
    else text += c.text;
    EXPECT_EQ(BuildMessage(text), expected);
  }
}

// Begins with two product keys, so it has to follow kProduct directly, with no table header
// between them. Sequence "Start" holds eleven actions that mix friendly types with tags, and
// friendly keys with field names. The second, fourth and tenth have no name, which is what gives
// them the numbered ids "#2", "#4" and "#10". The order matters to the tests, which address the
// actions by position.
const char* const kSequences = R"(main_sequence = "Start"
execute_sequence = "aseq:After"

[[components]]
name = "Docs"
folder = "<INSTALLDIR>"

[[sequences]]
name = "Start"
event_id = 7

[[sequences.actions]]
type = "set_variable"
name = "Greet"
variable = "Greeting"
value = { default = "Hello <Who>", de-DE = "Hallo <Who>" }
description = "Greeting"
condition = "Who <> \"\""

[[sequences.actions]]
type = "a213"
SymbolName = "Target"
Value = "Greeting"
silent = true
flags = 0x8

[[sequences.actions]]
type = "set_variable"
name = "Indirect"
variable = "Target"
value = "via <Target>"
indirect = true

[[sequences.actions]]
type = "jump"
action = "Last"

[[sequences.actions]]
type = "set_variable"
name = "Skipped"
variable = "Greeting"
value = "never"

[[sequences.actions]]
type = "set_option"
name = "Last"
option = "Docs"
state = "not_selected"
ask = true
question = { default = "Leave out the docs?", 1031 = "Ohne Doku?" }

[[sequences.actions]]
type = "find_file"
name = "Find"
variable = "Found"
file = "x.txt"
folders = ["<TempFolder>", "<WindowsFolder>"]
subfolders = true
full_path = true
cpu_mask = 0x100

[[sequences.actions]]
type = "run_sequence"
name = "Nested"
sequence = "After"

[[sequences.actions]]
type = "a213"
name = "Box"
SymbolName = "Boxed"
Description = "Done"

[[sequences.actions]]
type = "previous"
condition = "0"

[[sequences.actions]]
type = "a006"
Name = "Again"
Target = "a213:Start/Greet"
Condition = "0"

[[sequences]]
name = "After"

[[sequences.actions]]
type = "transfer"
name = "Away"
sequence = "aseq:Empty"

[[sequences]]
name = "Empty"

[[variables]]
name = "Who"
value = "World"

[[variables]]
name = "Greeting"
value = ""

[[variables]]
name = "Target"
value = ""

[[variables]]
name = "Found"
value = ""
)";

// Takes a project through the whole way: Build writes it to a scratch folder, makes Setup.exe from
// it and reads that file back into contents_. Find, Product and Value then look into the database
// that was read, not into the one the builder made, so a field lost in writing or reading shows
// up. RunSequence runs that same database through the engine. Everything but SetUp and TearDown
// needs Build to have succeeded first.
class SequencePackage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RuntimeInit(), 0); }
  // The handler list and the product host outlive a test object, so both are set back to empty
  // before the runtime shuts down. Otherwise the handlers and CPU values set by RunSequence would
  // still be there for the next test.
  void TearDown() override {
    BindActionHandlerList({});
    CurrentProductHost() = ProductHost{};
    RuntimeShutdown();
  }

  // Builds the project into a package and reads it back.
  void Build(const std::string& text) {
    // Returns void because the ASSERT macros leave a function with a plain return. The project is
    // written beside the output, so files that it names relatively, such as configure.vbs or
    // ext.dll, have to be in dir_ before this call.
    dir_.Write(L"project.toml", text);
    BuildOptions options;
    options.projectPath = dir_ / L"project.toml";
    options.outputPath = dir_ / L"Setup.exe";
    // The test program itself serves as the runtime that the package is built on, so no separate
    // setup runtime is needed to run these tests.
    options.runtimePath = testing::SelfPath();
    BuildReport report;
    std::wstring message;
    // Both calls return 0 on success and otherwise explain themselves in the message, which is
    // added to the failure output as UTF-8.
    ASSERT_EQ(BuildPackage(options, report, message), 0u) << WideToUtf8(message);
    ASSERT_EQ(ReadPackage(options.outputPath, {}, contents_, message), 0u) << WideToUtf8(message);
    // Done once the database is read and before any test looks up a variable by name, as Value
    // does.
    ASSERT_EQ(IndexSymbols(db()), 0u);
  }
  // Valid only after Build, which fills the pointer that is followed here.
  SetupDatabase& db() { return *contents_.database; }
  // Gives null when there is no such record, which the tests use in both directions: ASSERT_NE
  // before reading fields, EXPECT_EQ with nullptr to show that a sequence was not made.
  template <size_t N>
  Record* Find(const char (&tag)[N], const std::wstring& name) { return FindRecord(db(), Id(tag, name), MakeTag(tag)); }
  // Finds the product record by its type, without knowing the product code. The callback returns
  // false at the first record to end the walk there. The result stays null if there is no product
  // record.
  Record* Product() {
    Record* product = nullptr;
    ForEachRecord(db(), rec::inst::kTag, [&](Record& r) {
      product = &r;
      return false;
    });
    return product;
  }

  // Runs a sequence of the package with the engine's handlers of the actions that exist.
  int32_t RunSequence(uint64_t id) {
    // Uses EXPECT, not ASSERT, because the function returns a value. Binding happens on each call,
    // so a test may run several sequences one after another, as the loop over the run modes does.
    EXPECT_EQ(BindActionHandlerList(UiActionBindings()), 0u);
    // The CPU fields are set by hand because no real product start fills the host here. 0x100 is
    // the same bit as the cpu_mask that action "Find" carries.
    CurrentProductHost().activeCpu = 0x100;
    CurrentProductHost().supportedCpus = 0x100;
    return RunActionSequenceById(db(), id, nullptr);
  }
  // An undeclared variable gives "<missing>", so it cannot be taken for a declared one with an
  // empty value. That matters for the tests that expect L"".
  std::wstring Value(const wchar_t* name) {
    Record* symbol = FindSymbolByName(db(), name);
    return symbol ? GetSymbolText(*symbol) : L"<missing>";
  }

  ScratchFolder dir_;
  // Filled by Build. The Record pointers that the tests hold come from its database.
  PackageContents contents_;
};

// Compares each kind of key with the field it should fill. The expected numbers are written out as
// stored, not taken from the builder's tables, so a changed code or default value shows here.
TEST_F(SequencePackage, RecordsAndFieldsAsWritten) {
  Build(std::string(kProduct) + kSequences);
  Record* product = Product();
  ASSERT_NE(product, nullptr);
  // The project gives the main sequence by its plain name and the second one as "aseq:After". Both
  // forms have to end as the same kind of id.
  EXPECT_EQ(Get(*product, rec::inst::MainSequence), Id("aseq", L"Start"));
  EXPECT_EQ(Get(*product, rec::inst::ExecuteSequence), Id("aseq", L"After"));
  // No standard sequence when the project names its own.
  EXPECT_EQ(Find("aseq", L"Wizard"), nullptr);
  EXPECT_EQ(Find("aseq", L"Finish"), nullptr);

  Record* start = Find("aseq", L"Start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(Get(*start, rec::aseq::Name), L"Start");
  EXPECT_EQ(Get(*start, rec::aseq::EventId), 7u);
  // An action's id comes from its type tag and "sequence/action". An action without a name takes
  // its position counted from 1, so the second is "Start/#2", and inserting an action before it
  // would change that id. The friendly types appear here under their tags, for example jump as
  // a006 and find_file as a214.
  const std::vector<uint64_t> actions = {Id("a213", L"Start/Greet"),   Id("a213", L"Start/#2"),  Id("a213", L"Start/Indirect"),
                                         Id("a006", L"Start/#4"),      Id("a213", L"Start/Skipped"),
                                         Id("a207", L"Start/Last"),    Id("a214", L"Start/Find"),
                                         Id("a001", L"Start/Nested"),  Id("a213", L"Start/Box"), Id("a003", L"Start/#10"),
                                         Id("a006", L"Start/Again")};
  // Compares the whole list, so the order of the actions is checked along with their number. The
  // entries of this vector are used as ids further down.
  EXPECT_EQ(Get(*start, rec::aseq::Actions), actions);

  Record* greet = FindRecord(db(), actions[0], rec::a213::kTag);
  ASSERT_NE(greet, nullptr);
  // "Greet" gives no flags, masks or platform test, so these four lines hold the defaults: no
  // flags, both masks with all bits set, and 0 for the test.
  EXPECT_EQ(Get(*greet, rec::a000::ActionFlags), 0u);
  EXPECT_EQ(Get(*greet, rec::a000::CpuMask), 0xFFFFFFFFu);
  EXPECT_EQ(Get(*greet, rec::a000::PlatformMask), 0xFFFFFFFFu);
  EXPECT_EQ(Get(*greet, rec::a000::PlatformTest), 0);
  // The status text number follows from the action type. "Greet" also has a description of its
  // own, which is stored beside the number and does not replace it; "Box", written with field
  // names, gets the same 571.
  EXPECT_EQ(Get(*greet, rec::a000::DescriptionId), 571u);
  EXPECT_EQ(Get(*greet, rec::a000::Name), L"Greet");
  EXPECT_EQ(Get(*greet, rec::a000::Condition), L"Who <> \"\"");
  EXPECT_EQ(Get(*greet, rec::a000::Description), (LocalizedText{L"Greeting", {}}));
  EXPECT_EQ(Get(*greet, rec::a213::SymbolName), L"Greeting");
  // The key de-DE is stored as language 1031 and the default text is kept apart from the list. The
  // question of "Last" uses the key 1031 directly and ends in the same form.
  EXPECT_EQ(Get(*greet, rec::a213::Value), (LocalizedText{L"Hello <Who>", {{1031, L"Hallo <Who>"}}}));

  Record* byField = FindRecord(db(), actions[1], rec::a213::kTag);
  ASSERT_NE(byField, nullptr);
  // The numeric key and the named one are combined: 0x8 | 0x1 = 0x9. Neither overwrites the other.
  EXPECT_EQ(Get(*byField, rec::a000::ActionFlags), 0x9u);  // flags plus silent
  EXPECT_EQ(Get(*byField, rec::a213::SymbolName), L"Target");
  EXPECT_EQ(Get(*byField, rec::a000::Name), L"");
  // indirect = true is stored as flag 0x10, the only flag of this action.
  EXPECT_EQ(Get(*FindRecord(db(), actions[2], rec::a213::kTag), rec::a000::ActionFlags), 0x10u);

  Record* jump = FindRecord(db(), actions[3], rec::a006::kTag);
  ASSERT_NE(jump, nullptr);
  // The jump names "Last", which is written two actions later. The name therefore has to be
  // resolved against the complete sequence, not only against the actions before the jump.
  EXPECT_EQ(Get(*jump, rec::a006::Target), actions[5]);
  EXPECT_EQ(Get(*jump, rec::a000::DescriptionId), 524u);

  Record* option = FindRecord(db(), actions[5], rec::a207::kTag);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(Get(*option, rec::a207::OptionName), L"Docs");
  // The word not_selected is stored as the number 3. ask = true becomes flag 0x4 in the next line.
  EXPECT_EQ(Get(*option, rec::a207::RequestedState), 3);
  EXPECT_EQ(Get(*option, rec::a000::ActionFlags), 0x4u);
  EXPECT_EQ(Get(*option, rec::a000::Question), (LocalizedText{L"Leave out the docs?", {{1031, L"Ohne Doku?"}}}));

  Record* find = FindRecord(db(), actions[6], rec::a214::kTag);
  ASSERT_NE(find, nullptr);
  // subfolders and full_path together give 0x3. They go into the action's own SearchFlags and
  // leave the common ActionFlags alone.
  EXPECT_EQ(Get(*find, rec::a214::SearchFlags), 0x3u);
  EXPECT_EQ(Get(*find, rec::a214::ResultSymbol), L"Found");
  EXPECT_EQ(Get(*find, rec::a214::FileName), (LocalizedText{L"x.txt", {}}));
  // The array of folders becomes one text joined with semicolons. The folder names in angle
  // brackets stay unresolved in the package.
  EXPECT_EQ(Get(*find, rec::a214::FolderList), (LocalizedText{L"<TempFolder>;<WindowsFolder>", {}}));
  EXPECT_EQ(Get(*find, rec::a000::CpuMask), 0x100u);

  EXPECT_EQ(Get(*FindRecord(db(), actions[7], rec::a001::kTag), rec::a001::Target), Id("aseq", L"After"));
  Record* box = FindRecord(db(), actions[8], rec::a213::kTag);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Get(*box, rec::a213::SymbolName), L"Boxed");
  EXPECT_EQ(Get(*box, rec::a000::Description), (LocalizedText{L"Done", {}}));
  EXPECT_EQ(Get(*box, rec::a000::DescriptionId), 571u);

  // Field names for the base fields too; a reference written as "tag:name" reaches any action.
  Record* again = FindRecord(db(), actions[10], rec::a006::kTag);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Get(*again, rec::a000::Name), L"Again");
  EXPECT_EQ(Get(*again, rec::a000::Condition), L"0");
  // The plain name in a jump is looked up in its own sequence, whereas this target is written out
  // as "a213:Start/Greet" and is stored as exactly that id.
  EXPECT_EQ(Get(*again, rec::a006::Target), actions[0]);

  Record* after = Find("aseq", L"After");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Get(*after, rec::aseq::Actions), std::vector<uint64_t>{Id("a002", L"After/Away")});
  EXPECT_EQ(Get(*FindRecord(db(), Id("a002", L"After/Away"), rec::a002::kTag), rec::a002::Target), Id("aseq", L"Empty"));
  // A sequence without actions is allowed. It still gets a record, with an empty list, so "Away"
  // has something to transfer to.
  EXPECT_EQ(Get(*Find("aseq", L"Empty"), rec::aseq::Actions), std::vector<uint64_t>{});
}

// Covers the keys of actions that start programs and scripts, where several friendly booleans
// share one flag field and the defaults depend on which keys are left out.
TEST_F(SequencePackage, ProgramKeysBecomeTheirFields) {
  // A script's text from a file beside the project: UTF-8 without its byte
  // order mark, kept as written.
  dir_.Write(L"configure.vbs", "\xEF\xBB\xBFWScript.Echo \"caf\xC3\xA9\"\r\nWScript.Quit 2\r\n");
  Build(std::string(kProduct) + R"(main_sequence = "Main"
install_scope = 4

[[sequences]]
name = "Main"
actions = [
  { type = "run_program", name = "Tool", program = "<INSTALLDIR>\\t.exe", arguments = "/x", wait = true, fail_unless_zero = true, hidden_arguments = true, second_process = "VelDel.exe" },
  { type = "run_script", name = "Script", language = "vbscript", script = "WScript.Quit 1", at_commit = true, wait_time = 500 },
  { type = "run_after_restart", name = "Later", program = "C:\\a.exe", run_key = "run_once", name_product_code = true },
  { type = "run_script", name = "FromFile", language = "vbscript", file = "configure.vbs" },
]
)");
  Record* fromFile = Find("a205", L"Main/FromFile");
  ASSERT_NE(fromFile, nullptr);
  // The three bytes EF BB BF are gone, the two bytes C3 A9 have become the single character
  // U+00E9, and both CR LF line ends are still there.
  EXPECT_EQ(Get(*fromFile, rec::a205::ScriptText), L"WScript.Echo \"caf\u00E9\"\r\nWScript.Quit 2\r\n");
  Record* tool = Find("a206", L"Main/Tool");
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(Get(*tool, rec::a206::Program), L"<INSTALLDIR>\\t.exe");
  EXPECT_EQ(Get(*tool, rec::a206::Arguments), L"/x");
  EXPECT_EQ(Get(*tool, rec::a215::SecondProcess), L"VelDel.exe");
  // Given no slot it runs when reached; no time limit and a normal window unless given.
  EXPECT_EQ(Get(*tool, rec::a000::ActionFlags), 0x200000u | 0x20u | 0x80u | 0x10000u);
  // wait = true alone does not set a time, so the field holds 0xFFFFFFFF. "Script" shows the other
  // case, where wait_time = 500 is stored as given.
  EXPECT_EQ(Get(*tool, rec::a215::WaitTime), 0xFFFFFFFFu);
  EXPECT_EQ(Get(*tool, rec::a215::ShowMode), 1);
  EXPECT_EQ(Get(*tool, rec::a000::DescriptionId), 564u);
  Record* script = Find("a205", L"Main/Script");
  ASSERT_NE(script, nullptr);
  // vbscript is the second name in the list batch, vbscript, jscript, powershell and is stored as
  // 1.
  EXPECT_EQ(Get(*script, rec::a205::ScriptKind), 1);
  // at_commit gives 0x20000 in place of 0x10000: an action with a slot of its own does not also
  // carry the bit for running when reached.
  EXPECT_EQ(Get(*script, rec::a000::ActionFlags), 0x20000u);
  EXPECT_EQ(Get(*script, rec::a215::WaitTime), 500u);
  Record* later = Find("a211", L"Main/Later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(Get(*later, rec::a000::ActionFlags), 0x10000u | 0x400000u);
  // Scope 4 asks for administrator rights.
  Record* product = Find("inst", L"{11111111-2222-3333-4444-555555555555}");
  // The product record is named by the product code, braces included, so it can also be found by
  // id instead of through Product.
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(Get(*product, rec::inst::RequiredRights), 0x8u);
}

// The extension library of the tests, beside the test programs.
std::wstring TestExtension() { return vel::testing::BesideTests(L"test_extension.dll"); }

TEST_F(SequencePackage, TheExtensionLibraryTravelsAfterTheReadmeWithFlagBit4) {
  // The library has to lie beside the project before Build runs, because the project names it by
  // its file name alone.
  ASSERT_TRUE(CopyFileW(TestExtension().c_str(), (dir_ / L"ext.dll").c_str(), FALSE));
  // extension_library is a top-level key and therefore comes before [product], while main_sequence
  // and flags have to follow it to be product keys.
  Build("extension_library = \"ext.dll\"\n" + std::string(kProduct) + R"(main_sequence = "Main"
flags = 0x3

[[sequences]]
name = "Main"
actions = [
  { type = "call_library", name = "Call", function = "RecordArgs", argument = "<INSTALLDIR> x", hidden_arguments = true },
  { type = "call_library", name = "Later", function = "F", at_commit = true },
]
)");
  // The project asks for flags 0x3, which does not contain 0x10. The bit can therefore come only
  // from the extension_library key.
  EXPECT_EQ(Get(*Product(), rec::inst::ProductFlags) & 0x10u, 0x10u);
  const std::vector<EntryInfo>& entries = contents_.archive.entries;
  std::vector<uint64_t> ids;
  for (const EntryInfo& e : entries) ids.push_back(e.header.id);
  // Guards the access to ids[3] in the next line. The position is part of the package's layout, so
  // an entry added before the library makes this test fail.
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(ids[3], kEntryExtension);  // after "Setup.dat", "Setup.ico" and "Readme.txt"
  Record* call = Find("a208", L"Main/Call");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(Get(*call, rec::a208::FunctionName), L"RecordArgs");
  EXPECT_EQ(Get(*call, rec::a208::Argument), L"<INSTALLDIR> x");
  EXPECT_EQ(Get(*call, rec::a000::ActionFlags), 0x80u | 0x10000u);  // given no slot: when reached
  EXPECT_EQ(Get(*call, rec::a000::DescriptionId), 566u);
  Record* later = Find("a208", L"Main/Later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(Get(*later, rec::a000::ActionFlags), 0x20000u);
}

// The reverse of the test before it: 0x13 is 0x10 | 0x3, so the project sets the bit itself but
// names no library. The builder has to clear it, because the bit follows the library and not the
// written flags.
TEST_F(SequencePackage, WithoutTheKeyBit4IsClearedAndNoEntryIsWritten) {
  Build(std::string(kProduct) + "flags = 0x13\n");
  EXPECT_EQ(Get(*Product(), rec::inst::ProductFlags) & 0x10u, 0u);
  for (const EntryInfo& e : contents_.archive.entries) EXPECT_NE(e.header.id, kEntryExtension);
}

TEST_F(SequencePackage, TheEngineRunsTheSequencesAsWritten) {
  // The option action is left out: it needs the product's component plan.
  std::string text = std::string(kProduct) + kSequences;
  // Replaces the ten characters of the first "ask = true" with a condition that is false. The
  // action stays in the sequence because the jump names it as its target; it is only not carried
  // out.
  text.replace(text.find("ask = true"), 10, "condition = \"0\"");
  Build(text);
  // "Greet" sets Greeting to its text, the second action sets Target to "Greeting", and "Indirect"
  // writes to the variable named by Target's value, so Greeting becomes "via Greeting". If the
  // jump did not work, "Skipped" would leave "never" there. The run goes on through "Nested" into
  // "After", which transfers to "Empty", and still has to return 0.
  EXPECT_EQ(RunSequence(Id("aseq", L"Start")), 0);
  // "Greet", then the field-by-name action, then the indirect one through
  // Target's value; the jump passes over "Skipped".
  EXPECT_EQ(Value(L"Greeting"), L"via Greeting");
  EXPECT_EQ(Value(L"Target"), L"Greeting");
}

// Checks the standard sequences first as records and then by running them. "Wizard" is only a
// switch: after two common actions it transfers to one of five branches by the value of
// VlsRunMode.
TEST_F(SequencePackage, APackageWithoutSequencesGetsTheStandardOnes) {
  Build(kProduct);
  Record* product = Product();
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(Get(*product, rec::inst::MainSequence), Id("aseq", L"Wizard"));
  EXPECT_EQ(Get(*product, rec::inst::ExecuteSequence), Id("aseq", L"Finish"));

  Record* wizard = Find("aseq", L"Wizard");
  ASSERT_NE(wizard, nullptr);
  // The order is significant, since position i belongs to VlsRunMode = i + 1: "Install" is 1 and
  // "Resume" is 5. The conditions, the transfers and the run below all use this mapping.
  const wchar_t* modes[] = {L"Install", L"Remove", L"Register", L"Repair", L"Resume"};
  // The access check and the folder redirection run in every mode, before the branch.
  std::vector<uint64_t> expected = {Id("a108", L"Wizard/CheckAccess"), Id("a104", L"Wizard/RedirectFolders")};
  for (const wchar_t* m : modes) expected.push_back(Id("a002", L"Wizard/To" + std::wstring(m)));
  // Comes after all the transfers, so it is reached only when none of their conditions holds, as
  // with run mode 0.
  expected.push_back(Id("a004", L"Wizard/NoMode"));
  ASSERT_EQ(Get(*wizard, rec::aseq::Actions), expected);
  EXPECT_EQ(Get(*FindRecord(db(), expected[0], rec::a108::kTag), rec::a000::DescriptionId), 536u);
  EXPECT_EQ(Get(*FindRecord(db(), expected[1], rec::a104::kTag), rec::a000::DescriptionId), 532u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(WideToUtf8(modes[i]));
    // The + 2 steps over CheckAccess and RedirectFolders, so i = 0 is the transfer "ToInstall".
    Record* transfer = FindRecord(db(), expected[static_cast<size_t>(i) + 2], rec::a002::kTag);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(Get(*transfer, rec::a000::Condition), L"VlsRunMode = " + std::to_wstring(i + 1));
    EXPECT_EQ(Get(*transfer, rec::a000::DescriptionId), 514u);
    std::wstring branch = L"Wizard." + std::wstring(modes[i]);
    EXPECT_EQ(Get(*transfer, rec::a002::Target), Id("aseq", branch));
    Record* sequence = Find("aseq", branch);
    ASSERT_NE(sequence, nullptr);
    // The first action of each branch stores the branch's name in VelSetupBranch. The run below
    // reads that variable to see which branch was taken.
    Record* first = FindRecord(db(), Get(*sequence, rec::aseq::Actions).at(0), rec::a213::kTag);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Get(*first, rec::a213::SymbolName), L"VelSetupBranch");
    EXPECT_EQ(Get(*first, rec::a213::Value), (LocalizedText{modes[i], {}}));
  }
  // The variables they set are declared, and the predefined ones are all there.
  EXPECT_NE(FindSymbolByName(db(), L"VelSetupBranch"), nullptr);
  EXPECT_NE(FindSymbolByName(db(), L"VelSetupFinished"), nullptr);
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    Record* symbol = FindSymbolByName(db(), row.name);
    ASSERT_NE(symbol, nullptr) << WideToUtf8(row.name);
    EXPECT_EQ(Get(*symbol, rec::symb::Number), row.number) << WideToUtf8(row.name);
  }

  // Each mode runs its branch, and the second sequence runs after it.
  for (int mode = 0; mode <= 5; ++mode) {
    SCOPED_TRACE(mode);
    SetSymbolValue(db(), predefined::kVlsRunMode, std::to_wstring(mode).c_str());
    // Emptied before each run, as the same database serves all modes. Without this a mode whose
    // branch did not run would still show the name left by the one before.
    SetSymbolValue(db(), L"VelSetupBranch", L"");
    EXPECT_EQ(RunSequence(Get(*product, rec::inst::MainSequence)), 0);
    EXPECT_EQ(RunSequence(Get(*product, rec::inst::ExecuteSequence)), 0);
    std::wstring branch = mode ? modes[mode - 1] : L"";
    EXPECT_EQ(Value(L"VelSetupBranch"), branch);
    // The second sequence has to carry the branch's name over into VelSetupFinished. That variable
    // is not reset in the loop, so each pass also shows that the old value is overwritten.
    EXPECT_EQ(Value(L"VelSetupFinished"), branch);
  }
  // Only a first installation sets the installation date.
  EXPECT_NE(Value(L"InstallDate"), L"");
}

// The steps of each branch: the process actions around the item actions,
// installing in the order folders, files, shortcuts, registry, INI,
// environment, services and removing in the reverse order, the registration before
// the completion.
TEST(Sequences, TheStandardBranchesInstallChangeRepairAndRemoveInOrder) {
  // Works on the builder's database directly, as only the contents of the records matter here and
  // nothing is run.
  RuntimeInit();
  DatabaseBuild build;
  ASSERT_EQ(BuildMessage(kProduct, &build), L"(no error)");
  // One expected action: its type tag, its name within the sequence and the number of its status
  // text.
  struct Step {
    const char* tag;
    const wchar_t* name;
    uint32_t descriptionId;
  };
  const std::vector<Step> before = {{"a137", L"InitOptions", 526},    {"a105", L"PlanComponents", 533},
                                    {"a110", L"CheckOptions", 538},   {"a111", L"CheckProcesses", 539},
                                    {"a100", L"Prepare", 528},        {"a141", L"DownloadPackages", 567},
                                    {"a142", L"ResolvePaths", 565}};
  const std::vector<Step> removing = {{"a134", L"StopServices", 562},      {"a132", L"DeleteServices", 560},
                                      {"a124", L"RemoveEnvironment", 552}, {"a122", L"RemoveIniValues", 550},
                                      {"a120", L"RemoveRegistry", 548},    {"a118", L"RemoveShortcuts", 546},
                                      {"a126", L"UnregisterFiles", 554},   {"a116", L"RemoveFiles", 544},       {"a136", L"RemoveFolders", 574}};
  const std::vector<Step> installing = {{"a135", L"CreateFolders", 573},  {"a115", L"InstallFiles", 543},
                                        {"a125", L"RegisterFiles", 553},  {"a117", L"CreateShortcuts", 545}, {"a119", L"WriteRegistry", 547},
                                        {"a121", L"WriteIniValues", 549}, {"a123", L"SetEnvironment", 551},
                                        {"a131", L"CreateServices", 559}, {"a133", L"StartServices", 561},
                                        {"a127", L"PauseServices", 555},  {"a128", L"ResumeServices", 556}};
  // After a removal the services of the machine that it stopped start again.
  const std::vector<Step> restart = {{"a133", L"StartServices", 561}, {"a127", L"PauseServices", 555},
                                     {"a128", L"ResumeServices", 556}};
  const std::vector<Step> finish = {{"a106", L"RegisterProduct", 534}, {"a101", L"Complete", 529}};
  // Puts lists of steps together in the given order, so the parts that several branches share are
  // written once.
  auto join = [](std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Even a first installation goes through the removing steps before the installing ones. The list
  // has 7 + 9 + 11 + 2 = 29 steps, to which "Install" adds two in front and "Repair" and "Resume"
  // one each.
  const std::vector<Step> install = join({before, removing, installing, finish});
  struct Branch {
    const wchar_t* name;
    std::vector<Step> steps;
  };
  // "Install" alone has the InstallDate step. "Remove" leaves out InitOptions, CheckOptions and
  // DownloadPackages but has RemoveAddOns, and "Register" registers files without installing any.
  const Branch branches[] = {
      {L"Install", join({{{"a213", L"BranchInstall", 571}, {"a213", L"InstallDate", 571}}, install})},
      {L"Repair", join({{{"a213", L"BranchRepair", 571}}, install})},
      {L"Resume", join({{{"a213", L"BranchResume", 571}}, install})},
      {L"Remove", join({{{"a213", L"BranchRemove", 571}, {"a105", L"PlanComponents", 533}, {"a111", L"CheckProcesses", 539},
                         {"a100", L"Prepare", 528}, {"a102", L"RemoveAddOns", 530}, {"a142", L"ResolvePaths", 565}},
                        removing, restart, finish})},
      {L"Register", {{"a213", L"BranchRegister", 571}, {"a100", L"Prepare", 528}, {"a142", L"ResolvePaths", 565},
                     {"a125", L"RegisterFiles", 553}, {"a101", L"Complete", 529}}},
  };
  for (const Branch& b : branches) {
    SCOPED_TRACE(WideToUtf8(b.name));
    std::wstring sequenceName = L"Wizard." + std::wstring(b.name);
    Record* sequence = FindRecord(*build.database, Id("aseq", sequenceName), rec::aseq::kTag);
    ASSERT_NE(sequence, nullptr);
    const std::vector<uint64_t>& actions = Get(*sequence, rec::aseq::Actions);
    // Stops the test if the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(actions.size(), b.steps.size());
    for (size_t i = 0; i < actions.size(); ++i) {
      const Step& step = b.steps[i];
      SCOPED_TRACE(WideToUtf8(step.name));
      // The tag is a pointer here, so Id cannot be used. The four characters are packed with the
      // first in the lowest byte: "a213" gives 0x33313261.
      uint32_t want = static_cast<uint32_t>(step.tag[0]) | static_cast<uint32_t>(step.tag[1]) << 8 |
                      static_cast<uint32_t>(step.tag[2]) << 16 | static_cast<uint32_t>(step.tag[3]) << 24;
      // The name that goes into the id is the sequence's, a slash and the action's, for example
      // "Wizard.Install/Prepare". The same action in two branches is therefore two records with
      // different ids.
      EXPECT_EQ(actions[i], DeriveRecordId(want, sequenceName + L"/" + step.name));
      Record* action = FindRecord(*build.database, actions[i], want);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(Get(*action, rec::a000::Name), step.name);
      EXPECT_EQ(Get(*action, rec::a000::DescriptionId), step.descriptionId);
      EXPECT_EQ(Get(*action, rec::a000::CpuMask), 0xFFFFFFFFu);
      // Holds for each step listed above, none of which sets a flag. The product removals that
      // [[upgrades]] adds to a branch do carry flags and are checked in a test of their own.
      EXPECT_EQ(Get(*action, rec::a000::ActionFlags), 0u);
    }
  }
}

// A project's own sequence names the process and item actions by friendly
// names or tags; each gets its type's built-in status text.
TEST(Sequences, ProcessAndItemActionsByFriendlyName) {
  RuntimeInit();
  DatabaseBuild build;
  // The actions are given as one inline array, mixing friendly types with the tag a117. The
  // product has no files, shortcuts or environment values, and the sequence is still accepted.
  std::string text = std::string(kProduct) +
                     "main_sequence = \"Mine\"\n[[sequences]]\nname = \"Mine\"\nactions = ["
                     "{ type = \"check_access\", name = \"A\" }, { type = \"prepare\", name = \"P\" }, "
                     "{ type = \"create_folders\", name = \"F\" }, { type = \"install_files\", name = \"I\" }, "
                     "{ type = \"a117\", name = \"S\" }, { type = \"remove_environment\", name = \"E\" }, "
                     "{ type = \"register_product\", name = \"R\" }, { type = \"complete\", name = \"C\" }]\n";
  ASSERT_EQ(BuildMessage(text, &build), L"(no error)");
  const struct {
    const char* tag;
    const wchar_t* name;
    uint32_t descriptionId;
  } expected[] = {{"a108", L"A", 536}, {"a100", L"P", 528}, {"a135", L"F", 573}, {"a115", L"I", 543},
                  {"a117", L"S", 545}, {"a124", L"E", 552}, {"a106", L"R", 534}, {"a101", L"C", 529}};
  Record* mine = FindRecord(*build.database, Id("aseq", L"Mine"), rec::aseq::kTag);
  ASSERT_NE(mine, nullptr);
  const std::vector<uint64_t>& actions = Get(*mine, rec::aseq::Actions);
  // Both lists are read with the same index below, so their lengths have to agree first.
  ASSERT_EQ(actions.size(), std::size(expected));
  for (size_t i = 0; i < actions.size(); ++i) {
    uint32_t tag = 0;
    // Packs the tag with its first character in the lowest byte. The cast through uint8_t keeps a
    // negative char from filling the higher bytes with ones.
    for (int b = 0; b < 4; ++b) tag |= static_cast<uint32_t>(static_cast<uint8_t>(expected[i].tag[b])) << (8 * b);
    Record* action = FindRecord(*build.database, actions[i], tag);
    ASSERT_NE(action, nullptr) << expected[i].tag;
    EXPECT_EQ(Get(*action, rec::a000::Name), expected[i].name);
    EXPECT_EQ(Get(*action, rec::a000::DescriptionId), expected[i].descriptionId);
  }
}

// main_sequence replaces "Wizard" together with its branches, since only "Wizard" leads to them.
// execute_sequence is not given, so "Finish" is still made. This is also why a project that keeps
// the standard second sequence may not call one of its own "Finish".
TEST(Sequences, AProjectReplacesEachStandardSequenceOnItsOwn) {
  RuntimeInit();
  DatabaseBuild build;
  std::string text = std::string(kProduct) + "main_sequence = \"Mine\"\n[[sequences]]\nname = \"Mine\"\n";
  ASSERT_EQ(BuildMessage(text, &build), L"(no error)");
  EXPECT_NE(FindRecord(*build.database, Id("aseq", L"Mine"), rec::aseq::kTag), nullptr);
  EXPECT_EQ(FindRecord(*build.database, Id("aseq", L"Wizard"), rec::aseq::kTag), nullptr);
  EXPECT_EQ(FindRecord(*build.database, Id("aseq", L"Wizard.Install"), rec::aseq::kTag), nullptr);
  EXPECT_NE(FindRecord(*build.database, Id("aseq", L"Finish"), rec::aseq::kTag), nullptr);
}

// The engine's table of predefined symbols reaches every package: numbers,
// names, values, the separate 64-bit values and the texts per language (the
// few that the product's keys replace aside).
TEST(Sequences, EveryPackageCarriesThePredefinedSymbols) {
  RuntimeInit();
  DatabaseBuild build;
  ASSERT_EQ(BuildMessage(kProduct, &build), L"(no error)");
  // The product's keys fill these variables, so their values differ from the engine's table. Their
  // number and name are still compared, before the loop moves on.
  const std::wstring replaced[] = {L"ProductCode", L"UninstallKey", L"ProductName", L"ProductVersion",
                                   L"PackageCode", L"ProductLanguage", L"INSTALLDIR"};
  for (const PredefinedSymbolRow& row : PredefinedSymbolTable()) {
    SCOPED_TRACE(WideToUtf8(row.name));
    Record* symbol = FindRecord(*build.database, Id("symb", row.name), rec::symb::kTag);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(Get(*symbol, rec::symb::Number), row.number);
    EXPECT_EQ(Get(*symbol, rec::symb::Name), row.name);
    // Comparing a std::wstring with the row's pointer compares the characters, so the list may be
    // written separately from the table.
    if (std::find(std::begin(replaced), std::end(replaced), row.name) != std::end(replaced)) continue;
    LocalizedText value = Get(*symbol, rec::symb::Value);
    EXPECT_EQ(value.defaultText, row.value);
    // Each text of the table for this variable has to be among the stored entries; further entries
    // would not fail the test. The name is wrapped in a std::wstring so that characters are
    // compared and not pointers.
    for (const PredefinedSymbolText& text : PredefinedSymbolTexts())
      if (std::wstring(text.name) == row.name)
        EXPECT_NE(std::find(value.entries.begin(), value.entries.end(), LocalizedEntry{text.language, text.text}),
                  value.entries.end());
    // The flag has to agree in both directions: set when the table gives a separate 64-bit value
    // and clear when it gives none. The value itself is read only in the first case.
    EXPECT_EQ((Get(*symbol, rec::symb::SymbolFlags) & kSymbolHasValue64) != 0, row.value64 != nullptr);
    if (row.value64) EXPECT_EQ(Get(*symbol, rec::symb::Value64).defaultText, row.value64);
  }
}

}  // namespace
}  // namespace vel::builder

namespace vel::builder {
namespace {

// What [[upgrades]], [[prerequisites]] and add_ons put into the standard
// installing branches, and the records of a prerequisite.
TEST(Sequences, UpgradesPrerequisitesAndAddOnsJoinTheInstallingBranches) {
  RuntimeInit();
  DatabaseBuild build;
  // add_ons is a top-level key and stands before [product]. The first [[upgrades]] table names no
  // product code and so means the product itself; the second names another product and sets every
  // option the first leaves at its default.
  const std::string text = "add_ons = \"repair\"\n" + std::string(kProduct) + R"(
[[upgrades]]
min_version = "0.5"
[[upgrades]]
product_code = "{AAAAAAAA-2222-3333-4444-555555555555}"
max_version = "3.1"
required = false
ask = true
update_removal = false
[[prerequisites]]
name = "Runtime"
file = "redist/rt.exe"
arguments = "/quiet"
condition = "NeedRuntime = 1"
needs_admin = true
)";
  ASSERT_EQ(BuildMessage(text, &build), L"(no error)");
  SetupDatabase& db = *build.database;
  Record* install = FindRecord(db, Id("aseq", L"Wizard.Install"), rec::aseq::kTag);
  ASSERT_NE(install, nullptr);
  std::vector<std::wstring> names;
  for (uint64_t id : Get(*install, rec::aseq::Actions)) names.push_back(Get(*FindRecord(db, id), rec::a000::Name));
  // Leaves out BranchInstall and InstallDate and takes the next 13 names, up to the first removing
  // step. Both product removals come after the checks and before Prepare, and the prerequisites
  // are installed before ResolvePaths.
  const std::vector<std::wstring> head(names.begin() + 2, names.begin() + 15);
  EXPECT_EQ(head, (std::vector<std::wstring>{L"InitOptions", L"PlanComponents", L"CheckPrerequisites", L"CheckOptions",
                                              L"CheckProcesses", L"RemoveProduct1", L"RemoveProduct2", L"Prepare",
                                              L"DownloadPackages", L"InstallPrerequisites", L"ResumeAfterRestart",
                                              L"ResolvePaths", L"StopServices"}));
  // With add_ons = "repair" the add-ons come after everything else, even after Complete, which
  // ends the branch otherwise.
  EXPECT_EQ(names.back(), L"RepairAddOns");

  Record* own = FindRecord(db, Id("a210", L"Wizard.Install/RemoveProduct1"), rec::a210::kTag);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Get(*own, rec::a210::ProductKey), L"<UninstallKey>");
  EXPECT_EQ(Get(*own, rec::a210::UninstallMode), 1);
  EXPECT_EQ(Get(*own, rec::a210::UninstallFlags), 0u);
  // 0x200000 | 0x10000 | 0x20, the same bits that the "Tool" action above gets for waiting, for
  // failing unless the result is zero and for running when reached.
  EXPECT_EQ(Get(*own, rec::a000::ActionFlags), 0x210020u);
  const std::wstring entry =
      L"<@HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      L"{11111111-2222-3333-4444-555555555555}\\DisplayVersion>";
  // min_version is included. Without max_version the product's own version is the upper limit and
  // is itself excluded, so an installed 0.9 is removed and an installed 1.0 is not.
  EXPECT_EQ(Get(*own, rec::a000::Condition), entry + L" >= 0.5 AND " + entry + L" < 1.0");
  Record* other = FindRecord(db, Id("a210", L"Wizard.Install/RemoveProduct2"), rec::a210::kTag);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Get(*other, rec::a210::ProductKey), L"{AAAAAAAA-2222-3333-4444-555555555555}");
  // required = false, ask = true and update_removal = false show in the mode and the flags, which
  // are 1 and 0 for the table above that leaves them at their defaults.
  EXPECT_EQ(Get(*other, rec::a210::UninstallMode), 2);
  EXPECT_EQ(Get(*other, rec::a210::UninstallFlags), 3u);
  // A max_version that is given is included, hence <= here and < above. Only this part of the
  // condition is compared.
  EXPECT_NE(Get(*other, rec::a000::Condition).find(L"AAAAAAAA-2222-3333-4444-555555555555}\\DisplayVersion> <= 3.1"),
            std::wstring::npos);
  // A removal by a later version (/u) leaves the add-ons to it.
  Record* addOns = FindRecord(db, Id("a102", L"Wizard.Remove/RemoveAddOns"), rec::a102::kTag);
  ASSERT_NE(addOns, nullptr);
  EXPECT_EQ(Get(*addOns, rec::a000::Condition), L"VlsUpgrade = 0");
  // A repair removes nothing beside the product.
  Record* repair = FindRecord(db, Id("aseq", L"Wizard.Repair"), rec::aseq::kTag);
  // Goes through all actions of the branch by record type, so a removal under any name would be
  // found.
  for (uint64_t id : Get(*repair, rec::aseq::Actions)) EXPECT_FALSE(IsRecordOf(FindRecord(db, id), rec::a210::kTag));

  Record* prerequisite = FindRecord(db, Id("preh", L"Prerequisite.Runtime"), rec::preh::kTag);
  ASSERT_NE(prerequisite, nullptr);
  // needs_admin = true is stored as flag 1.
  EXPECT_EQ(Get(*prerequisite, rec::preh::PrereqFlags), 1u);
  EXPECT_EQ(Get(*prerequisite, rec::preh::Condition), L"NeedRuntime = 1");
  Record* list = FindRecord(db, Id("pres", L"Prerequisites"), rec::pres::kTag);
  ASSERT_NE(list, nullptr);
  // A single list record holds the ids of the prerequisites, here the one that was declared.
  EXPECT_EQ(Get(*list, rec::pres::Prerequisites), std::vector<uint64_t>{prerequisite->id});
  Record* run = FindRecord(db, Id("a206", L"Prerequisite.Runtime/Install"), rec::a206::kTag);
  ASSERT_NE(run, nullptr);
  // The stored file is named by the last part of the path, "rt.exe", without the folder "redist".
  EXPECT_EQ(Get(*run, rec::a206::StoredFileRef), Id("stof", L"rt.exe"));
  Record* failed = FindRecord(db, Id("a205", L"Prerequisite.Runtime/Failed"), rec::a205::kTag);
  ASSERT_NE(failed, nullptr);
  // Three exit codes count as success: 0, and the Windows Installer codes 3010 (restart required)
  // and 1641 (restart started). Any other, such as 1603, makes the condition true.
  EXPECT_EQ(Get(*failed, rec::a000::Condition),
            L"LastExitCode <> 0 AND LastExitCode <> 3010 AND LastExitCode <> 1641");
}

TEST(Sequences, WhatAnUpgradeOrPrerequisiteCannotSayIsRefused) {
  const ErrorCase cases[] = {
      {"a download address", "[[prerequisites]]\nname = \"R\"\ncondition = \"1\"\nurl = \"https://example.com/r.exe\"\n",
       L"p.toml:11:1: key 'prerequisites[1].url': prerequisites downloaded from an address are not supported yet; "
       L"carry the program in the package with 'file'"},
      {"no condition", "[[prerequisites]]\nname = \"R\"\nfile = \"r.exe\"\n",
       L"p.toml:8:1: missing required key 'prerequisites[1].condition' in [prerequisites[1]]"},
      {"a version that is none", "[[upgrades]]\nmin_version = \"one\"\n",
       L"p.toml:9:1: key 'upgrades[1].min_version' must be a version of two to four numbers (\"1.2\"), not 'one'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BuildMessage(std::string(kProduct) + c.text), c.message);
  }
  EXPECT_EQ(BuildMessage("add_ons = \"forget\"\n" + std::string(kProduct)),
            L"p.toml:1:11: key 'add_ons' must be one of keep, repair, remove, not 'forget'");
}

}  // namespace
}  // namespace vel::builder
