#include "setup/run_driver.h"

#include <windows.h>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/sequence_runner.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/restart_manager.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

// Runs one main sequence from depth 0; false when it does not resolve or
// ends with a negative result.
bool RunMainSequence(SetupState& state, SetupDatabase& db, uint64_t id) {
  Record* sequence = FindRecord(db, id, rec::aseq::kTag);
  if (!sequence) return false;
  state.SequenceDepth = 0;
  return RunActionSequence(&db, sequence, nullptr) >= 0;
}

}  // namespace

bool TerminalServerInAppMode() {
  const RuntimeContext* context = Runtime();
  if (!context || !context->osVersionValid) return false;
  const OSVERSIONINFOEXW& os = context->osVersion;
  return os.dwPlatformId == VER_PLATFORM_WIN32_NT && (os.wSuiteMask & VER_SUITE_TERMINAL) &&
         !(os.wSuiteMask & VER_SUITE_SINGLEUSERTS);
}

void TraceServiceLeftOut(const wchar_t* service) {
  TraceFormat(kTraceServiceUnavailable, service, static_cast<unsigned long>(ERROR_CALL_NOT_IMPLEMENTED));
}

bool RunSequences() {
  SetupState* state = CurrentSetup();
  if (!state || !state->Database || !state->Database->product) return false;
  SetupDatabase& db = *state->Database;
  const Record& product = *db.product;

  // The session's install mode ("change user /install") belongs to a service
  // that is not part of the setup yet.
  if (TerminalServerInAppMode()) TraceServiceLeftOut(L"change user /install");
  RmBegin();
  SetRunPhase(kPhaseSequences);

  if (!RunMainSequence(*state, db, Get(product, rec::inst::MainSequence))) SetExitCode(kExitSequenceFailed);
  uint64_t executeSequence = Get(product, rec::inst::ExecuteSequence);
  if (FindRecord(db, executeSequence, rec::aseq::kTag) && !RunMainSequence(*state, db, executeSequence))
    SetExitCode(kExitSequenceFailed);
  return true;
}

}  // namespace vel
