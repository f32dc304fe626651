// a210: another product, typically an earlier version of this one, is
// removed through its uninstall entry before the installation goes on. A
// removal that cannot run without the user, or that the user declines,
// refuses the installation (exit code 14) when the package requires it.
#include "containers/record_types.h"
#include "engine/action_host.h"
#include "engine/cancel_query.h"
#include "external/program_actions.h"
#include "external/run_program.h"
#include "external/uninstall_entry.h"
#include "runtime/trace_log.h"
#include "ui/progress.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint16_t kStringUninstallFirst = 268;  // "%s detected. ... Click OK to uninstall it now, ..."
constexpr uint16_t kStringWaitingForUninstall = 269;
constexpr uint16_t kStringDetectedCancel = 270;  // "%s detected.\r\n\r\nThe installation will be cancelled."
constexpr uint32_t kUserRefused = 1638;
constexpr uint32_t kExitOtherProductNotRemoved = 14;
constexpr uint32_t kFailureRefusedRemoval = 0x80000800u;
constexpr uint32_t kFailureExternalProgram = 0x1000;
// The cleanup helper that a setup of this system starts when it has removed
// its product; the removal is over when it has ended.
constexpr wchar_t kCleanupHelper[] = L"VelDel.exe";

enum UninstallMode : int32_t { kModeNothing = 0, kModeRequired = 1, kModeWhenPossible = 2 };

bool ReportFailure(uint32_t classes, bool showMessage) {
  const ActionHost& host = EngineHost();
  return host.reportInstallFailure ? host.reportInstallFailure(classes, showMessage) : true;
}

// The installation does not go on; the product stays as it is.
int32_t Refuse(SetupDatabase& db) {
  SetSymbolUnsigned(db, kSymbolLastExitCode, kUserRefused);
  HostSetExitCode(kExitOtherProductNotRemoved);
  ReportFailure(kFailureRefusedRemoval, false);
  return kActionCancelled;
}

// The questions and refusals before anything runs: kActionNext to go on,
// otherwise the action's result.
int32_t Consent(SetupDatabase& db, const Record& action, const EventBlock* context, const UninstallEntry& entry,
                const std::wstring& extra) {
  const int32_t mode = Get(action, rec::a210::UninstallMode);
  const uint32_t quietLevel = HostQuietLevel();
  if (quietLevel == 0 && (Get(action, rec::a210::UninstallFlags) & kUninstallAskFirst)) {
    if (ShowHostMessageBox(ContextOwner(context), MB_OKCANCEL | MB_ICONQUESTION, IDOK, kStringUninstallFirst,
                           entry.displayName.c_str()) != IDOK)
      return Refuse(db);
    return kActionNext;
  }
  if (RunsSilently(entry, extra)) return kActionNext;
  if (mode == kModeRequired) {
    ShowHostMessageBox(ContextOwner(context), MB_OK | MB_ICONERROR, IDOK, kStringDetectedCancel,
                       entry.displayName.c_str());
    return Refuse(db);
  }
  TraceArgs(kTraceRemovalNotSilent, entry.displayName.c_str(), entry.command.c_str());
  return kActionDone;
}

// Runs the command and judges its exit code by the action's flags 0x20 and 0x40.
int32_t RunRemoval(SetupDatabase& db, const Record& action, const UninstallEntry& entry, const std::wstring& command) {
  ProgramLaunch launch;
  launch.arguments = command;
  launch.flags = Get(action, rec::a000::ActionFlags) | kProgramWait;
  launch.waitTime = Get(action, rec::a215::WaitTime);
  launch.showMode = Get(action, rec::a215::ShowMode);
  launch.secondProcess = Get(action, rec::a215::SecondProcess);
  if (launch.secondProcess.empty() && entry.kind == UninstallerKind::ThisSystem) launch.secondProcess = kCleanupHelper;
  SetStatusText(kStringWaitingForUninstall);
  TraceArgs(kTraceRemovingProduct, entry.displayName.c_str(), command.c_str());
  const bool busy = (Get(action, rec::a000::ActionFlags) & kProgramWait) != 0;
  if (busy) BusyBegin();
  uint32_t exitCode = 0;
  const bool started = RunProgram(db, launch, exitCode);
  if (busy) BusyEnd();
  if (!started) exitCode = SymbolAsUnsigned(db, kSymbolLastExitCode);
  const uint32_t flags = launch.flags;
  const bool failed = !started || ((flags & kProgramFailsOnNonZero) && exitCode != 0) ||
                      ((flags & kProgramFailsOnZero) && exitCode == 0);
  if (!failed || !(flags & (kProgramFailsOnNonZero | kProgramFailsOnZero))) return kActionDone;
  TraceFormat(kTraceProgramFailed, Get(action, rec::a000::Name).c_str(), command.c_str(),
              Get(action, rec::a210::ExtraArguments).c_str(), static_cast<unsigned long>(exitCode));
  return ReportFailure(kFailureExternalProgram, true) ? kActionCancelled : kActionDone;
}

}  // namespace

int32_t RemoveOtherProduct(Record& action, SetupDatabase& db, const EventBlock* context) {
  SetSymbolUnsigned(db, kSymbolLastExitCode, 0);
  if (PollCancel(false)) return kActionCancelled;
  const int32_t mode = Get(action, rec::a210::UninstallMode);
  if (mode > kModeWhenPossible) return kActionDone;
  const std::wstring key = ExpandToString(db, Get(action, rec::a210::ProductKey));
  UniqueKey opened;
  if (!OpenUninstallEntry(db, key, opened)) {
    TraceArgs(kTraceProductNotRemoved, key.c_str());
    return kActionDone;
  }
  UninstallEntry entry;
  if (!ReadUninstallCommand(db, opened.get(), key, UninstallVariant::Removal, entry)) return kActionDone;
  opened.reset();
  if (mode <= kModeNothing) {
    TraceArgs(kTraceProductNotRemoved, key.c_str());
    return kActionDone;
  }
  const std::wstring extra = ExpandToString(db, Get(action, rec::a210::ExtraArguments));
  const std::wstring command =
      RemovalCommand(entry, extra, Get(action, rec::a210::UninstallFlags) & kUninstallNoUpdateRemoval, HostQuietLevel());
  if (const int32_t consent = Consent(db, action, context, entry, extra); consent != kActionNext) return consent;
  return RunRemoval(db, action, entry, command);
}

}  // namespace vel
