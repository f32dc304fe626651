#include "setup/init_environment.h"

#include <windows.h>

#include "setup/setup_state.h"

namespace vel {
namespace {

// System and user default languages; the user-interface language starts as
// the user's. The system folder is kept only when its length is 1 to 259.
void ReadLanguagesAndSystemFolder(SetupState& state) {
  state.SystemLanguage = GetSystemDefaultLangID();
  state.UserLanguage = GetUserDefaultLangID();
  SetUiLanguage(state.UserLanguage);
  wchar_t folder[MAX_PATH + 1] = {};
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length >= 1 && length <= 259) state.SystemFolder.assign(folder, length);
}

}  // namespace

bool InitEnvironment() {
  SetupState* state = CurrentSetup();
  if (!state) return false;
  ReadLanguagesAndSystemFolder(*state);
  return true;
}

}  // namespace vel
