#pragma once
// The process actions that frame an installation: preparation and
// completion, the checks of rights, options and running programs, the
// component planning and option selections, the customer information, the
// per-user folder redirection, the path resolution and the cancellation
// query. Each is the Execute slot of its action type; none has serialized
// fields of its own. Results: 0 done, -3 an engine fault, -4 the
// installation stops (a check refused it, or the user cancelled).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/action_handlers.h"

namespace vel {

// a100 "Preparing the installation process".
int32_t ExecutePrepareInstall(Record& action, SetupDatabase& db, const EventBlock* context);
// a101 "Completing the installation process".
int32_t ExecuteCompleteInstall(Record& action, SetupDatabase& db, const EventBlock* context);
// a104 "Redirecting folders".
int32_t ExecuteRedirectFolders(Record& action, SetupDatabase& db, const EventBlock* context);
// a105 "Updating components".
int32_t ExecuteUpdateComponents(Record& action, SetupDatabase& db, const EventBlock* context);
// a107 "Querying process cancellation": 0 when the run is cancelled (the
// rest of the Cancel button's sequence runs), -4 when it goes on.
int32_t ExecuteQueryCancel(Record& action, SetupDatabase& db, const EventBlock* context);
// a108 "Checking access permissions".
int32_t ExecuteCheckAccess(Record& action, SetupDatabase& db, const EventBlock* context);
// a109 "Checking installation requirements": 0 when the machine may take
// the product, -4 when it may not (exit code 11; under /f 0), -2 without a
// product or requirements record.
int32_t ExecuteCheckRequirements(Record& action, SetupDatabase& db, const EventBlock* context);
// a110 "Checking installation options".
int32_t ExecuteCheckOptions(Record& action, SetupDatabase& db, const EventBlock* context);
// a111 "Checking running processes".
int32_t ExecuteCheckProcesses(Record& action, SetupDatabase& db, const EventBlock* context);
// a113 "Loading product registration" and a114 "Saving product registration".
int32_t ExecuteLoadCustomer(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t ExecuteSaveCustomer(Record& action, SetupDatabase& db, const EventBlock* context);
// a137 "Initializing option selections".
int32_t ExecuteInitSelections(Record& action, SetupDatabase& db, const EventBlock* context);
// a102 "Uninstalling dependent products": every registered add-on is
// removed (without a question and without " /u"); always 0.
int32_t ExecuteRemoveAddOns(Record& action, SetupDatabase& db, const EventBlock* context);
// a145: every registered add-on's setup runs again to repair it; always 0.
int32_t ExecuteRepairAddOns(Record& action, SetupDatabase& db, const EventBlock* context);
// a143 "Checking prerequisites": -4 (exit code 10) when an applicable
// prerequisite needs administrator rights the user lacks, else 0.
int32_t ExecuteCheckPrerequisites(Record& action, SetupDatabase& db, const EventBlock* context);
// a144 "Installing prerequisites": runs the applicable ones; the result of
// the first that failed, else 0.
int32_t ExecuteInstallPrerequisites(Record& action, SetupDatabase& db, const EventBlock* context);
// a142 "Resolving installation paths".
int32_t ExecuteResolvePaths(Record& action, SetupDatabase& db, const EventBlock* context);

// The files that a142 registers with the Restart Manager: those whose
// installation decision is to replace the file already there (their target
// paths, in the order of the file list).
std::vector<std::wstring> FilesToReplace(SetupDatabase& db);

// The bindings of the seventeen action types for BindActionHandlerList.
std::span<const ActionBinding> ProcessActionBindings();

// The rights test of the access check. answer: 2 an installation for all
// users is allowed, 1 it needs rights the user lacks (a per-user one is
// possible), 0 administrator rights are required. translated: the
// requirement mask in the system's own terms (only traced).
struct RightsAnswer {
  int32_t answer = 0;
  uint32_t translated = 0;
};
// RequiredRights against the process's rights; traces 0x7A012 (bit 31) and
// 0x7A013 (bit 30).
RightsAnswer TestRequiredRights(uint32_t mask, bool fullAdministrator);

}  // namespace vel
