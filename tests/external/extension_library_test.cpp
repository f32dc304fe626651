// The extension library with the real test library (test_extension.c, built
// in C against the public header): the load and its refusals, the events
// with the user value kept between them, the answers that disable delivery,
// a library that crashes, the engine's function table, and a208.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "containers/record_types.h"
#include "external/dll_action.h"
#include "external/extension_library.h"
#include "external/program_actions.h"
#include "tests/external/beside_tests.h"
#include "tests/items/items_fixture.h"
#include "variables/symbols.h"

namespace vel::testing {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

class ExtensionLibraryTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    record_ = scratch() / L"events.txt";
    SetEnvironmentVariableW(L"VEL_EXT_RECORD", record_.c_str());
    SetEnvironmentVariableW(L"VEL_EXT_ACTIONS", nullptr);
    SetEnvironmentVariableW(L"VEL_EXT_DLLMAIN", nullptr);
    Symbol(L"SetupMode", L"1", 508);
    Symbol(L"ProductName", L"Extension Test", 404);
    Symbol(L"LastExitCode", L"", kSymbolLastExitCode);
    Symbol(L"ExtArgCount", L"");
    Symbol(L"Secret", L"pass");
  }
  void TearDown() override {
    ReleaseExtension();
    SetEnvironmentVariableW(L"VEL_EXT_RECORD", nullptr);
    SetEnvironmentVariableW(L"VEL_EXT_ACTIONS", nullptr);
    SetEnvironmentVariableW(L"VEL_EXT_DLLMAIN", nullptr);
    ItemsTest::TearDown();
  }

  static void Actions(const wchar_t* actions) { SetEnvironmentVariableW(L"VEL_EXT_ACTIONS", actions); }
  static std::wstring Library() { return BesideTests(L"test_extension.dll"); }

  DWORD Load(const std::wstring& path = Library()) { return LoadExtension(db(), path); }

  // The lines the library recorded, without the argument (always 0).
  std::vector<std::string> Received() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(record_));
    for (std::string line; std::getline(in, line);) {
      const size_t argument = line.find(" argument 0");
      if (argument != std::string::npos) line.erase(argument);
      lines.push_back(line);
    }
    return lines;
  }

  Record* DllAction(const std::wstring& function, const std::wstring& argument, uint32_t flags = 0x10000) {
    Record* action = Add(rec::a208::kTag);
    Set(*action, rec::a000::Name, std::wstring(L"CallLibrary"));
    Set(*action, rec::a000::ActionFlags, flags);
    Set(*action, rec::a208::FunctionName, function);
    Set(*action, rec::a208::Argument, argument);
    return action;
  }
  int32_t Run(Record& action) { return CallLibraryFunction(action, db(), nullptr); }
  std::wstring Value(const wchar_t* name) { return ExpandedSymbol(db(), std::wstring_view(name)); }

  std::wstring record_;
};

TEST_F(ExtensionLibraryTest, EventsCarryTheModeAndTheUserValueTheLibraryLeft) {
  ASSERT_EQ(Load(), 0u);
  EXPECT_TRUE(ExtensionLoaded());
  EXPECT_EQ(CallExtension(VEX_EVENT_PROCESS_START), 0);
  SetSymbolValue(db(), 508, L"2");
  EXPECT_EQ(CallExtension(VEX_EVENT_PROCESS_DONE), 0);
  EXPECT_EQ(UnloadExtension(), 1);
  EXPECT_FALSE(ExtensionLoaded());
  EXPECT_EQ(CallExtension(VEX_EVENT_PROCESS_DONE), 0);  // nothing loaded: nothing delivered
  const std::vector<std::string> expected = {
      "event 0 param 0 mode 1 user 0", "event 1 param 0 mode 1 user 1", "event 7 param 0 mode 1 user 2",
      "event 8 param 0 mode 2 user 3", "event 2 param 0 mode 2 user 4"};
  EXPECT_EQ(Received(), expected);
  EXPECT_EQ(Trace(0x7201C), std::vector<std::string>{Utf8(Library())});
  EXPECT_EQ(Trace(0x7201D).size(), 1u);
}

