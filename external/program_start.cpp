/*
 * Starts a launch's program and passes its process handle back through the caller's UniqueHandle.
 * The direct route opens the redirection files, narrows handle inheritance to them and then calls
 * CreateProcessW. The shell route first settles the verb, tries the desktop shell if the launch
 * asks for it, and goes on to ShellExecuteExW when that attempt fails. On both routes a failure
 * without an error code is reported as 1, because the caller takes 0 to mean that the program was
 * started.
 */
#include "external/program_start.h"

#include <shellapi.h>

#include <vector>

#include "engine/action_host.h"
#include "external/credential_hook.h"
#include "external/external_host.h"
#include "runtime/trace_log.h"
#include "runtime/string_compare.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS
constexpr ULONG kShellMask = 0x800540;
constexpr wchar_t kNullDevice[] = L"NUL";

UniqueHandle OpenInheritable(const wchar_t* path, bool output) {
  // Redirection works through inheritance, so the handle itself has to be created inheritable;
  // naming it in the attribute list later is not enough.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  // An output file is emptied if it exists, and others may read it while the program writes. An
  // input file must exist and is opened without sharing, so the open fails while someone else has
  // it open.
  HANDLE file = output ? CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileW(path, GENERIC_READ, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return UniqueHandle(file);
}

// The file the launch names, or "NUL" when only its partner is named.
UniqueHandle OpenRedirection(const std::wstring& path, bool partnerNamed, bool output) {
  // STARTF_USESTDHANDLES replaces the standard handles together, so a launch that names just one
  // file still needs something on the other side. With an input file and no output file, the
  // output side opens NUL; with neither, both stay empty and nothing is redirected.
  if (path.empty()) return partnerNamed ? OpenInheritable(kNullDevice, output) : UniqueHandle();
  UniqueHandle file = OpenInheritable(path.c_str(), output);
  if (!file)
  {
    const unsigned long error = GetLastError();
    if (output) {
      TraceFormat(kTraceOutputNotOpened, path.c_str(), error);
    } else {
      TraceFormat(kTraceInputNotOpened, path.c_str(), error);
    }
  }
  return file;
}

// The attribute list that names the only handles a child inherits.
class AttributeList {
 public:
  AttributeList() = default;
  ~AttributeList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  bool Limit(HANDLE* handles, DWORD count) {
    SIZE_T size = 0;
    // This call is expected to fail: it is made for the size it stores, which depends on the
    // number of attributes (1 here).
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    // Set after the initialization has succeeded, so the destructor never deletes a list that was
    // not set up.
    list_ = list;
    // The list keeps a pointer to the handle array, not a copy. The array must therefore live
    // until the process has been created and the list deleted; StartDirect declares it before the
    // AttributeList for that reason.
    return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr) != FALSE;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

DWORD StartDirect(const ProgramLaunch& launch, const std::wstring& workingFolder, UniqueHandle& process) {
  std::wstring commandLine =
      launch.program.empty() ? launch.arguments : L"\"" + launch.program + L"\" " + launch.arguments;
  // size() does not count the terminator: 32767 characters still fit, 32768 are refused.
  if (commandLine.size() >= kCommandLineCells) return ERROR_FILENAME_EXCED_RANGE;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = static_cast<WORD>(launch.showMode);
  // Each side is told whether its partner is named, so that OpenRedirection can choose NUL for a
  // side without a file.
  UniqueHandle input = OpenRedirection(launch.inputFile, !launch.outputFile.empty(), false);
  UniqueHandle output = OpenRedirection(launch.outputFile, !launch.inputFile.empty(), true);
  // When neither file could be opened the program still starts, without redirection and without
  // inheriting handles.
  const bool redirected = input || output;
  // Only the redirection files are inherited: any other inheritable handle
  // of the setup would stay open as long as the program (or a helper it
  // starts) runs, and keep the output file from being read.
  HANDLE inherited[2];
  DWORD count = 0;
  if (input) inherited[count++] = input.get();
  if (output) inherited[count++] = output.get();
  AttributeList attributes;
  DWORD creation = 0;
  if (redirected) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    // If the list cannot be built, the start goes on without it and ordinary inheritance applies.
    if (attributes.Limit(inherited, count)) {
      startup.lpAttributeList = attributes.get();
      creation = EXTENDED_STARTUPINFO_PRESENT;
    }
  }
  PROCESS_INFORMATION created{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. With a null application name Windows takes the program from the first word of that
  // line.
  BOOL ok = CreateProcessW(launch.program.empty() ? nullptr : launch.program.c_str(), commandLine.data(), nullptr,
                           nullptr, redirected, creation, nullptr,
                           workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup.StartupInfo, &created);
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
  // The order of the two tests matters: "elevate" may become "runas" here and is then subject to
  // the quiet test below. Without administrator rights and with quiet level 1 it goes from
  // "elevate" to "runas" to "open".
  if (EqualIgnoreCase(chosen, L"elevate")) chosen = elevated ? L"open" : L"runas";
  if (EqualIgnoreCase(chosen, L"runas") && quietLevel != 0) chosen = L"open";
  return chosen;
}

DWORD StartThroughShell(const ProgramLaunch& launch, const std::wstring& workingFolder, UniqueHandle& process) {
  const std::wstring verb = ShellVerb(launch.verb, HostElevated(), HostQuietLevel());
  // A failure of the desktop start is not reported; the launch continues with ShellExecuteExW
  // below. On success process stays empty, so there is nothing to wait for.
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
  // Kept in a local variable so that it lasts until ShellExecuteExW has returned.
  UniqueHook runAsHook = HookRunAsDialog(verb);
  if (!ShellExecuteExW(&info)) {
    DWORD error = GetLastError();
    return error ? error : 1;
  }
  // SEE_MASK_NOCLOSEPROCESS in the mask is what makes the shell fill hProcess. It can still be
  // null after a successful call, when no new process was created.
  process.reset(info.hProcess);
  return 0;
}

}  // namespace vel
