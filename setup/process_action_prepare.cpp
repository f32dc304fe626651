// a100: the start of the installation proper. A first installation stamps
// the database with its installation time, so that the copy saved at the end
// is an installed product; every install item is planned; the product cache
// folder of a first installation is set aside and the pending copies made.
#include <windows.h>

#include "containers/object_store.h"
#include "engine/product_records.h"
#include "external/extension_library.h"
#include "items/item_plan.h"
#include "items/product_folder_aside.h"
#include "items/tracked_paths.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/extension_support.h"
#include "setup/failure.h"
#include "setup/final_cleanup.h"
#include "setup/process_actions.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"

namespace vel {
namespace {

int32_t EngineFailure() {
  ReportInstallFailure(kFailureAlwaysFatal, true);
  return kActionCancelled;
}

// The failure class of a removal the extension library refused: an
// external action's, fatal whatever the package's mask says.
constexpr uint32_t kFailureRemovalRefused = kFailureAlwaysFatal | 0x100;

int32_t RemovalRefused() {
  TraceArgs(kTraceRemovalRefused);
  SetExitCode(kExitExtensionRefused);
  ReportInstallFailure(kFailureRemovalRefused, true);
  return kActionCancelled;
}

void StampInstallationTime(SetupDatabase& db) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SetHeaderU64(db, kHeaderFirstInstall, (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace

int32_t ExecutePrepareInstall(Record&, SetupDatabase& db, const EventBlock*) {
  SetupState* state = CurrentSetup();
  if (!state) return kActionError;
  uint32_t mode = CurrentSetupMode();
  if (state->InstallStatus != kStatusNone || mode == kModeUnknown) return EngineFailure();

  switch (mode) {
    case kModeInstall:
    case kModeRepair:
    case kModeResume:
      if (state->FreshPackage) StampInstallationTime(db);
      break;
    case kModeRemove:
      if (ExtensionRefuses(VEX_EVENT_PRODUCT_REMOVAL)) return RemovalRefused();
      break;
    case kModeRegister:
      break;
    default:
      return EngineFailure();
  }

  TraceArgs(kTracePlanningItems);
  PlanItems(db);
  TraceArgs(kTraceItemsPlanned);

  SetInstallStatus(kStatusInstalling);
  CallExtension(VEX_EVENT_PROCESS_START);
  const RuntimeContext* context = Runtime();
  std::wstring keyName = ProductRecord(db) ? Get(*ProductRecord(db), rec::inst::ProductKeyName) : std::wstring();
  TraceFormat(kTraceInstallBegins, state->ProductName.c_str(), static_cast<int>(mode), 0,
              static_cast<unsigned long>(context ? context->randomSeedFolded : 0), keyName.c_str());

  if (state->FreshPackage) {
    WaitForEarlierCleanup(kEarlierCleanupWaitMs);
    SetProductFolderAside(db);
    CopyPendingTracked(db);
  }
  return kActionDone;
}

}  // namespace vel
