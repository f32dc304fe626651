#include "external/program_outcome.h"

#include "containers/record_types.h"
#include "engine/action_host.h"
#include "items/tracked_paths.h"
#include "runtime/folder_ops.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "ui/progress.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolPreinstallFolder = 413;
constexpr uint32_t kTraceProgramFailed = 0x7C01E;  // "%s|%s|%s|%lu": action, program, arguments, exit code
constexpr uint32_t kFailureExternalProgram = 0x1000;

bool ReportProgramFailure() {
  const ActionHost& host = EngineHost();
  return host.reportInstallFailure ? host.reportInstallFailure(kFailureExternalProgram, true) : true;
}

}  // namespace

std::wstring ProgramFilesFolder(SetupDatabase& db) {
  std::wstring folder = ExpandedSymbol(db, kSymbolPreinstallFolder);
  SanitizePath(folder, kSanitizeReplace);
  if (folder.empty()) return folder;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
  if (CreateFolderPath(folder, kFolderCreate) != 0) return {};
  if (Record* tracked = TrackPath(db, folder, kTrackedFolder)) SetTrackState(*tracked, kTrackTemporary);
  return folder;
}

std::wstring ActionFileName(const Record& action) {
  std::wstring name = Get(action, rec::a000::Name);
  SanitizePath(name, kSanitizeName);
  for (wchar_t& c : name)
    if (c == L'\\' || c == L'/' || c == L':') c = kSanitizeSubstitute;
  return name;
}

void PublishOutput(SetupDatabase& db, const std::wstring& outputFile) {
  SetSymbolFromFile(FindSymbolByNumber(db, kSymbolLastStdout), outputFile, CP_OEMCP);
}

int32_t RunAndJudge(SetupDatabase& db, const Record& action, const ProgramLaunch& launch) {
  uint32_t exitCode = 0;
  const bool wait = (launch.flags & kProgramWait) != 0;
  if (wait) BusyBegin();
  const bool started = RunProgram(db, launch, exitCode);
  if (wait) BusyEnd();
  PublishOutput(db, launch.outputFile);
  const uint32_t failureFlags = launch.flags & (kProgramFailsOnNonZero | kProgramFailsOnZero);
  bool failed = failureFlags != 0;
  if (started) {
    failed = ((launch.flags & kProgramFailsOnNonZero) && exitCode != 0) ||
             ((launch.flags & kProgramFailsOnZero) && exitCode == 0);
  } else {
    exitCode = SymbolAsUnsigned(db, kSymbolLastExitCode);
  }
  if (!failed) return kActionDone;
  const bool secret = launch.hiddenArguments || (launch.flags & kProgramSecretArguments);
  TraceFormat(kTraceProgramFailed, L"%s|%s|%s|%lu", Get(action, rec::a000::Name).c_str(), launch.program.c_str(),
              HiddenOr(secret, launch.arguments.c_str()), static_cast<unsigned long>(exitCode));
  return ReportProgramFailure() ? kActionCancelled : kActionDone;
}

int32_t PreparationFailed(const Record& action) {
  if (!(Get(action, rec::a000::ActionFlags) & (kProgramFailsOnNonZero | kProgramFailsOnZero))) return kActionDone;
  return ReportProgramFailure() ? kActionCancelled : kActionDone;
}

bool RefersToHiddenSymbol(const SetupDatabase& db, const std::wstring& text) {
  for (size_t open = text.find(L'<'); open != std::wstring::npos; open = text.find(L'<', open + 1)) {
    const size_t close = text.find(L'>', open + 1);
    if (close == std::wstring::npos) return false;
    std::wstring_view name(text.data() + open + 1, close - open - 1);
    name = name.substr(0, name.find_first_of(L":,|"));
    if (const Record* symbol = FindSymbolByName(db, name); symbol && SymbolIsHidden(*symbol)) return true;
  }
  return false;
}

}  // namespace vel
