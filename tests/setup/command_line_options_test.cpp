/*
 * Tests how command line arguments become fields of SetupState. Each Parse call starts from a
 * fresh state, splits the text with response files enabled and hands the arguments to the parser;
 * the test then reads the fields of the current state. One large table covers the single options
 * and their order, and separate tests cover help, the password and response files. Parsing returns
 * true to go on and false when help was asked for.
 */
#include "setup/command_line_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/command_line.h"
#include "runtime/random.h"
#include "setup/setup_state.h"
#include "tests/setup/setup_test_support.h"

namespace vel {
namespace {

class CommandLineOptionsTest : public test::SetupStateTest {
 protected:
  // Parses "Setup.exe <arguments>" into a fresh state.
  bool Parse(const std::wstring& arguments) {
    // A new state for each call keeps the options of one table row from showing up in the next.
    FreeSetupState();
    EXPECT_TRUE(InitSetupState());
    // The program name fills the first place of the argument vector, as on a real command line, so
    // three arguments give a vector of four.
    std::wstring text = L"Setup.exe " + arguments;
    SplitCommandLine(text.c_str(), kSplitResponseFiles, CurrentSetup()->ArgVector);
    return ParseCommandLine(CurrentSetup()->ArgVector.size(), CurrentSetup()->ArgVector.items().data());
  }

