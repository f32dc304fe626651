// The preparation after the database is loaded, in process: mode defaults,
// the predefined symbols, NAME=VALUE arguments, the working folder, the
// language, the product's instance mutex and, for a fresh package, the
// install argument and the cached setup program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/object_store.h"
#include "containers/record_types.h"
#include "runtime/folder_ops.h"
#include "setup/command_line_options.h"
#include "setup/prepare_setup.h"
#include "setup/setup_data.h"
#include "setup/setup_state.h"
#include "setup/shutdown.h"
#include "tests/setup/setup_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "variables/symbols.h"

namespace vel {
namespace {

using test::TraceFields;

// Codes of this program's own, so that its mutexes meet no other test's.
constexpr test::PackageCodes kCodes = {"{0E6A4B92-51C8-4D37-8F2A-9C1B5E7D3A60}",
                                       "{74B3E1D5-0A2F-4C69-B8E4-2D5F9A1C6B03}"};

struct Package {
  test::ScratchFolder folder;
  std::wstring path;
};
Package* g_package = nullptr;

class PrepareSetupTest : public test::SetupStateTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(RuntimeInit(), 0);
    auto package = std::make_unique<Package>();
    std::vector<std::wstring> outputs;
    std::wstring message;
    ASSERT_EQ(test::BuildTestPackage(package->folder, "format = \"zlib\"\n", builder::testing::SelfPath(), outputs,
                                     message, kCodes),
              0u)
        << test::Utf8(message);
    package->path = outputs.at(0);
    g_package = package.release();
    test::DropSuiteLog();
    RuntimeShutdown();
  }
  static void TearDownTestSuite() {
    delete g_package;
    g_package = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(g_package, nullptr);
    test::SetupStateTest::SetUp();
    InitSetupDataServices();
  }
  void TearDown() override {
    if (!workingFolder_.empty()) RemoveFolder(workingFolder_, kRemoveFolderFiles | kRemoveFolderSubfolders);
    ShutdownSetup();  // the database, the reader and the instance mutex
    test::SetupStateTest::TearDown();
  }

  // Parses the arguments as the command line and loads the package.
  void Load(std::vector<std::wstring> arguments, bool installedCopy) {
    arguments.insert(arguments.begin(), L"Setup.exe");
    for (const std::wstring& argument : arguments) S().ArgVector.Add(argument);
    ASSERT_TRUE(ParseCommandLine(arguments.size(), arguments.data()));
    S().SetupDataPath = g_package->path;
    ASSERT_EQ(LoadSetupData(), 0u);
    if (installedCopy) SetHeaderU64(*S().Database, kHeaderFirstInstall, 0x01D0000000000000ull);
  }
  bool Prepare() {
    bool prepared = PrepareSetup();
    // A preparation that ended before the symbols had their start-up values
    // has no working folder of its own (413 is then the temporary folder).
    if (!Symbol(L"SessionID").empty()) workingFolder_ = ExpandedSymbol(*S().Database, 413);
    return prepared;
  }
  SetupState& S() const { return *CurrentSetup(); }
  std::wstring Symbol(const wchar_t* name) const { return ExpandedSymbol(*S().Database, TextView(name)); }

  std::wstring workingFolder_;
};

