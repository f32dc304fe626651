/*
 * Keeps one extension library at a time in a single static state and carries events to its
 * handler. LoadExtension prepares the context block, loads the module, finds the handler and lets
 * Handshake send the first two events. Every event passes through CallExtension, which fills a
 * fresh block, has Deliver run the handler under a fault guard, and disables the library on a
 * negative answer. The handler may call back into the function table during an event, so the
 * database and context must be set before the first one is sent. Unloading sends a last event
 * while the module is still mapped.
 */
#include "external/extension_library.h"

#include <memory>
#include <new>

#include "engine/action_host.h"
#include "external/external_host.h"
#include "runtime/fault_frame.h"
#include "runtime/handles.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"
#include "runtime/version_info.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolSetupMode = 508;
constexpr uint32_t kFailureExternalAction = 0x100;
// Deliver makes the fault answer itself; the stop answer comes from the library and is the one
// that also reports an install failure.
constexpr int64_t kAnswerFault = -4;
constexpr int64_t kAnswerStop = -3;

struct ExtensionState {
  UniqueLibrary library;
  VexHandlerFn handler = nullptr;
  // Kept apart from handler, so that a disabled library can still be reached for its unload event.
  bool enabled = false;
  int64_t userValue = 0;
  VersionInfo version;
  bool hasVersion = false;
  std::unique_ptr<VexContext> context;
  // Not owned: the database must outlive the library's run, because each event reads the setup
  // mode from it.
  SetupDatabase* db = nullptr;
  std::wstring path;
};

ExtensionState& State() {
  static ExtensionState state;
  return state;
}

// The zeroed context block pointing at the engine's table; made once, so
// that it keeps its address for the whole run.
DWORD MakeContext() {
  ExtensionState& s = State();
  if (s.context) return 0;
  s.context.reset(new (std::nothrow) VexContext{});
  if (!s.context) return ERROR_NOT_ENOUGH_MEMORY;
  s.context->functions = &ExtensionInterfaceTable();
  return 0;
}

// The handler's answer, -4 when it raised an exception.
int64_t Deliver(VexEvent& block, intptr_t argument) {
  ExtensionState& s = State();
  BOOL answered = FALSE;
  // Precondition: handler is set, which CallExtension has checked. A result counts only when the
  // handler returns true; a block left with result -3 and a false return yields 0.
  auto call = [&] { answered = s.handler(&block, s.context.get(), argument, HostEngineState()); };
  if (!RunFaultGuarded(call, TakeExtensionFault)) return kAnswerFault;
  return answered ? block.result : 0;
}

// Events 0 and 1 of the load; 0 or 1114 after the trace and the unload.
DWORD Handshake() {
  ExtensionState& s = State();
  const int64_t version = CallExtension(VEX_EVENT_VERSION);
  // A handler that returns false gives 0 here and one that raises gives -4, so both are refused as
  // too old. For the initialise event below, 0 is accepted.
  if (version < VEX_MINIMUM_LIBRARY_VERSION) {
    TraceFormat(kTraceExtensionTooOld, s.path.c_str(), static_cast<intptr_t>(version));
  } else {
    const int64_t initialised = CallExtension(VEX_EVENT_INITIALISE);
    if (initialised >= 0) return 0;
    TraceFormat(kTraceExtensionInitFailed, s.path.c_str(), static_cast<intptr_t>(initialised));
  }
  // The library hears that it goes (event 2) even after a refusal.
  UnloadExtension();
  return ERROR_DLL_INIT_FAILED;
}

}  // namespace

bool TakeExtensionFault(const EXCEPTION_RECORD&) { return true; }

DWORD LoadExtension(SetupDatabase& db, const std::wstring& path) {
  ExtensionState& s = State();
  // The old library hears its unload event while db still points at its own run.
  if (s.library) UnloadExtension();
  if (DWORD error = MakeContext()) return error;
  s.db = &db;
  s.path = path;
  s.userValue = 0;
  DWORD error = 0;
  s.library.reset(LoadSystemLibrary(path.c_str(), 0, &error));
  if (!s.library) {
    // The result must be non-zero on failure, since 0 tells the caller that the library is loaded.
    if (!error) error = ERROR_MOD_NOT_FOUND;
    TraceFormat(kTraceExtensionNotLoaded, path.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  // Must precede Handshake: CallExtension answers 0 while disabled, which would be taken for too
  // low a version.
  s.enabled = true;
  s.handler = ResolveExportAs<VexHandlerFn>(s.library.get(), "VexHandlerW", &error);
  if (!s.handler) {
    if (!error) error = ERROR_PROC_NOT_FOUND;
    TraceFormat(kTraceExtensionNotLoaded, path.c_str(), static_cast<unsigned long>(error));
    // With no handler found, the unload event is skipped, but the unload is still traced and the
    // module freed.
    UnloadExtension();
    return error;
  }
  if (DWORD refused = Handshake()) return refused;
  s.hasVersion = OpenVersionInfo(path.c_str(), s.version) == 0;
  TraceArgs(kTraceExtensionLoaded, path.c_str());
  return 0;
}

int UnloadExtension() {
  ExtensionState& s = State();
  if (!s.library) return 1;
  // Sent before anything is cleared, because the handler's code lies in the module freed below and
  // it may still ask for the version resource.
  CallExtension(VEX_EVENT_UNLOAD);
  TraceArgs(kTraceExtensionUnloaded);
  if (s.hasVersion) CloseVersionInfo(s.version);
  s.hasVersion = false;
  s.handler = nullptr;
  s.enabled = false;
  s.library.reset();
  return 1;
}

void ReleaseExtension() {
  UnloadExtension();
  // Freed only after the unload event, which still hands this block to the library.
  State().context.reset();
  State().db = nullptr;
}

int64_t CallExtension(int32_t event, uint32_t parameter, intptr_t argument) {
  ExtensionState& s = State();
  if (!s.handler || (!s.enabled && event != VEX_EVENT_UNLOAD)) return 0;
  VexEvent block{};
  block.event = event;
  block.parameter = parameter;
  block.runMode = s.db ? SymbolAsUnsigned(*s.db, kSymbolSetupMode) : 0;
  block.userValue = s.userValue;
  const int64_t answer = Deliver(block, argument);
  // Copied back before the answer is judged, so a change to the user value is kept even when the
  // handler refuses or faults.
  s.userValue = block.userValue;
  if (answer >= 0) return answer;
  TraceFormat(kTraceExtensionError, event, static_cast<intptr_t>(answer));
  s.enabled = false;
  // The hook's own answer is not used; the caller sees -3 and decides what follows.
  if (answer == kAnswerStop) {
    const ActionHost& host = EngineHost();
    if (host.reportInstallFailure) host.reportInstallFailure(kFailureExternalAction, true);
  }
  return answer;
}

bool ExtensionLoaded() { return static_cast<bool>(State().library); }
HMODULE ExtensionModule() { return State().library.get(); }
VexContext* ExtensionContextBlock() { return State().context.get(); }
SetupDatabase* ExtensionDatabase() { return State().db; }
const VersionInfo* ExtensionVersion() { return State().hasVersion ? &State().version : nullptr; }

}  // namespace vel