TEST_F(ExtensionLibraryTest, ALibraryThatCannotServeIsTracedAndLeftOut) {
  const std::wstring text = scratch() / L"not_a_dll.dll";
  std::ofstream(text.c_str()) << "this is a text file, not a library\n";
  struct Case {
    const char* what;
    std::wstring path;
    const wchar_t* actions;
    const wchar_t* dllMain;
    DWORD error;
    uint32_t code;
    bool heardUnload;
  } cases[] = {
      {"version too old", Library(), L"0:answer=2999", nullptr, ERROR_DLL_INIT_FAILED, 0x7C013, true},
      {"initialisation failed", Library(), L"1:answer=-1", nullptr, ERROR_DLL_INIT_FAILED, 0x7C014, true},
      {"garbage version", Library(), L"0:answer=-9223372036854775807", nullptr, ERROR_DLL_INIT_FAILED, 0x7C013, true},
      {"crash while loading", Library(), L"0:crash", nullptr, ERROR_DLL_INIT_FAILED, 0x7C013, true},
      {"DllMain refuses", Library(), nullptr, L"fail", ERROR_DLL_INIT_FAILED, 0x7C012, false},
      {"no VexHandlerW", BesideTests(L"test_extension_nohandler.dll"), nullptr, nullptr, ERROR_PROC_NOT_FOUND,
       0x7C012, false},
      {"not a library", text, nullptr, nullptr, ERROR_BAD_EXE_FORMAT, 0x7C012, false},
      {"missing file", scratch() / L"absent.dll", nullptr, nullptr, ERROR_MOD_NOT_FOUND, 0x7C012, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(record_.c_str());
    Actions(c.actions);
    SetEnvironmentVariableW(L"VEL_EXT_DLLMAIN", c.dllMain);
    const size_t before = Trace(c.code).size();
    EXPECT_EQ(Load(c.path), c.error);
    EXPECT_FALSE(ExtensionLoaded());
    EXPECT_EQ(Trace(c.code).size(), before + 1);
    const std::vector<std::string> received = Received();
    EXPECT_EQ(!received.empty() && received.back().rfind("event 2 ", 0) == 0, c.heardUnload);
    EXPECT_EQ(CallExtension(VEX_EVENT_PROCESS_START), 0);
  }
  EXPECT_EQ(Trace(0x7C013)[0], Utf8(Library()) + "|2999");
  EXPECT_EQ(Trace(0x7C014)[0], Utf8(Library()) + "|-1");
  EXPECT_EQ(Trace(0x7201C).size(), 0u);
}

TEST_F(ExtensionLibraryTest, ANegativeAnswerOrACrashStopsEveryEventButTheLast) {
  struct Case {
    const wchar_t* actions;
    int64_t answer;
    const char* trace;
    size_t failures;
  } cases[] = {
      {L"12:answer=-1", -1, "12|-1", 0},
      {L"12:answer=-3", -3, "12|-3", 1},  // also an external-action failure
      {L"12:crash", -4, "12|-4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.actions));
    DeleteFileW(record_.c_str());
    failures.clear();
    Actions(c.actions);
    ASSERT_EQ(Load(), 0u);
    EXPECT_EQ(CallExtension(VEX_EVENT_INSTALL_FILES_BEGIN), c.answer);
    EXPECT_EQ(Trace(0x7C015).back(), c.trace);
    EXPECT_EQ(CallExtension(VEX_EVENT_INSTALL_FILES_END), 0);
    UnloadExtension();
    const std::vector<std::string> received = Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2].rfind("event 12 ", 0), 0u);
    EXPECT_EQ(received[3].rfind("event 2 ", 0), 0u);
    ASSERT_EQ(failures.size(), c.failures);
    if (c.failures) EXPECT_EQ(failures[0].classes, 0x100u);
  }
}

TEST_F(ExtensionLibraryTest, OnlyATrueReturnCountsAndAnyOtherAnswerIsNoVeto) {
  Actions(L"3:false=2;11:answer=2;28:answer=77;7:user=4242");
  ASSERT_EQ(Load(), 0u);
  EXPECT_EQ(CallExtension(VEX_EVENT_REQUIREMENTS_MET), 0);
  EXPECT_EQ(CallExtension(VEX_EVENT_FOLDERS_CHECKED), VEX_REFUSE);
  EXPECT_EQ(CallExtension(VEX_EVENT_PRODUCT_REMOVAL), 77);
  CallExtension(VEX_EVENT_PROCESS_START);
  CallExtension(VEX_EVENT_PROCESS_DONE);
  EXPECT_EQ(Received().back(), "event 8 param 0 mode 1 user 4242");
}

TEST_F(ExtensionLibraryTest, TheFunctionTableReachesTheRun) {
  Actions(L"1:probe;7:set=ProductName=Changed by the library;7:trace=hello <from> the %s library;8:probe");
  ASSERT_EQ(Load(), 0u);
  EXPECT_EQ(ExtensionContextBlock()->functions, &ExtensionInterfaceTable());
  CallExtension(VEX_EVENT_PROCESS_START);
  EXPECT_EQ(Value(L"ProductName"), L"Changed by the library");
  CallExtension(VEX_EVENT_PROCESS_DONE);
  const std::vector<std::string> received = Received();
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received[2],
            "probe version 9110 nothing 1 quiet 0 status 1 reboot 0 expand [Extension Test] symbol [Extension Test] "
            "own [] short 1 [Ext] unknown 0 filestate 0");
  EXPECT_NE(received[5].find("expand [Changed by the library]"), std::string::npos) << received[5];
  // The text goes to the log as given: its own "%s" is no format.
  EXPECT_EQ(Trace(0x72040), std::vector<std::string>{"library says hello <from> the %s library"});
}

