// a104: a first per-user installation moves the per-machine folder
// variables below the user's own folders; the product's registrations for
// all users then go to HKEY_CURRENT_USER; the cached setup program's path is
// fixed in the product cache folder.
#include "engine/product_records.h"
#include "runtime/path_parts.h"
#include "runtime/trace_log.h"
#include "setup/process_actions.h"
#include "setup/setup_database_file.h"
#include "setup/setup_state.h"
#include "variables/predefined_redirect.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductFolder = 409;     // VelProductFolder
constexpr uint32_t kPerUserRegistrations = 0x70;   // PerUserMask bits 4 to 6
constexpr int32_t kScopeCurrentUser = 1;

bool AllUsersIsCurrentUser() { return true; }

}  // namespace

int32_t ExecuteRedirectFolders(Record&, SetupDatabase& db, const EventBlock*) {
  SetupState* state = CurrentSetup();
  Record* product = ProductRecord(db);
  if (!state || !product) return kActionError;
  uint32_t perUserMask = Get(*product, rec::inst::PerUserMask);
  if (state->FreshPackage && perUserMask != 0) {
    TraceFormat(kTracePerUserFolders, static_cast<unsigned long>(perUserMask));
    RedirectFoldersPerUser(db, perUserMask);
  }
  // For the rest of the run "HKEY_ALL_USERS" is the user's own root.
  if (Get(*product, rec::inst::InstallScope) == kScopeCurrentUser || (perUserMask & kPerUserRegistrations))
    Host().allUsersIsCurrentUser = AllUsersIsCurrentUser;

  state->CachedSetupPath = JoinPath(ExpandedSymbol(db, kSymbolProductFolder), L"Setup.exe");
  TraceVariables(db);
  return kActionDone;
}

}  // namespace vel
