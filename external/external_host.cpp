#include "external/external_host.h"

namespace vel {
namespace {

ExternalHost& Storage() {
  static ExternalHost host;
  return host;
}

}  // namespace

ExternalHost& CurrentExternalHost() { return Storage(); }
void ResetExternalHost() { Storage() = ExternalHost{}; }

HWND HostTopModeless() { return Storage().topModeless ? Storage().topModeless() : nullptr; }
bool HostElevated() { return Storage().elevated && Storage().elevated(); }

}  // namespace vel