TEST_F(ExtensionLibraryTest, TheDllActionCallsTheExportWithTheSplitArguments) {
  ASSERT_EQ(Load(), 0u);
  EXPECT_EQ(Run(*DllAction(L"RecordArgs", L"\"first word\" \"second word\"")), kActionDone);
  EXPECT_EQ(Value(L"LastExitCode"), L"0");
  EXPECT_EQ(Value(L"ExtArgCount"), L"2");
  EXPECT_EQ(Run(*DllAction(L"RecordArgs", L"")), kActionDone);
  EXPECT_EQ(Value(L"ExtArgCount"), L"0");
  SetSymbolValue(db(), std::wstring_view(L"ExtArgCount"), L"Record");
  EXPECT_EQ(Run(*DllAction(L"<ExtArgCount>Args", L"one")), kActionDone);  // the name is expanded
  const std::vector<std::string> received = Received();
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[2], "call RecordArgs 2 list [first word] [second word]");
  EXPECT_EQ(received[3], "call RecordArgs 0 null");
  EXPECT_EQ(received[4], "call RecordArgs 1 list [one]");
  EXPECT_EQ(Trace(0x7205E)[0], "RecordArgsW|\"first word\" \"second word\"");
  EXPECT_EQ(Trace(0x7205F)[0], "RecordArgsW|\"first word\" \"second word\"|0");
  EXPECT_TRUE(failures.empty());
}

TEST_F(ExtensionLibraryTest, TheDllActionsFailuresSetLastExitCodeAndReportTheExternalClass) {
  struct Case {
    const wchar_t* function;
    const wchar_t* argument;
    bool loaded;
    const wchar_t* exitCode;
    uint32_t code;
    const char* trace;
  } cases[] = {
      {L"Return", L"0x2A", true, L"42", 0x7205F, "ReturnW|0x2A|42"},
      {L"Return", L"3735928559", true, L"3735928559", 0x7205F, "ReturnW|3735928559|3735928559"},
      {L"Nope", L"", true, L"127", 0x7C033, "NopeW|127"},
      {L"Crash", L"x", true, L"1064", 0x7A032, "CrashW|x"},
      {L"RecordArgs", L"", false, L"126", 0x7C032, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.function));
    failures.clear();
    if (c.loaded) {
      ASSERT_EQ(Load(), 0u);
    } else {
      ReleaseExtension();
    }
    failuresStop = true;
    EXPECT_EQ(Run(*DllAction(c.function, c.argument)), kActionFault);
    failuresStop = false;
    EXPECT_EQ(Run(*DllAction(c.function, c.argument)), kActionDone);
    EXPECT_EQ(Value(L"LastExitCode"), c.exitCode);
    EXPECT_EQ(Trace(c.code).back(), c.trace);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].classes, 0x100u);
    EXPECT_TRUE(failures[0].show);
  }
}

TEST_F(ExtensionLibraryTest, HiddenArgumentsNeverReachTheLog) {
  SetSymbolHidden(*FindSymbolByName(db(), L"Secret"), true);
  ASSERT_EQ(Load(), 0u);
  EXPECT_EQ(Run(*DllAction(L"RecordArgs", L"plain", 0x10000 | 0x80)), kActionDone);
  EXPECT_EQ(Run(*DllAction(L"RecordArgs", L"<Secret>")), kActionDone);
  EXPECT_EQ(Trace(0x7205E), (std::vector<std::string>{"RecordArgsW|*HIDDEN*", "RecordArgsW|*HIDDEN*"}));
  EXPECT_EQ(Trace(0x7205F), (std::vector<std::string>{"RecordArgsW|*HIDDEN*|0", "RecordArgsW|*HIDDEN*|0"}));
  EXPECT_EQ(Received().back(), "call RecordArgs 1 list [pass]");
}

TEST_F(ExtensionLibraryTest, TheSlotsFollowTheFlags) {
  for (const ActionBinding& binding : ExternalActionBindings()) Bind(binding.tag, binding.table);
  ASSERT_EQ(Load(), 0u);
  Record* commitOnly = DllAction(L"RecordArgs", L"a", 0x20000);
  const ActionHandlerTable* handlers = HandlersOf(*commitOnly);
  ASSERT_NE(handlers, nullptr);
  EXPECT_EQ(handlers->Execute(*commitOnly, db(), nullptr), kActionDoneAlso);
  EXPECT_EQ(handlers->Rollback(*commitOnly, db(), nullptr), kActionNext);
  EXPECT_EQ(Received().size(), 2u);
  EXPECT_EQ(handlers->Commit(*commitOnly, db(), nullptr), kActionDone);
  EXPECT_EQ(Received().back(), "call RecordArgs 1 list [a]");
}

}  // namespace
}  // namespace vel::testing