  // Unscrambles a copy and reads it up to the first zero byte. The buffer in the state stays
  // scrambled, which the password test relies on when it looks at the raw bytes afterwards.
  std::string Password() {
    auto buffer = CurrentSetup()->PasswordBuffer;
    UnscrambleBuffer(buffer.data(), buffer.size());
    return std::string(reinterpret_cast<const char*>(buffer.data()));
  }
};

// The check runs on the state after the whole argument text was parsed, so a row with several
// options tests their combined effect.
struct OptionCase {
  const wchar_t* arguments;
  std::function<void(const SetupState&)> check;
};

TEST_F(CommandLineOptionsTest, AppliesEveryOption) {
  // Asked at run time, because /l:0 and a low word of 0x0400 fall back to the language of the user
  // who runs the test.
  const uint16_t user = GetUserDefaultLangID();
  // A bare letter has its own default: /q and /u give 1, /b and /c give 0, and /a gives 5. Numbers
  // follow C notation, so /e0x10 is 16 and /e010 is octal 8, and case does not matter. A nonzero
  // /e number gets the top bit added, as in /e1 giving 0x80000001, while /e0 gives plain 0.
  const OptionCase cases[] = {
      {L"", [](const SetupState& s) {
         EXPECT_EQ(s.QuietLevel, 0u);
         // -1, 0xFFFFFFFF and 0xFFFF are the values of options that were not given. They differ
         // from 0, which /a0, /b, /c and /e0 can set.
         EXPECT_EQ(s.ScopeOption, -1);
         EXPECT_EQ(s.RebootOption, -1);
         EXPECT_EQ(s.ArchiveCheck, -1);
         EXPECT_EQ(s.FailureMask, 0xFFFFFFFFu);
         EXPECT_EQ(s.RequestedLanguage, 0xFFFF);
         EXPECT_EQ(s.SetupMode, 0u);
       }},
      {L"/q", [](const SetupState& s) { EXPECT_EQ(s.QuietLevel, 1u); }},
      {L"/q2", [](const SetupState& s) { EXPECT_EQ(s.QuietLevel, 2u); }},
      {L"/q2 /q0", [](const SetupState& s) { EXPECT_EQ(s.QuietLevel, 0u); }},
      {L"/Q", [](const SetupState& s) { EXPECT_EQ(s.QuietLevel, 1u); }},
      {L"-q2", [](const SetupState& s) { EXPECT_EQ(s.QuietLevel, 2u); }},
      {L"\"/q 3\" /u+2", [](const SetupState& s) {  // numbers skip leading blanks and take a sign
         // The quotes make "/q 3" a single argument; without them the 3 would be an argument of
         // its own.
         EXPECT_EQ(s.QuietLevel, 3u);
         EXPECT_EQ(s.KeepMarkedItems, 2u);
       }},
      {L"/install:ABC", [](const SetupState& s) {
         EXPECT_EQ(s.SetupMode, 1u);
         EXPECT_EQ(s.InstallArgument, L"ABC");
       }},
      {L"/INSTALL:a:b", [](const SetupState& s) { EXPECT_EQ(s.InstallArgument, L"a:b"); }},
      {L"/install:ABC /installABC", [](const SetupState& s) {
         // /installABC still selects the install mode, but without a colon its text is no
         // argument, and the ABC of the earlier option is cleared. The other modes do not accept
         // added letters: /removeX leaves the mode at 0.
         EXPECT_EQ(s.SetupMode, 1u);
         EXPECT_EQ(s.InstallArgument, L"");
       }},
      {L"/remove /install", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 1u); }},
      {L"/install:X /remove", [](const SetupState& s) {
         // The last mode given wins, and changing to remove drops the install argument.
         EXPECT_EQ(s.SetupMode, 2u);
         EXPECT_EQ(s.InstallArgument, L"");
       }},
      {L"-Register", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 3u); }},
      {L"/REPAIR", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 4u); }},
      {L"/resume", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 5u); }},
      {L"/removeX /repairs /resum /helpme", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 0u); }},
      {L"/l:0x0407", [](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, 0x0407); }},
      {L"/L:1031", [](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, 0x0407); }},
      {L"/l:0", [user](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, user); }},
      {L"/l:0x10400", [user](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, user); }},  // low 16 bits 0x0400
      {L"/l:0x10409", [](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, 0x0409); }},
      {L"/l0 /l1 /l0x0407", [](const SetupState& s) { EXPECT_EQ(s.RequestedLanguage, 0xFFFF); }},
      {L"/log:C:\\logs\\run.log", [](const SetupState& s) {
         // /log: must be told apart from /l:, which begins with the same letter. The untouched
         // language value shows that it was not read as a language.
         EXPECT_EQ(s.LogFileOption, L"C:\\logs\\run.log");
         EXPECT_EQ(s.RequestedLanguage, 0xFFFF);
       }},
      {L"/LOG:x.log", [](const SetupState& s) { EXPECT_EQ(s.LogFileOption, L"x.log"); }},
      {L"/e", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0xFFFFFFFFu); }},
      {L"/ex /e-1", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0xFFFFFFFFu); }},
      {L"/e0", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0u); }},
      {L"/e1", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0x80000001u); }},
      {L"/e0x10", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0x80000010u); }},
      {L"/e010", [](const SetupState& s) { EXPECT_EQ(s.FailureMask, 0x80000008u); }},
      {L"/e5 /f", [](const SetupState& s) {
         // /f clears the failure mask as well as forcing the install, so an earlier /e5 is lost.
         // In the opposite order, as in the next row, the mask of /e5 stands.
         EXPECT_EQ(s.FailureMask, 0u);
         EXPECT_EQ(s.ForceInstall, 1u);
       }},
      {L"/f /e5", [](const SetupState& s) {
         EXPECT_EQ(s.FailureMask, 0x80000005u);
         EXPECT_EQ(s.ForceInstall, 1u);
       }},
      {L"/force-it", [](const SetupState& s) {
         // Text after the f is ignored, so this acts like a plain /f.
         EXPECT_EQ(s.FailureMask, 0u);
         EXPECT_EQ(s.ForceInstall, 1u);
       }},
      {L"/a", [](const SetupState& s) { EXPECT_EQ(s.ScopeOption, 5); }},
      {L"/a0", [](const SetupState& s) { EXPECT_EQ(s.ScopeOption, 0); }},
      {L"/A2", [](const SetupState& s) { EXPECT_EQ(s.ScopeOption, 2); }},
      {L"/b", [](const SetupState& s) { EXPECT_EQ(s.RebootOption, 0); }},
      {L"/b2", [](const SetupState& s) { EXPECT_EQ(s.RebootOption, 2); }},
      {L"/c", [](const SetupState& s) { EXPECT_EQ(s.ArchiveCheck, 0); }},
      {L"/c2", [](const SetupState& s) { EXPECT_EQ(s.ArchiveCheck, 2); }},
      {L"/u", [](const SetupState& s) { EXPECT_EQ(s.KeepMarkedItems, 1u); }},
      {L"/u0", [](const SetupState& s) { EXPECT_EQ(s.KeepMarkedItems, 0u); }},
      {L"/u3", [](const SetupState& s) { EXPECT_EQ(s.KeepMarkedItems, 3u); }},
      {L"/d:C:\\data\\Setup.dat \"/s:C:\\source dir\" /z:D:\\a.vez", [](const SetupState& s) {
         // The value runs from the first colon to the end of the argument, so further colons, as
         // in a drive name, belong to it. Quotes around the whole argument keep the blank in the
         // folder name.
         EXPECT_EQ(s.SetupDataPath, L"C:\\data\\Setup.dat");
         EXPECT_EQ(s.SourceFolder, L"C:\\source dir");
         EXPECT_EQ(s.ArchivePath, L"D:\\a.vez");
       }},
      {L"/dC:\\x /sC:\\y /zC:\\z /pword", [](const SetupState& s) {
         // These options need the colon; without it the argument is passed over and no error is
         // reported.
         EXPECT_EQ(s.SetupDataPath, L"");
         EXPECT_EQ(s.SourceFolder, L"");
         EXPECT_EQ(s.ArchivePath, L"");
       }},
      // Arguments that are not options are left for later steps.
      {L"NAME=VALUE $Component=1 plain.txt", [](const SetupState& s) {
         EXPECT_EQ(s.SetupMode, 0u);
         EXPECT_EQ(s.QuietLevel, 0u);
         // The program name and the three arguments all stay in the vector.
         EXPECT_EQ(s.ArgVector.size(), 4u);
       }},
      {L"/ /x /gadget /Hello /-", [](const SetupState& s) { EXPECT_EQ(s.SetupMode, 0u); }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.arguments)));
    // Unknown or malformed options do not make the parser fail: every row here has to return true.
    EXPECT_TRUE(Parse(c.arguments));
    c.check(*CurrentSetup());
  }
}

