// The [[services]] keys: what a valid table becomes, and the located message
// for each table the runtime could not carry out.
#include <gtest/gtest.h>

#include <string>

#include "builder/project_parser.h"
#include "builder/text_convert.h"

namespace vel::builder {
namespace {

const std::string kBase =
    "[product]\n"
    "name = \"Demo\"\n"
    "version = \"1.0\"\n"
    "publisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\n"
    "default_folder = \"<ProgramFilesFolder>\\\\Demo\"\n"
    "languages = [1033]\n"
    "[[variables]]\n"
    "name = \"SvcPassword\"\n"
    "value = \"\"\n"
    "hidden = true\n"
    "[[variables]]\n"
    "name = \"Plain\"\n"
    "value = \"\"\n";

// Returns the message and also fills the caller's project, so the same helper serves the test that
// inspects the result and those that expect an error.
std::wstring Parse(const std::string& services, Project& project) {
  std::wstring message;
  DWORD error = ParseProjectText(kBase + services, L"p.toml", L".\\", project, message);
  return error ? message : L"(no error)";
}

TEST(ProjectServices, ADefinedServiceTakesEveryKey) {
  Project project;
  ASSERT_EQ(Parse("[[services]]\n"
                  "name = \"Agent\"\n"
                  "program = \"<INSTALLDIR>\\\\agent.exe\"\n"
                  "arguments = \"--service\"\n"
                  "start = \"delayed_auto\"\n"
                  "account = \".\\\\agent\"\n"
                  "password_variable = \"SvcPassword\"\n"
                  "dependencies = [\"Tcpip\", \"+NetworkProvider\"]\n"
                  "[services.failure]\n"
                  "reset_period = 3600\n"
                  "actions = [{ action = \"restart\", delay = 5000 }, { action = \"none\" }]\n",
                  project),
            L"(no error)");
  ASSERT_EQ(project.services.size(), 1u);
  const ServiceSpec& s = project.services[0];
  // The value is two parts in one: 2 is the Windows start type for automatic start, and the bit
  // 0x10000 on top of it marks the delayed form.
  EXPECT_EQ(s.startType, 0x10002u);
  // The table gives no display name, so the service name stands in for it.
  EXPECT_EQ(s.displayName.defaultText, L"Agent");
  // A leading + marks a load ordering group in Windows; such an entry counts as a dependency like
  // a plain service name.
  EXPECT_EQ(s.dependencies.size(), 2u);
  ASSERT_EQ(s.failureActions.size(), 2u);
  // 1 is the number Windows gives the restart action, and the delay is passed on as written.
  EXPECT_EQ(s.failureActions[0].type, 1u);
  EXPECT_EQ(s.failureActions[0].delay, 5000u);
  // A created service is stopped before its files change and started after;
  // removal stops and deletes it.
  EXPECT_EQ(s.installOps, 0x3u);
  // 0x22 shares the bit 0x2 with the install value 0x3. That is the stop found in both, which
  // leaves 0x1 for start and 0x20 for delete.
  EXPECT_EQ(s.removeOps, 0x22u);
}

TEST(ProjectServices, TablesTheRuntimeCannotCarryOutAreRefused) {
  // The message here is a fragment to be found in the full text, not the whole text as in the
  // parser's own error tests.
  struct Case {
    const char* what;
    std::string table;
    const wchar_t* message;
  };
  // The name of 257 characters is one over the limit of 256. Account and password cases keep the
  // rest of the table valid, so that the intended rule is the one that answers.
  const Case cases[] = {
      {"a slash in the name", "name = \"a/b\"\nprogram = \"x.exe\"\n", L"must be a service name"},
      {"an empty name", "name = \"\"\nprogram = \"x.exe\"\n", L"must not be empty"},
      {"a name too long", "name = \"" + std::string(257, 'n') + "\"\nprogram = \"x.exe\"\n",
       L"must be a service name of at most 256 characters"},
      {"configuration without program", "name = \"Other\"\naccount = \"x\"\non_install = [\"stop\"]\n",
       L"key 'services[1].account' needs 'program'"},
      {"an existing service with nothing to do", "name = \"Other\"\n", L"needs on_install or on_remove"},
      {"an unknown operation", "name = \"Other\"\non_install = [\"restart\"]\n",
       L"takes start, stop, continue, pause and delete, not 'restart'"},
      {"pause and continue together", "name = \"Other\"\non_install = [\"pause\", \"continue\"]\n",
       L"cannot both pause and continue"},
      {"start and delete together", "name = \"Other\"\non_remove = [\"start\", \"delete\"]\n",
       L"cannot both start and delete"},
      {"an unknown start type", "name = \"A\"\nprogram = \"x.exe\"\nstart = \"boot\"\n",
       L"must be one of auto, delayed_auto, demand, disabled"},
      {"a password in a visible variable", "name = \"A\"\nprogram = \"x.exe\"\naccount = \"u\"\npassword_variable = \"Plain\"\n",
       L"must be hidden"},
      {"a password without an account", "name = \"A\"\nprogram = \"x.exe\"\npassword_variable = \"SvcPassword\"\n",
       L"needs an account"},
      {"run_command without a command",
       "name = \"A\"\nprogram = \"x.exe\"\n[services.failure]\nactions = [{ action = \"run_command\" }]\n",
       L"needs failure.command"},
  };
  for (const Case& c : cases) {
    Project project;
    std::wstring message = Parse("[[services]]\n" + c.table, project);
    EXPECT_NE(message.find(c.message), std::wstring::npos) << c.what << ": " << WideToUtf8(message);
    // rfind with position 0 can match at the very start only, so this checks that the message
    // begins with the file name.
    EXPECT_EQ(message.rfind(L"p.toml:", 0), 0u) << c.what << ": the message names its place";
  }
  // Names are compared without regard to case. The second table merely operates on a service while
  // the first defines one, and they still collide; the message quotes the second spelling.
  Project twice;
  std::wstring message = Parse("[[services]]\nname = \"A\"\nprogram = \"x.exe\"\n"
                               "[[services]]\nname = \"a\"\non_install = [\"stop\"]\n",
                               twice);
  EXPECT_NE(message.find(L"service 'a' is named twice"), std::wstring::npos) << WideToUtf8(message);
}

}  // namespace
}  // namespace vel::builder
