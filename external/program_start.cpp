#include "external/program_start.h"

#include <shellapi.h>

#include "engine/action_host.h"
#include "external/external_host.h"
#include "runtime/trace_log.h"
#include "runtime/string_compare.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

constexpr uint32_t kTraceInputNotOpened = 0x7C038;   // "%s|%lu"
constexpr uint32_t kTraceOutputNotOpened = 0x7C039;  // "%s|%lu"
// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS
constexpr ULONG kShellMask = 0x800540;
constexpr wchar_t kNullDevice[] = L"NUL";

OwnedHandle OpenInheritable(const wchar_t* path, bool output) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE file = output ? CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileW(path, GENERIC_READ, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return OwnedHandle(file);
}

// The file the launch names, or "NUL" when only its partner is named.
OwnedHandle OpenRedirection(const std::wstring& path, bool partnerNamed, bool output) {
  if (path.empty()) return partnerNamed ? OpenInheritable(kNullDevice, output) : OwnedHandle();
  OwnedHandle file = OpenInheritable(path.c_str(), output);
  if (!file)
    TraceFormat(output ? kTraceOutputNotOpened : kTraceInputNotOpened, L"%s|%lu", path.c_str(),
                static_cast<unsigned long>(GetLastError()));
  return file;
}

}  // namespace

DWORD StartDirect(const ProgramLaunch& launch, const std::wstring& workingFolder, OwnedHandle& process) {
  std::wstring commandLine =
      launch.program.empty() ? launch.arguments : L"\"" + launch.program + L"\" " + launch.arguments;
  if (commandLine.size() >= kCommandLineCells) return ERROR_FILENAME_EXCED_RANGE;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(launch.showMode);
  OwnedHandle input = OpenRedirection(launch.inputFile, !launch.outputFile.empty(), false);
  OwnedHandle output = OpenRedirection(launch.outputFile, !launch.inputFile.empty(), true);
  const bool redirected = input || output;
  if (redirected) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
  }
  PROCESS_INFORMATION created{};
  BOOL ok = CreateProcessW(launch.program.empty() ? nullptr : launch.program.c_str(), commandLine.data(), nullptr,
                           nullptr, redirected, 0, nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(),
                           &startup, &created);
  if (!ok) {
    DWORD error = GetLastError();
    return error ? error : 1;
  }
  CloseHandle(created.hThread);
  process.reset(created.hProcess);
  return 0;
}

std::wstring ShellVerb(const std::wstring& verb, bool elevated, uint32_t quietLevel) {
  std::wstring chosen = verb.empty() ? L"open" : verb;
  if (EqualIgnoreCase(chosen, L"elevate")) chosen = elevated ? L"open" : L"runas";
  if (EqualIgnoreCase(chosen, L"runas") && quietLevel != 0) chosen = L"open";
  return chosen;
}

DWORD StartThroughShell(const ProgramLaunch& launch, const std::wstring& workingFolder, OwnedHandle& process) {
  const std::wstring verb = ShellVerb(launch.verb, HostElevated(), HostQuietLevel());
  if ((launch.flags & kProgramDesktopShell) && SUCCEEDED(StartThroughDesktop(launch, workingFolder, verb)))
    return 0;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = kShellMask;
  info.hwnd = UiDefaultOwner();
  info.lpVerb = verb.c_str();
  info.lpFile = launch.program.c_str();
  info.lpParameters = launch.arguments.empty() ? nullptr : launch.arguments.c_str();
  info.lpDirectory = workingFolder.empty() ? nullptr : workingFolder.c_str();
  info.nShow = launch.showMode;
  if (!ShellExecuteExW(&info)) {
    DWORD error = GetLastError();
    return error ? error : 1;
  }
  process.reset(info.hProcess);
  return 0;
}

}  // namespace vel
