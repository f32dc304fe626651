/*
 * Decides whether a run is being cancelled and records that in the shared install status.
 * QueryCancel asks and writes the status; PollCancel lets waiting window messages run, with
 * questions suppressed or not, and then reads the status.
 */
#include "engine/cancel_query.h"

#include <cstdint>

#include "containers/builtin_strings.h"
#include "engine/action_host.h"
#include "runtime/trace_log.h"

namespace vel {

namespace {

constexpr uint32_t kFailureMayCancel = 0x400;
constexpr int32_t kStatusCancelled = -2;
constexpr int32_t kStatusCompleted = 2;

bool CancelAllowed() { return HostIsFailureFatal(kFailureMayCancel); }

}  // namespace

bool QueryCancel(HWND owner) {
  ActionHost& host = EngineHost();
  if (*host.cancelSuppressed == 0 && *host.cancelMarked == 0 && CancelAllowed()) {
    int32_t status = HostInstallStatus();
    // A run that already failed is cancelled without a question: status -1 becomes -2.
    bool cancel = status < 0;
    if (status >= 0 && status < kStatusCompleted) {
      const wchar_t* product = host.productName ? host.productName() : L"";
      int answer = ShowHostMessageBox(owner, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO,
                                      kStringCancelIncomplete, product ? product : L"");
      // The quiet level overrides whatever the message box returned.
      cancel = HostQuietLevel() == 0 && answer == IDYES;
    }
    if (cancel) {
      TraceArgs(kTraceCancelled);
      if (host.setInstallStatus) host.setInstallStatus(kStatusCancelled);
      *host.cancelMarked = 1;
    }
  }
  return HostInstallStatus() < 0;
}

bool PollCancel(bool ask) {
  ActionHost& host = EngineHost();
  // Put back after the pump, so the caller's own setting survives the call.
  uint32_t saved = *host.cancelSuppressed;
  *host.cancelSuppressed = (!ask || !CancelAllowed()) ? 1 : 0;
  if (host.pumpMessages) host.pumpMessages();
  *host.cancelSuppressed = saved;
  return HostInstallStatus() < 0;
}

}  // namespace vel
