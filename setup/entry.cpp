// The entry of Setup.exe: the runtime, the executable's own resources and the
// setup's start-up order, whose result is the process exit code.
#include <windows.h>

#include "containers/resource_modules.h"
#include "runtime/runtime_context.h"
#include "setup/setup_main.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (vel::RuntimeInit() != 0) return -1;
  vel::RegisterResourceModule(instance);
  int code = vel::SetupMain(GetCommandLineW());
  vel::UnregisterResourceModule(instance);
  vel::RuntimeShutdown();
  return code;
}
