#pragma once
// Failure classes: each failure names one; the class picks the message and,
// with the package's fatal mask and the /e and /f options, decides whether
// the run stops.
#include <cstdint>

namespace vel {

enum FailureClasses : uint32_t {
  kFailureFiles = 0x1,
  kFailureRegistration = 0x2,
  kFailureShortcuts = 0x4,
  kFailureSystemConfig = 0x8 | 0x10 | 0x20,
  kFailureExternal = 0x100 | 0x1000,
  kFailureMayCancel = 0x400,  // not a failure: the permission to cancel the run
  kFailureDownload = 0x8000,
  kFailureAlwaysFatal = 0x80000000u,
};

// The message (string id) of the first class, in the order of the table above,
// whose bits are present; 284 (installation actions and the engine) otherwise.
uint32_t FailureMessageId(uint32_t classes);

// Fatal when the classes left by the failure mask carry bit 31, or (with a
// database loaded) share a bit with the product's fatal mask.
bool IsFailureFatal(uint32_t classes);

// Decides whether a failure ends the run: not while the run is being finalized,
// rolled back or done, not for a non-fatal class, never during a removal.
// Otherwise the class message is shown (when showMessage), the status becomes
// failed (exit code 6) and the result is true: the caller stops its work.
bool ReportInstallFailure(uint32_t classes, bool showMessage);

}  // namespace vel
