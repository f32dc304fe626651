/*
 * Ties the tags of the process actions to the functions that carry them out. Each action has a
 * constant handler table, and kBindings pairs a tag with the address of that table.
 * ProcessActionBindings hands the whole list out as a span, so a new action needs a table and an
 * entry here before a caller can find it through that list.
 */
#include "setup/process_actions.h"

namespace vel {
namespace {

// In this and the following tables only the first slot is filled; the other three stay null, so
// code using them must test a slot before calling it.
constexpr ActionHandlerTable kPrepare{ExecutePrepareInstall, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kComplete{ExecuteCompleteInstall, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kRedirect{ExecuteRedirectFolders, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kComponents{ExecuteUpdateComponents, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kCancel{ExecuteQueryCancel, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kAccess{ExecuteCheckAccess, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kRequirements{ExecuteCheckRequirements, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kOptions{ExecuteCheckOptions, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kProcesses{ExecuteCheckProcesses, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kLoadCustomer{ExecuteLoadCustomer, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kSaveCustomer{ExecuteSaveCustomer, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kSelections{ExecuteInitSelections, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kPaths{ExecuteResolvePaths, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kRemoveAddOns{ExecuteRemoveAddOns, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kRepairAddOns{ExecuteRepairAddOns, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kCheckPrerequisites{ExecuteCheckPrerequisites, nullptr, nullptr, nullptr};
constexpr ActionHandlerTable kInstallPrerequisites{ExecuteInstallPrerequisites, nullptr, nullptr, nullptr};

// The entries are not sorted by tag (a109 follows a142), so a lookup must not rely on their order.
constexpr ActionBinding kBindings[] = {
    {MakeTag("a100"), &kPrepare},      {MakeTag("a101"), &kComplete},     {MakeTag("a104"), &kRedirect},
    {MakeTag("a105"), &kComponents},   {MakeTag("a107"), &kCancel},       {MakeTag("a108"), &kAccess},
    {MakeTag("a110"), &kOptions},      {MakeTag("a111"), &kProcesses},    {MakeTag("a113"), &kLoadCustomer},
    {MakeTag("a114"), &kSaveCustomer}, {MakeTag("a137"), &kSelections},   {MakeTag("a142"), &kPaths},
    {MakeTag("a109"), &kRequirements},  {MakeTag("a102"), &kRemoveAddOns}, {MakeTag("a145"), &kRepairAddOns},
    {MakeTag("a143"), &kCheckPrerequisites}, {MakeTag("a144"), &kInstallPrerequisites},
};

}  // namespace

// The span refers to static storage and stays valid for the whole run; nothing is copied or freed.
std::span<const ActionBinding> ProcessActionBindings() { return kBindings; }

}  // namespace vel
