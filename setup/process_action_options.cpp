// a110: the installation folder must be writable and its volume must hold
// what the selection installs; the product cache folder must be writable and
// have some room. Under /f each refusal is only traced.
#include <windows.h>

#include "engine/size_totals.h"
#include "external/extension_abi.h"
#include "runtime/folder_ops.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/extension_support.h"
#include "setup/process_actions.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/message_box.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductFolder = 409;        // VelProductFolder
constexpr uint16_t kStringNoWriteAccess = 262;        // "%s ... You do not have write access to this folder. ..."
constexpr uint16_t kStringNoDiskSpace = 263;          // "%s ... This folder has insufficient disk space available. ..."
constexpr uint64_t kProductCacheRoom = 262144;        // bytes the product cache needs at least

// A refusal: the exit code and -4, or under /f the trace 0x7A04E and 0.
int32_t Refuse(const SetupState& state, uint32_t exitCode) {
  if (state.ForceInstall) {
    TraceArgs(kTraceFolderCheckIgnored);
    return kActionDone;
  }
  SetExitCode(exitCode);
  return kActionCancelled;
}

int32_t NoWriteAccess(const SetupState& state, HWND owner, const std::wstring& folder, DWORD error) {
  TraceFormat(kTraceNoWriteAccess, folder.c_str(), static_cast<unsigned long>(error));
  ShowRunMessageBox(owner, MB_OK | MB_ICONERROR, IDOK, kStringNoWriteAccess, folder.c_str());
  return Refuse(state, kExitNoWriteAccess);
}

int32_t NoDiskSpace(const SetupState& state, HWND owner, const std::wstring& folder, uint64_t free, uint64_t needed) {
  TraceFormat(kTraceFreeSpaceLow, folder.c_str(), free, needed);
  ShowRunMessageBox(owner, MB_OK | MB_ICONERROR, IDOK, kStringNoDiskSpace, folder.c_str());
  return Refuse(state, kExitNoDiskSpace);
}

// Write access to a folder that may not exist yet: tested at the deepest
// folder of the path that does.
DWORD TestWriteAccess(const std::wstring& folder) { return CreateFolderPath(folder, kFolderTolerateMissingTestWrite); }

}  // namespace

int32_t ExecuteCheckOptions(Record&, SetupDatabase& db, const EventBlock* context) {
  SetupState* state = CurrentSetup();
  if (!state) return kActionError;
  HWND owner = ContextOwner(context);

  std::wstring folder = ExpandedSymbol(db, TextView(ExpandedSymbol(db, kSymbolPrimaryFolder)));
  if (!folder.empty()) {
    if (DWORD error = TestWriteAccess(folder)) return NoWriteAccess(*state, owner, folder, error);
  }
  const SizeTotals& totals = CurrentSizeTotals();
  // Without an installation folder no free space was ever measured (it reads
  // 0): a package that installs nowhere is not refused for want of space.
  if (!folder.empty() && totals.InstallTotal >= totals.FreeSpace)
    return NoDiskSpace(*state, owner, folder, totals.FreeSpace, totals.InstallTotal);

  std::wstring cache = ExpandedSymbol(db, kSymbolProductFolder);
  if (DWORD error = TestWriteAccess(cache)) return NoWriteAccess(*state, owner, cache, error);
  DiskSpace space;
  if (DiskFreeSpace(cache, space) != 0 || space.freeToCaller <= kProductCacheRoom)
    return NoDiskSpace(*state, owner, cache, space.freeToCaller, kProductCacheRoom);

  if (ExtensionRefuses(VEX_EVENT_FOLDERS_CHECKED)) {
    TraceArgs(kTraceFolderCheckRefused);
    return Refuse(*state, kExitExtensionRefused);
  }
  return kActionDone;
}

}  // namespace vel
