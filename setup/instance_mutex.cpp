#include "setup/instance_mutex.h"

#include "containers/builtin_strings.h"
#include "runtime/trace_log.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"

namespace vel {

DWORD AcquireInstanceMutex(const wchar_t* name) {
  SetupState* state = CurrentSetup();
  if (!state || state->InstanceMutex || !name || !*name) return 0;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
  DWORD error = GetLastError();
  TraceFormat(kTraceInstanceMutex, name, static_cast<unsigned long>(error));
  if (!mutex) return error ? error : ERROR_INVALID_HANDLE;
  // A mutex that already existed is kept too: the shut-down closes it like
  // any other, and the start-up ends on the 183.
  state->InstanceMutex = mutex;
  if (error == ERROR_ALREADY_EXISTS) ShowSetupMessage(kStringAlreadyRunning, MB_OK | MB_ICONERROR, IDOK);
  return error;
}

}  // namespace vel
