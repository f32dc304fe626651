/*
 * Holds the process-wide hooks through which the engine reaches its host, and wraps several
 * optional ones so that callers need no null test. The state fields are dereferenced without a
 * test, so each has to point at live storage at all times; g_own provides that storage by default.
 */
#include "engine/action_host.h"

namespace vel {

namespace {

// Where the state fields point until the setup core binds SetupState's.
struct OwnState {
  int32_t sequenceDepth = 0;
  uint32_t progressStep = 0;
  uint32_t cancelSuppressed = 0;
  uint32_t cancelMarked = 0;
  int32_t installStatus = 0;
};

OwnState g_own;

// Zeroes the storage as well as the pointers, so a reset also drops counts left from earlier use.
ActionHost MakeDefaultHost() {
  g_own = OwnState{};
  ActionHost host;
  host.sequenceDepth = &g_own.sequenceDepth;
  host.progressStep = &g_own.progressStep;
  host.cancelSuppressed = &g_own.cancelSuppressed;
  host.cancelMarked = &g_own.cancelMarked;
  host.installStatus = &g_own.installStatus;
  return host;
}

}  // namespace

ActionHost& EngineHost() {
  static ActionHost host = MakeDefaultHost();
  return host;
}

void ResetActionHost() { EngineHost() = MakeDefaultHost(); }

uint32_t HostQuietLevel() { return EngineHost().quietLevel ? EngineHost().quietLevel() : 0; }

int32_t HostInstallStatus() { return *EngineHost().installStatus; }

bool HostIsFailureFatal(uint32_t classes) {
  return EngineHost().isFailureFatal ? EngineHost().isFailureFatal(classes) : true;
}

void HostSetExitCode(uint32_t code) {
  if (EngineHost().setExitCode) EngineHost().setExitCode(code);
}

// The arguments travel on as a va_list, which the hook must use before it returns.
int ShowHostMessageBox(HWND owner, UINT style, int defaultAnswer, uintptr_t idOrText, ...) {
  if (!EngineHost().messageBox) return defaultAnswer;
  va_list args;
  va_start(args, idOrText);
  int answer = EngineHost().messageBox(owner, style, defaultAnswer, idOrText, args);
  va_end(args);
  return answer;
}

}  // namespace vel
