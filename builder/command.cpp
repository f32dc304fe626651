#include "builder/command.h"

#include <windows.h>

#include <string>
#include <vector>

#include "builder/console_output.h"
#include "builder/payload_files.h"
#include "builder/project_parser.h"

namespace vel::builder {
namespace {

constexpr const wchar_t* kUsage =
    L"usage: VelBuild PROJECT.toml [-o OUTPUT] [--runtime SETUP.EXE] [-q]\n"
    L"       VelBuild inspect PACKAGE\n";

int Usage(const std::wstring& problem) {
  if (!problem.empty()) WriteErr(L"VelBuild: " + problem + L"\n");
  WriteErr(kUsage);
  return 2;
}

int Build(const std::vector<std::wstring>& args) {
  std::wstring projectPath, output = L"Setup.exe", runtime;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"-o" || a == L"--output" || a == L"--runtime") {
      if (i + 1 == args.size()) return Usage(L"option " + a + L" needs a value");
      (a == L"--runtime" ? runtime : output) = args[++i];
    } else if (a == L"-q" || a == L"--quiet") {
      quiet = true;
    } else if (!a.empty() && a[0] == L'-') {
      return Usage(L"unknown option " + a);
    } else if (projectPath.empty()) {
      projectPath = a;
    } else {
      return Usage(L"only one project file may be given");
    }
  }
  if (projectPath.empty()) return Usage(L"no project file given");
  Project project;
  std::wstring message;
  if (LoadProjectFile(projectPath, project, message)) {
    WriteErr(message + L"\n");
    return 1;
  }
  std::vector<PayloadFile> files;
  if (CollectPayload(project, files, message)) {
    WriteErr(message + L"\n");
    return 1;
  }
  if (!quiet) WriteOut(L"project " + projectPath + L": " + std::to_wstring(files.size()) + L" files\n");
  (void)runtime;
  (void)output;
  return 0;
}

}  // namespace

int RunCommand(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == L"-h" || args[0] == L"--help") return Usage(L"");
  return Build(args);
}

}  // namespace vel::builder
