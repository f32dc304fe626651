/*
 * Holds the setup core's hooks in one static structure and wraps each in a function that tests the
 * pointer before calling it, so callers need no null checks and get a neutral answer while a hook
 * is unset.
 */
#include "external/external_host.h"

namespace vel {
namespace {

ExternalHost& Storage() {
  static ExternalHost host;
  return host;
}

}  // namespace

ExternalHost& CurrentExternalHost() { return Storage(); }
// Assigning a fresh value keeps the address, so references from CurrentExternalHost stay valid.
void ResetExternalHost() { Storage() = ExternalHost{}; }

HWND HostTopModeless() { return Storage().topModeless ? Storage().topModeless() : nullptr; }
bool HostElevated() { return Storage().elevated && Storage().elevated(); }
HWND HostOwnerWindow() { return Storage().ownerWindow ? Storage().ownerWindow() : nullptr; }
LANGID HostUserLanguage() { return Storage().userLanguage ? Storage().userLanguage() : 0; }
uint32_t HostRebootNeeded() { return Storage().rebootNeeded ? Storage().rebootNeeded() : 0; }
int32_t HostResetSelections() { return Storage().resetSelections ? Storage().resetSelections() : 0; }
void* HostEngineState() { return Storage().engineState ? Storage().engineState() : nullptr; }

}  // namespace vel
