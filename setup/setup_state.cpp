/*
 * Owns the single setup state and the process records beside it. InitSetupState creates the state
 * and loads the resource container, SetUiLanguage switches the language of texts and traces, and
 * FreeSetupState ends both lifetimes. The other code reaches them through CurrentSetup and
 * SetupRecords.
 */
#include "setup/setup_state.h"

#include <new>

#include "containers/archive_reader.h"
#include "containers/resource_strings.h"
#include "runtime/random.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

SetupState* g_state = nullptr;
SetupProcessRecords g_records;

constexpr const wchar_t* kModeNames[] = {L"Unknown", L"Install", L"Remove", L"Register", L"Repair", L"Resume"};

}  // namespace

SetupState* CurrentSetup() { return g_state; }
SetupProcessRecords& SetupRecords() { return g_records; }

bool InitSetupState() {
  // A repeated call keeps the existing state and its values.
  if (g_state) return true;
  auto* state = new (std::nothrow) SetupState;
  if (!state) return false;
  state->ShowCommand = SW_SHOWDEFAULT;
  // Zero is a real choice for this option (no integrity check), so absence needs a value of its
  // own.
  state->ArchiveCheck = -1;
  state->ScopeOption = -1;
  state->RebootOption = -1;
  state->FailureMask = 0xFFFFFFFFu;
  state->RequestedLanguage = 0xFFFF;
  state->ProductName = kLibraryBanner;
  // The password buffer is held scrambled from the start, empty or not.
  ScrambleBuffer(state->PasswordBuffer.data(), state->PasswordBuffer.size());
  g_state = state;

  if (DWORD error = LoadResourceContainer(nullptr, kResourceContainerId, &g_records.container))
    TraceFormat(kTraceResourcesNotLoaded, static_cast<unsigned long>(error));
  SetRunResources(g_records.container.get(), state->UiLanguage);
  return true;
}

void FreeSetupState() {
  // The run resources hold a plain pointer into the container, so they are detached before the
  // records are reset below.
  SetRunResources(nullptr, 0);
  delete g_state;
  g_state = nullptr;
  // Overwrites the shell allocator pointer and the OLE flag without releasing anything;
  // ShutdownSetup must have dealt with both before.
  g_records = SetupProcessRecords{};
}

void SetUiLanguage(uint16_t language) {
  if (g_state) g_state->UiLanguage = language;
  SetRunResources(g_records.container.get(), language);
  SetTraceLanguage(language);
}

const wchar_t* ModeName(uint32_t mode) { return kModeNames[mode < 6 ? mode : 0]; }

}  // namespace vel
