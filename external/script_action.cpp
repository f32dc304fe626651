// a205: a script written to a temporary file in the run's folder and run by
// its interpreter; the file is deleted afterwards, its output stays.
#include "containers/record_types.h"
#include "external/program_actions.h"
#include "external/program_outcome.h"
#include "external/run_program.h"
#include "runtime/code_page.h"
#include "runtime/file_io.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolPowerShell = 489;

// The values are indexes into kKinds; RunScript checks the range before it uses them.
enum ScriptKind : int32_t { kBatch = 0, kVbScript = 1, kJScript = 2, kPowerShell = 3 };

struct KindFacts {
  const wchar_t* extension;
  UINT codePage;  // of the written file
};
// In the order of ScriptKind. Batch files are written in the OEM code page because the command
// processor reads them in the console's code page.
constexpr KindFacts kKinds[] = {
    {L".bat", CP_OEMCP}, {L".vbs", CP_ACP}, {L".js", CP_ACP}, {L".ps1", CP_ACP}};

// Returns 0 or the error code. The final line break completes the last line, which matters when
// the script is read from standard input. The file is opened without sharing and closed on return,
// so the interpreter can open it afterwards.
DWORD WriteScript(const std::wstring& path, std::wstring text, UINT codePage) {
  if (text.empty() || text.back() != L'\n') text += L'\n';
  const std::string bytes = TextToCodePage(codePage, text.c_str(), text.size());
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  return WriteFileFully(file.get(), bytes.data(), bytes.size());
}

// Empty when the variable is missing. The first call returns the size with the terminator, the
// second the length without it, hence the resize.
std::wstring EnvironmentValue(const wchar_t* name) {
  DWORD cells = GetEnvironmentVariableW(name, nullptr, 0);
  if (cells == 0) return {};
  std::wstring value(cells, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), cells));
  return value;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // If the buffer is too small the function returns the size it needs, so a length of MAX_PATH or
  // more means that the buffer holds no usable path.
  return (length == 0 || length >= MAX_PATH) ? std::wstring() : std::wstring(folder, length);
}

// The interpreter and its arguments for the kind; 0, or the error that says
// why there is none (traced by the caller).
DWORD ChooseInterpreter(SetupDatabase& db, int32_t kind, const std::wstring& script, ProgramLaunch& launch) {
  if (kind == kBatch) {
    launch.program = EnvironmentValue(L"COMSPEC");
    // With /c the command processor ends after the script, which lets a wait for it finish. The
    // quotes keep a path with spaces together.
    launch.arguments = L"/c \"" + script + L"\"";
  } else if (kind == kPowerShell) {
    launch.program = ExpandedSymbol(db, kSymbolPowerShell);
    // The lone "-" makes PowerShell read its commands from standard input, so the script file
    // becomes the launch's input file and is not named in the arguments.
    launch.arguments = L"-NoLogo -Command -";
    launch.inputFile = script;
    // The script comes on standard input, which only a direct start redirects.
    launch.flags &= ~(kProgramThroughShell | kProgramDesktopShell);
  } else {
    const std::wstring system = SystemFolder();
    if (!system.empty()) launch.program = JoinPath(system, L"wscript.exe");
    launch.arguments = L"/nologo \"" + script + L"\"";
  }
  // An empty program, from a missing variable, symbol or system folder, is caught here. RunProgram
  // would otherwise take the arguments as the whole command line.
  return launch.program.empty() ? ERROR_FILE_NOT_FOUND : 0;
}

}  // namespace

int32_t RunScript(Record& action, SetupDatabase& db, const EventBlock*) {
  SetSymbolUnsigned(db, kSymbolLastExitCode, 0);
  const std::wstring& name = Get(action, rec::a000::Name);
  const int32_t kind = Get(action, rec::a205::ScriptKind);
  if (kind < kBatch || kind > kPowerShell) return kActionError;
  ProgramLaunch launch;
  // Without this flag a cancellation during the wait would lead on to the deletion below while the
  // interpreter is still running.
  launch.flags = Get(action, rec::a000::ActionFlags) | kProgramWaitNotCancellable;
  launch.workingFolder = ExpandToString(db, Get(action, rec::a205::WorkingFolder));
  SanitizePath(launch.workingFolder, kSanitizeReplace);

  const std::wstring folder = ProgramFilesFolder(db);
  // The name comes from the action's id in hexadecimal, at least four digits: id 26 gives _vel001A
  // with the extension of its kind.
  const std::wstring script = JoinPath(folder, FormatText(L"_vel%04X", static_cast<unsigned>(action.id)),
                                       kKinds[kind].extension);
  // Without a folder nothing is expanded or written, and the path error takes the same way out as
  // a failed write.
  const DWORD written = folder.empty() ? ERROR_PATH_NOT_FOUND
                                       : WriteScript(script, ExpandToString(db, Get(action, rec::a205::ScriptText)),
                                                     kKinds[kind].codePage);
  if (written != 0) {
    TraceFormat(kTraceScriptNotWritten, name.c_str(), script.c_str(), static_cast<unsigned long>(written));
    return PreparationFailed(action);
  }
  int32_t result = kActionDone;
  // The script already exists at this point, so a missing interpreter does not return at once but
  // goes on to the deletion.
  if (DWORD missing = ChooseInterpreter(db, kind, script, launch)) {
    TraceFormat(kTraceNoInterpreter, name.c_str(), static_cast<unsigned long>(missing));
    result = PreparationFailed(action);
  } else {
    // Named after the action and not after the script, so the deletion below leaves it in place.
    launch.outputFile = JoinPath(folder, ActionFileName(action), L".txt");
    launch.showMode = Get(action, rec::a215::ShowMode);
    launch.waitTime = Get(action, rec::a215::WaitTime);
    launch.secondProcess = Get(action, rec::a215::SecondProcess);
    result = RunAndJudge(db, action, launch);
  }
  DeleteFileW(script.c_str());
  return result;
}

}  // namespace vel
