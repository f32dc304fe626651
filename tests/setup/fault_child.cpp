// Runs the setup's start-up with a protected region that faults: "null" (the
// default) dereferences a null pointer, "memory" asks for an allocation that
// may not fail and cannot succeed. Prints the trace log's path on standard
// output and ends with SetupMain's exit code.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "runtime/memory.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/setup_main.h"

namespace {

volatile int* g_nowhere = nullptr;

uint32_t DereferenceNull() { return static_cast<uint32_t>(*g_nowhere); }

uint32_t ExhaustMemory() {
  vel::MemAlloc(static_cast<size_t>(1) << 62, vel::kMemRaise);
  return 0;
}

}  // namespace

int wmain() {
  if (vel::RuntimeInit() != 0) return 100;
  const bool memory = std::wcsstr(GetCommandLineW(), L" memory") != nullptr;
  int code = vel::SetupMainWith(GetCommandLineW(), memory ? ExhaustMemory : DereferenceNull);
  std::printf("log=%ls\n", vel::LogPath().c_str());
  std::fflush(stdout);
  vel::RuntimeShutdown();
  return code;
}