TEST_F(CommandLineOptionsTest, HelpStopsParsingWhereItStands) {
  // Quiet first, so that no box is shown.
  EXPECT_FALSE(Parse(L"/q1 /remove /? /q5 /install"));
  // Options before /? have been applied and those after it have not: /q5 would have given 5, and
  // /install would have changed the mode from 2 to 1.
  EXPECT_EQ(CurrentSetup()->QuietLevel, 1u);
  EXPECT_EQ(CurrentSetup()->SetupMode, 2u);
  EXPECT_FALSE(Parse(L"/q2 -?"));
  // The help text was formatted with the documentation's address and traced.
  std::string log = Log();
  EXPECT_NE(log.find("https://velsetup.example/docs/command-line|0x00000040|1"), std::string::npos) << log;
  EXPECT_NE(log.find("Common command line options (use /help for online docs):"), std::string::npos) << log;
}

TEST_F(CommandLineOptionsTest, PasswordIsKeptScrambledInTheAnsiCodePage) {
  ASSERT_TRUE(Parse(L"/p:secret"));
  EXPECT_EQ(Password(), "secret");
  // The raw bytes in the state must not show the plain text.
  EXPECT_NE(memcmp(CurrentSetup()->PasswordBuffer.data(), "secret", 6), 0);

  ASSERT_TRUE(Parse(L"/p:first /P:second"));
  // A later password replaces an earlier one, and the option letter may be in either case.
  EXPECT_EQ(Password(), "second");
  ASSERT_TRUE(Parse(L"/p:"));
  EXPECT_EQ(Password(), "");
  // 63 bytes fit; a longer text is halved until it fits.
  ASSERT_TRUE(Parse(L"/p:" + std::wstring(63, L'x')));
  EXPECT_EQ(Password(), std::string(63, 'x'));
  ASSERT_TRUE(Parse(L"/p:" + std::wstring(64, L'y')));
  // 64 characters are one too many, so half of them, 32, are kept. The 200 below are halved twice,
  // to 100 and then to 50.
  EXPECT_EQ(Password(), std::string(32, 'y'));
  ASSERT_TRUE(Parse(L"/p:" + std::wstring(200, L'z')));
  EXPECT_EQ(Password(), std::string(50, 'z'));
}

TEST_F(CommandLineOptionsTest, ResponseFileOptionsApply) {
  // The process id in the name keeps test programs that run at the same time from sharing the
  // file.
  std::wstring path = test::TempFolder() + L"vel_options_" + std::to_wstring(GetCurrentProcessId()) + L".rsp";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char text[] = "# options\r\n/q2 /remove\r\n/l:0x0407\r\n";
  DWORD written = 0;
  // One byte less than the array, so that the terminating zero does not get into the file.
  WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  CloseHandle(file);
  // The file's options take effect at the place of the @ argument: its /q2 overrides the /q1
  // before it, and the /b2 after it is still read. The file is read during this call and can be
  // deleted right after.
  EXPECT_TRUE(Parse(L"/q1 @" + path + L" /b2"));
  DeleteFileW(path.c_str());
  EXPECT_EQ(CurrentSetup()->QuietLevel, 2u);
  EXPECT_EQ(CurrentSetup()->SetupMode, 2u);
  EXPECT_EQ(CurrentSetup()->RequestedLanguage, 0x0407);
  EXPECT_EQ(CurrentSetup()->RebootOption, 2);
}

}  // namespace
}  // namespace vel
