/*
 * Runs a prepared program launch and turns its outcome into an action result. A caller first uses
 * ProgramFilesFolder and ActionFileName to choose the output file and RefersToHiddenSymbol to
 * learn whether the arguments are secret, then passes the launch to RunAndJudge. That runs the
 * program, publishes its captured output as a symbol and applies the failure flags to the exit
 * code. PreparationFailed applies the same flags when there is no launch to judge.
 */
#include "external/program_outcome.h"

#include <algorithm>

#include "containers/record_types.h"
#include "engine/action_host.h"
#include "items/tracked_paths.h"
#include "runtime/code_page.h"
#include "runtime/folder_ops.h"
#include "runtime/handles.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "ui/progress.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolPreinstallFolder = 413;
constexpr uint32_t kFailureExternalProgram = 0x1000;
// More output than a variable sensibly holds is not read.
constexpr LONGLONG kOutputLimit = 16 * 1024 * 1024;

bool ReportProgramFailure() {
  const ActionHost& host = EngineHost();
  // Without a hook the failure counts as a stop, so the action ends as cancelled.
  return host.reportInstallFailure ? host.reportInstallFailure(kFailureExternalProgram, true) : true;
}

}  // namespace

std::wstring ProgramFilesFolder(SetupDatabase& db) {
  std::wstring folder = ExpandedSymbol(db, kSymbolPreinstallFolder);
  SanitizePath(folder, kSanitizeReplace);
  // An empty result tells the caller to run without an output file.
  if (folder.empty()) return folder;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
  if (CreateFolderPath(folder, kFolderCreate) != 0) return {};
  // Only a folder made here is tracked as temporary; one that already existed returned above and
  // stays unmarked.
  if (Record* tracked = TrackPath(db, folder, kTrackedFolder)) SetTrackState(*tracked, kTrackTemporary);
  return folder;
}

std::wstring ActionFileName(const Record& action) {
  std::wstring name = Get(action, rec::a000::Name);
  SanitizePath(name, kSanitizeName);
  // The name becomes one component of a path, so no separator or colon may remain: in "a/b:c" both
  // marks are replaced.
  for (wchar_t& c : name)
    if (c == L'\\' || c == L'/' || c == L':') c = kSanitizeSubstitute;
  return name;
}

void PublishOutput(SetupDatabase& db, const std::wstring& outputFile, bool secret) {
  // Read with every kind of sharing: under Wine the console host of a console
  // program keeps its copy of the output handle open for a moment after the
  // program has ended.
  std::string bytes;
  UniqueHandle file(CreateFileW(outputFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // If the file is missing, empty or above 16777216 bytes, bytes stays empty and the symbol is
  // emptied too, rather than keeping the output of an earlier program.
  if (!outputFile.empty() && file && GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
      size.QuadPart <= kOutputLimit) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    // Cuts the buffer to what was really read, which is nothing after a failed read.
    bytes.resize(read);
  }
  std::wstring text = CodePageToText(CP_OEMCP, bytes.data(), bytes.size());
  // Line ends become a bare line feed before the trimming, whose character set has no carriage
  // return.
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  const size_t first = text.find_first_not_of(L" \t\n\v\f");
  const size_t last = text.find_last_not_of(L" \t\n\v\f");
  Record* symbol = FindSymbolByNumber(db, kSymbolLastStdout);
  // A program given secret arguments may print them: its output is never
  // traced, nor is it when the next value replaces it.
  if (symbol && secret) SetSymbolHidden(*symbol, true);
  // For " ok " and a line feed, first is 1 and last is 2, so substr(1, 2) keeps "ok"; text of
  // white space alone becomes empty.
  SetSymbolValue(symbol, first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1));
}

int32_t RunAndJudge(SetupDatabase& db, const Record& action, const ProgramLaunch& launch) {
  uint32_t exitCode = 0;
  const bool wait = (launch.flags & kProgramWait) != 0;
  if (wait) BusyBegin();
  const bool started = RunProgram(db, launch, exitCode);
  if (wait) BusyEnd();
  const bool secret = launch.hiddenArguments || (launch.flags & kProgramSecretArguments);
  // Published before the judgement, so the output is available even when the action fails.
  PublishOutput(db, launch.outputFile, secret);
  const uint32_t failureFlags = launch.flags & (kProgramFailsOnNonZero | kProgramFailsOnZero);
  // Holds for a program that never started: it fails if either flag is set and is passed over if
  // neither is.
  bool failed = failureFlags != 0;
  if (started) {
    // With kProgramFailsOnNonZero, exit code 3 fails and 0 passes; with both flags set, every exit
    // code fails.
    failed = ((launch.flags & kProgramFailsOnNonZero) && exitCode != 0) ||
             ((launch.flags & kProgramFailsOnZero) && exitCode == 0);
  } else {
    // Only the trace below uses this value, as failed is already decided.
    exitCode = SymbolAsUnsigned(db, kSymbolLastExitCode);
  }
  if (!failed) return kActionDone;
  TraceFormat(kTraceProgramFailed, Get(action, rec::a000::Name).c_str(), launch.program.c_str(),
              HiddenOr(secret, launch.arguments.c_str()), static_cast<unsigned long>(exitCode));
  // The failure hook may choose to go on, and then the action counts as done despite the failure.
  return ReportProgramFailure() ? kActionCancelled : kActionDone;
}

int32_t PreparationFailed(const Record& action) {
  // Without a failure flag, a program that could not be prepared is ignored, just like one that
  // did not start.
  if (!(Get(action, rec::a000::ActionFlags) & (kProgramFailsOnNonZero | kProgramFailsOnZero))) return kActionDone;
  return ReportProgramFailure() ? kActionCancelled : kActionDone;
}

bool RefersToHiddenSymbol(const SetupDatabase& db, const std::wstring& text) {
  // The search resumes one character after the last opening mark, so nested names are checked too:
  // "<A<B>>" is tested as "A<B" and then as "B".
  for (size_t open = text.find(L'<'); open != std::wstring::npos; open = text.find(L'<', open + 1)) {
    const size_t close = text.find(L'>', open + 1);
    // With no closing mark after this point, no later opening mark can have one either.
    if (close == std::wstring::npos) return false;
    std::wstring_view name(text.data() + open + 1, close - open - 1);
    // Drops what follows the name: "<NAME:x>" is looked up as "NAME".
    name = name.substr(0, name.find_first_of(L":,|"));
    if (const Record* symbol = FindSymbolByName(db, name); symbol && SymbolIsHidden(*symbol)) return true;
  }
  return false;
}

}  // namespace vel
