// a143 and a144: the prerequisites ("preh" sequences of the "pres" list)
// that apply to this machine. a143 refuses the installation before anything
// changed when one of them needs administrator rights the user lacks; a144
// runs them, and when one asks for a restart the installation goes on after
// it: the cached setup program is registered to run once with "/resume" and
// the archive of this run.
#include <algorithm>

#include "containers/record_types.h"
#include "engine/action_enabled.h"
#include "engine/product_records.h"
#include "engine/sequence_runner.h"
#include "items/registry_run_entry.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/process_actions.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/message_box.h"
#include "variables/predefined_dotnet.h"

namespace vel {
namespace {

constexpr uint16_t kStringPrerequisiteAdminRequired = 293;  // "One or more prerequisites for <ProductName> require ..."
constexpr uint16_t kStringRestartToResume = 294;            // "The system must be restarted before ... <LogonUser> ..."
constexpr wchar_t kResumeProgram[] = L"<VelProductFolder>\\Setup.exe";
constexpr wchar_t kResumeArguments[] = L"/resume /z:\"<VezPath>\"";
// A "RunOnce" entry named by 414 SessionID; the root follows PerUserMask bit 5.
constexpr uint32_t kResumeEntryFlags = (1u << kRunEntryKeyShift) | kRunEntryNameSession;
constexpr uint32_t kRestartAsked = 1;
constexpr uint32_t kRestartToResume = 2;

// Step 3 of a144: the user agrees to the restart (a quiet run does not), and
// the run that follows it resumes the installation.
void OfferRestart(SetupDatabase& db, const EventBlock* context) {
  const int answer = ShowRunMessageBox(ContextOwner(context), MB_OKCANCEL | MB_ICONQUESTION | kMessageBoxExpand,
                                       IDCANCEL, kStringRestartToResume);
  if (answer != IDOK) {
    SetRebootNeeded(0);
    return;
  }
  if (AddRunEntry(db, kResumeProgram, kResumeArguments, kResumeEntryFlags, nullptr, nullptr) != 0) {
    // Without the entry nothing would resume: the restart is still needed,
    // but the installation goes on now instead of being left half done.
    return;
  }
  SetRebootNeeded(kRestartToResume);
  SetExitCode(kExitRestartNeeded);
}

}  // namespace

int32_t ExecuteCheckPrerequisites(Record&, SetupDatabase& db, const EventBlock* context) {
  const SetupState* state = CurrentSetup();
  const bool administrator = state && state->Elevation != 0;
  for (Record* prerequisite : PrerequisiteList(db)) {
    if (!(Get(*prerequisite, rec::preh::PrereqFlags) & kPrereqNeedsAdmin) || administrator) continue;
    if (!IsPrerequisiteApplicable(db, prerequisite)) continue;
    ShowRunMessageBox(ContextOwner(context), MB_OK | MB_ICONWARNING | kMessageBoxExpand, IDOK,
                      kStringPrerequisiteAdminRequired);
    SetExitCode(kExitAccessRefused);
    return kActionCancelled;
  }
  return kActionDone;
}

int32_t ExecuteInstallPrerequisites(Record&, SetupDatabase& db, const EventBlock* context) {
  uint32_t largest = CurrentRebootNeeded();
  int32_t result = kActionDone;
  for (Record* prerequisite : PrerequisiteList(db)) {
    const std::wstring& name = Get(*prerequisite, rec::aseq::Name);
    if (!IsPrerequisiteApplicable(db, prerequisite)) {
      TraceArgs(kTracePrerequisiteSkipped, name.c_str());
      continue;
    }
    TraceArgs(kTracePrerequisiteRunning, name.c_str());
    SetRebootNeeded(0);
    result = RunActionSequence(&db, prerequisite, context);
    if (result != 0) {
      TraceFormat(kTracePrerequisiteFailed, name.c_str(), result);
      break;
    }
    if (const uint32_t needed = CurrentRebootNeeded(); needed != 0) {
      TraceFormat(kTracePrerequisiteRestart, name.c_str(), needed);
      largest = std::max(largest, needed);
    }
    TraceArgs(kTracePrerequisiteDone, name.c_str());
  }
  SetRebootNeeded(largest);
  if (largest == kRestartAsked) OfferRestart(db, context);
  // A prerequisite may have brought the side-by-side or .NET support.
  DotNetFacts facts;
  DetectDotNetRuntimes(db, facts);
  return result;
}

}  // namespace vel
