/*
 * Reads the command line and runs one of three jobs: building a package, printing what one holds,
 * or listing a project's signing settings. RunCommand picks the job by the first argument and, on
 * Windows, starts the runtime before it and shuts it down after it. Each job checks its arguments
 * before it does any work. Results go to standard output, problems and progress to standard error.
 * The exit code is 0 for success, 1 for a job that failed and 2 when the usage text was shown.
 */
#include "builder/command.h"

#include <string>
#include <vector>

#include "builder/build_progress_display.h"
#include "builder/console_output.h"
#include "builder/inspect_password.h"
#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/payload_files.h"
#include "builder/project_parser.h"
#include "builder/text_convert.h"
#ifdef _WIN32
#include "runtime/runtime_context.h"
#endif

namespace vel::builder {
namespace {

constexpr const wchar_t* kUsage =
    L"usage: VelBuild PROJECT.toml [-o OUTPUT] [--runtime SETUP.EXE] [-q] [--stub-only | --stub SIGNED.EXE]\n"
    L"       VelBuild inspect PACKAGE [--password-env NAME]\n"
    L"       VelBuild signing PROJECT.toml\n"
    L"Builds the setup package of a project file (default output Setup.exe), or\n"
    L"prints what a package holds. On a terminal the build shows its progress\n"
    L"and a summary (-q: only errors). An enciphered package is read with the password\n"
    L"held by the environment variable NAME (default VEL_PASSWORD).\n"
    L"Signing (tools/velbuild does it): --stub-only writes the setup program without\n"
    L"its archive, --stub builds the package on that program signed since, and\n"
    L"signing prints the project's [signing] table.\n";

// Through a volatile pointer, so that the compiler keeps the stores although
// the password is not read again.
void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
}

// Returns the exit code 2, so that a caller can report a problem and leave in one statement. An
// empty problem prints the usage text alone.
int Usage(const std::wstring& problem) {
  if (!problem.empty()) WriteErr(L"VelBuild: " + problem + L"\n");
  WriteErr(kUsage);
  return 2;
}

int Build(const std::vector<std::wstring>& args) {
  BuildOptions options;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"-o" || a == L"--output" || a == L"--runtime" || a == L"--stub") {
      // The value is taken by advancing i, so the loop does not see it again as an option or a
      // project, even when it starts with a dash. An option given twice keeps its last value.
      if (i + 1 == args.size()) return Usage(L"option " + a + L" needs a value");
      (a == L"--runtime" ? options.runtimePath : a == L"--stub" ? options.preparedStub : options.outputPath) = args[++i];
    } else if (a == L"--stub-only") {
      options.stubOnly = true;
    } else if (a == L"-q" || a == L"--quiet") {
      quiet = true;
    } else if (!a.empty() && a[0] == L'-') {
      return Usage(L"unknown option " + a);
    } else if (options.projectPath.empty()) {
      options.projectPath = a;
    } else {
      return Usage(L"only one project file may be given");
    }
  }
  // Checked after the loop, since options may stand before or after the project file.
  if (options.projectPath.empty()) return Usage(L"no project file given");
  if (options.stubOnly && !options.preparedStub.empty()) return Usage(L"--stub-only and --stub exclude each other");
  // On a terminal the build shows how far it is; -q keeps it quiet.
  BuildProgressDisplay display;
  // The callback holds a reference to display, which has to outlive the build; both are locals of
  // this function. When quiet or not on a terminal, no callback is set.
  if (!quiet && display.on()) options.progress = [&display](const BuildProgress& p) { display.Show(p); };
  BuildReport report;
  std::wstring message;
  if (BuildPackage(options, report, message)) {
    // Clears the progress line first, so that the message starts on an empty line.
    if (!quiet) display.Finish(nullptr);
    WriteErr(message + L"\n");
    return 1;
  }
  if (!quiet) display.Finish(&report);
  if (!quiet) {
    WriteOut(options.outputPath + L": " + std::to_wstring(report.fileCount) + L" files (" + SizeText(report.payloadBytes) +
             L"), " + std::to_wstring(report.recordCount) + L" records, package " + SizeText(report.packageBytes) + L"\n");
    // Starts at the second output, so a build with a single one prints nothing here.
    for (size_t i = 1; i < report.outputs.size(); ++i) WriteOut(L"  and " + report.outputs[i] + L"\n");
  }
  return 0;
}

int Inspect(const std::vector<std::wstring>& args) {
  std::wstring path, passwordVariable = L"VEL_PASSWORD";
  // Starts at 1 because args[0] is the word "inspect" itself.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == L"--password-env") {
      if (i + 1 == args.size()) return Usage(L"option --password-env needs a value");
      passwordVariable = args[++i];
    } else if (!args[i].empty() && args[i][0] == L'-') {
      return Usage(L"unknown option " + args[i]);
    } else if (path.empty()) {
      path = args[i];
    } else {
      return Usage(L"only one package may be given");
    }
  }
  if (path.empty()) return Usage(L"inspect needs a package");
  ReadOptions options;
  // The command line carries only the name of the variable, so the password does not show among
  // the arguments.
  options.password = PasswordFromEnvironment(passwordVariable);
  PackageContents contents;
  std::wstring message;
  const Status error = ReadPackage(path, options, contents, message);
  // Comes before the error test, so that the password is overwritten after a failed read too.
  Wipe(options.password);
  if (error) {
    WriteErr(message + L"\n");
    return 1;
  }
  WriteOut(FormatPackage(contents));
  return 0;
}

// The [signing] table with its paths relative to the current folder, one
// "NAME<TAB>VALUE" line each, for the signing step of tools/velbuild.
int Signing(const std::vector<std::wstring>& args) {
  // The two are the word "signing" and the project file.
  if (args.size() != 2) return Usage(L"signing needs one project file");
  Project project;
  std::wstring message;
  if (LoadProjectFile(args[1], project, message)) {
    WriteErr(message + L"\n");
    return 1;
  }
  const SigningSpec& s = project.signing;
  std::wstring out;
  // The first pair spells out its type because the loop takes the list's element type from it.
  // Settings left empty give no line.
  for (const auto& [name, value] : {std::pair<const wchar_t*, std::wstring>{L"certificate", s.certificate},
                                    {L"key", s.key}, {L"pkcs12", s.pkcs12}})
    if (!value.empty()) out += std::wstring(name) + L"\t" + ProjectPath(project, value) + L"\n";
  // Written as it stands, without ProjectPath, since it names a variable and not a file.
  if (!s.passwordEnv.empty()) out += L"password_env\t" + s.passwordEnv + L"\n";
  WriteOut(out);
  return 0;
}

}  // namespace

int RunCommand(const std::vector<std::wstring>& args) {
#ifdef _WIN32
  if (RuntimeInit() != 0) {
    WriteErr(L"VelBuild: the runtime could not start\n");
    return 1;
  }
#endif
  int result;
  // Help is recognised only as the first argument and returns 2, like a usage error. Whatever is
  // not a known word goes to Build with all its arguments, so a project file called "inspect" or
  // "signing" needs a path in front, such as "./inspect".
  if (args.empty() || args[0] == L"-h" || args[0] == L"--help") result = Usage(L"");
  else if (args[0] == L"inspect") result = Inspect(args);
  else if (args[0] == L"signing") result = Signing(args);
  else result = Build(args);
#ifdef _WIN32
  // The jobs return their code instead of exiting, so this runs after a failed one too.
  RuntimeShutdown();
#endif
  return result;
}

}  // namespace vel::builder
