/*
 * Holds the one shared hook table and supplies fallback results for three hooks while unset.
 */
#include "variables/variables_host.h"

namespace vel {

VariablesHost& Host() {
  // Constructed on first call, so usable even during static initialization.
  static VariablesHost host;
  return host;
}

LANGID HostUiLanguage() { return Host().uiLanguage ? Host().uiLanguage() : 0; }

HWND HostMainWindow() { return Host().mainWindow ? Host().mainWindow() : nullptr; }
bool HostRefreshWanted() { return Host().refreshWanted ? Host().refreshWanted() : true; }

}  // namespace vel
