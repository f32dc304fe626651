/*
 * Decides whether a reported failure ends the installation and which message it gets.
 * ReportInstallFailure traces the report, filters it by run phase and mode, asks IsFailureFatal,
 * and only then shows the message and sets the failed status. Classes are bit flags, so one report
 * can carry several.
 */
#include "setup/failure.h"

#include <windows.h>

#include "containers/builtin_strings.h"
#include "containers/object_store.h"
#include "containers/record_types.h"
#include "runtime/trace_log.h"
#include "setup/run_state.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

struct ClassMessage {
  uint32_t bits;
  uint16_t stringId;
};

// Tested in this order; the first class whose bits are present wins.
constexpr ClassMessage kClassMessages[] = {
    {kFailureFiles, kStringFileInstallationFailed},
    {kFailureRegistration, kStringFileRegistrationFailed},
    {kFailureShortcuts, kStringShortcutInstallationFailed},
    {kFailureSystemConfig, kStringSystemConfigurationFailed},
    {kFailureExternal, kStringExternalActionFailed},
    {kFailureDownload, kStringPackageDownloadFailed},
};
constexpr uint16_t kEngineFailureMessage = kStringInstallationActionFailed;

}  // namespace

uint32_t FailureMessageId(uint32_t classes) {
  // A report with both kFailureShortcuts and kFailureDownload gets the shortcut message, as that
  // entry stands earlier. Bits outside the table fall through to the general message.
  for (const ClassMessage& entry : kClassMessages)
    if (classes & entry.bits) return entry.stringId;
  return kEngineFailureMessage;
}

bool IsFailureFatal(uint32_t classes) {
  const SetupState* state = CurrentSetup();
  // The user's mask is applied first, so it can take away even an always-fatal class; a mask of 0
  // leaves nothing. Without a setup state all bits stay.
  const uint32_t left = classes & (state ? state->FailureMask : 0xFFFFFFFFu);
  if (left & kFailureAlwaysFatal) return true;
  // The product record's fatal mask decides the other classes; without a
  // loaded database no other class is fatal.
  const Record* product = (state && state->Database) ? state->Database->product : nullptr;
  return product && (left & Get(*product, rec::inst::FatalFailures)) != 0;
}

bool ReportInstallFailure(uint32_t classes, bool showMessage) {
  SetupState* state = CurrentSetup();
  if (!state) return false;
  TraceFormat(kTraceInstallFailure, static_cast<unsigned long>(classes), state->InstallStatus,
              static_cast<int>(state->RunPhase));
  if (state->RunPhase == kPhaseFinalizing || state->RunPhase == kPhaseRollingBack || state->RunPhase == kPhaseDone)
    return false;
  // A removal carries on after a fatal class as well; the failure is only traced.
  if (!IsFailureFatal(classes) || CurrentSetupMode() == kModeRemove) return false;
  TraceFormat(kTraceFatalFailure, static_cast<unsigned long>(classes), state->InstallStatus,
              static_cast<int>(state->RunPhase));
  // Callers that have shown their own message pass false, as PrepareCachedSetup does; the status
  // is set either way.
  if (showMessage) ShowSetupMessage(static_cast<uint16_t>(FailureMessageId(classes)), MB_OK | MB_ICONERROR, IDOK);
  SetInstallStatus(kStatusFailed);
  return true;
}

}  // namespace vel
