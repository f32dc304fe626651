// a108: settles the installation scope. The package's RequiredRights say
// which rights an installation for all users needs; without them the setup
// falls back to a per-user installation where the scope allows it, or
// refuses to run.
#include <windows.h>

#include "engine/product_records.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/process_actions.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/message_box.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolLogonUser = 424;
constexpr uint16_t kStringNeedsAdministrator = 257;  // "This Setup program requires Administrator rights. ..."
constexpr uint16_t kStringAskPerUser = 261;          // Yes/No: install for the current user only?
constexpr uint16_t kStringOnlyInstaller = 278;       // "This Setup program can only be run by %s or an Administrator. ..."

constexpr uint32_t kRightsAdminBits = 0x168038;  // bits 3, 4, 5, 15, 17, 18, 20
constexpr uint32_t kTranslatedOnlyTraced = 0x20; // bit 14's translation

constexpr int32_t kScopeCurrentUser = 1;
constexpr int32_t kScopeAllUsers = 4;
constexpr uint32_t kPerUserEverything = 0x7FFFFFFF;

struct RightsBit {
  uint32_t bit;
  uint32_t translated;
};
constexpr RightsBit kTranslation[] = {{0, 0x1},   {1, 0x2},    {2, 0x4},   {12, 0x8}, {13, 0x10},
                                      {14, 0x20}, {16, 0x100}, {19, 0x40}, {21, 0x70}};

int32_t Refuse(HWND owner, uint16_t message, const wchar_t* argument = nullptr) {
  ShowRunMessageBox(owner, MB_OK | MB_ICONERROR, IDOK, message, argument);
  SetExitCode(kExitAccessRefused);
  return kActionCancelled;
}

}  // namespace

RightsAnswer TestRequiredRights(uint32_t mask, bool fullAdministrator) {
  if (fullAdministrator) return {2, 0};
  if (mask & 0x80000000u) {
    TraceArgs(kTraceScopeMaskBit31);
    return {0, 0};
  }
  if (mask & 0x40000000u) {
    TraceArgs(kTraceScopeMaskBit30);
    return {0, 0};
  }
  if (mask & kRightsAdminBits) return {0, 0};
  uint32_t translated = 0;
  for (const RightsBit& entry : kTranslation)
    if (mask & (1u << entry.bit)) translated |= entry.translated;
  return {(translated & ~kTranslatedOnlyTraced) ? 1 : 2, translated};
}

int32_t ExecuteCheckAccess(Record&, SetupDatabase& db, const EventBlock* context) {
  SetupState* state = CurrentSetup();
  Record* product = ProductRecord(db);
  if (!state || !product) return kActionError;
  HWND owner = ContextOwner(context);
  bool administrator = state->Elevation != 0;
  std::wstring user = ExpandedSymbol(db, kSymbolLogonUser);

  if (state->FreshPackage) Set(*product, rec::inst::InstalledBy, user);
  if (state->ScopeOption >= 0) Set(*product, rec::inst::InstallScope, state->ScopeOption);
  int32_t scope = Get(*product, rec::inst::InstallScope);

  // Without a scope nothing is asked: the answer stands at "allowed".
  RightsAnswer rights{2, 0};
  if (scope > 0) {
    uint32_t mask = Get(*product, rec::inst::RequiredRights);
    rights = TestRequiredRights(mask, administrator);
    TraceFormat(kTraceAccessRights, static_cast<unsigned long>(mask), rights.answer,
                static_cast<unsigned long>(rights.translated));

    if (rights.answer == 0 || (rights.answer == 1 && scope >= kScopeAllUsers)) {
      ShowRunMessageBox(owner, MB_OK | MB_ICONERROR, IDOK, kStringNeedsAdministrator);
      SetExitCode(kExitAccessRefused);
      TraceArgs(kTraceAdministratorRequired);
      return kActionCancelled;
    }
    if (scope == kScopeCurrentUser || rights.answer == 1) {
      // A per-user installation belongs to the user who made it.
      const std::wstring& installedBy = Get(*product, rec::inst::InstalledBy);
      if (!state->FreshPackage && !administrator && !EqualIgnoreCase(user, installedBy))
        return Refuse(owner, kStringOnlyInstaller, installedBy.c_str());
      if (state->FreshPackage && scope == 3 &&
          ShowRunMessageBox(owner, MB_YESNO | MB_ICONQUESTION, IDNO, kStringAskPerUser) != IDYES)
        return Refuse(owner, kStringNeedsAdministrator);
      scope = kScopeCurrentUser;
      Set(*product, rec::inst::InstallScope, scope);
      Set(*product, rec::inst::PerUserMask, kPerUserEverything);
    } else if (scope == 2 || scope == 3) {
      scope = kScopeAllUsers;
      Set(*product, rec::inst::InstallScope, scope);
    }
  }

  TraceFormat(kTraceInstallScope, scope, rights.answer,
              static_cast<unsigned long>(Get(*product, rec::inst::PerUserMask)), user.c_str());
  SetSymbolInteger(db, kVarInstallLevel, scope);
  return kActionDone;
}

}  // namespace vel