TEST_F(PrepareSetupTest, InstalledCopyIsPreparedFromTheCommandLine) {
  Load({L"/q2", L"Greeting=Hi there", L"$Main=3", L"Unknown=1", L"loose", L"-x", L"=novalue"}, true);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(S().ExitCode, 0u);
  EXPECT_EQ(S().FreshPackage, 0u);
  EXPECT_EQ(S().SetupMode, 0u) << "an installed copy gets no default mode";
  EXPECT_EQ(S().ShowCommand, static_cast<uint32_t>(SW_HIDE));
  EXPECT_NE(S().RebootOption, -1) << "the product's default reboot option";
  EXPECT_EQ(S().ProductName, L"Setup Data Test");
  EXPECT_FALSE(S().UserName.empty());

  // NAME=VALUE sets variables; selections, options and the rest do not.
  EXPECT_EQ(Symbol(L"Greeting"), L"Hi there");
  EXPECT_EQ(Symbol(L"VlsArguments"), L"loose \"=novalue\"");
  std::string log = Log();
  EXPECT_EQ(TraceFields(log, "0007A03C"), "Unknown");
  EXPECT_EQ(Symbol(L"VlsQuiet"), L"2");

  // The working folder is the run's own, below the temporary folder.
  EXPECT_EQ(workingFolder_, test::TempFolder() + Symbol(L"SessionID"));
  EXPECT_EQ(Symbol(L"SessionID").size(), 8u);
  EXPECT_NE(GetFileAttributesW(workingFolder_.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // It was created for the run and is tracked as temporary.
  EXPECT_EQ(TraceFields(log, "00074007"), test::Utf8(workingFolder_));
  bool tracked = false;
  for (Record* path : S().Database->trackedPaths)
    if (Get(*path, rec::fsta::Path) == workingFolder_) tracked = Get(*path, rec::fsta::TrackState) == 2;
  EXPECT_TRUE(tracked);

  EXPECT_EQ(TraceFields(log, "00072009"), "Setup Data Test|0|2|0");
  EXPECT_NE(Symbol(L"UILangID"), L"");
  EXPECT_EQ(TraceFields(log, "0007C007"), "<none>") << "an installed copy makes no cached copy";

  // The product's instance mutex is held.
  HANDLE probe = CreateMutexW(nullptr, FALSE, Symbol(L"ProductCode").c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(probe);
  EXPECT_EQ(TraceFields(log, "00070017"), test::Utf8(Symbol(L"ProductCode")) + "|0");
}

TEST_F(PrepareSetupTest, RegisteringRunIsAtLeastQuiet) {
  Load({L"/register"}, true);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(TraceFields(Log(), "00072009"), "Setup Data Test|3|1|10");
}

TEST_F(PrepareSetupTest, SecondSetupOfTheProductEndsWithExitCode20) {
  Load({L"/q1"}, true);
  HANDLE first = CreateMutexW(nullptr, TRUE, builder::Utf8ToWide(kCodes.product).c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(Prepare());
  CloseHandle(first);
  EXPECT_EQ(S().ExitCode, 20u);
  std::string log = Log();
  EXPECT_NE(TraceFields(log, "0007200C").find("The product installer is already running"), std::string::npos);
  EXPECT_EQ(log.find("Setup initialization error"), std::string::npos) << "no second message";
  EXPECT_EQ(TraceFields(log, "00072009"), "<none>");
}

TEST_F(PrepareSetupTest, FreshPackageTakesTheInstallArgumentAndNeedsItsOwnArchive) {
  // This test program carries no archive, so the copy of the setup program
  // fails: a file-installation failure, fatal for this package.
  Load({L"/q2", L"/install:C:\\Target"}, false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(S().FreshPackage, 1u);
  EXPECT_EQ(S().SetupMode, 1u);
  EXPECT_EQ(Symbol(L"INSTALLDIR"), L"C:\\Target");
  EXPECT_EQ(S().ExitCode, 6u);
  std::string log = Log();
  std::wstring target = workingFolder_ + L"\\SetupExe.$$$";
  EXPECT_EQ(TraceFields(log, "0007C007"), test::Utf8(target) + "|11");
  EXPECT_NE(log.find("Error 11 while installing this file"), std::string::npos) << log;
  EXPECT_EQ(log.find("Setup initialization error"), std::string::npos) << "the failure is shown once";
  EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  // The support files extracted before are discarded with the other paths
  // the run tracked.
  EXPECT_NE(log.find("|" + test::Utf8(workingFolder_ + L"\\Readme.txt") + "\n"), std::string::npos) << log;
  EXPECT_EQ(GetFileAttributesW((workingFolder_ + L"\\Readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(SplitAssignmentTest, RecognisesNameValueArguments) {
  struct Case {
    const wchar_t* argument;
    bool split;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"A=1", true, L"A", L"1"},          {L"INSTALLDIR=C:\\x=y", true, L"INSTALLDIR", L"C:\\x=y"},
      {L"Empty=", true, L"Empty", L""},    {L"=value", false, nullptr, nullptr},
      {L"/q=1", false, nullptr, nullptr},  {L"-a=1", false, nullptr, nullptr},
      {L"$Main=3", false, nullptr, nullptr}, {L"plain", false, nullptr, nullptr},
      {L"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring_view name, value;
    ASSERT_EQ(SplitAssignment(c.argument, name, value), c.split) << test::Utf8(c.argument);
    if (c.split) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace vel
