/*
 * Turns each service item that is being installed into a service of the service control manager.
 * An item's texts are first expanded into one definition. The code then tries to create the
 * service and falls back to reconfiguring it when the name is taken. The handle that results is
 * used for the optional settings, and a null handle means the item failed. The item's run-time
 * fields link the run to its rollback: a done bit says that the service was created or
 * reconfigured, and a saved earlier configuration makes the rollback restore it instead of
 * deleting the service.
 */
#include "items/service_create.h"

#include <vector>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/cancel_query.h"
#include "items/item_actions.h"
#include "items/service_items.h"
#include "runtime/path_resolve.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// Sits just above the 16 bits that hold the manager's own start type: a stored 0x10002 splits into
// start type 2 and a delayed start.
constexpr uint32_t kDelayedAutoStartBit = 1u << 16;

// Everything the manager is given, expanded for this run. The password is
// expanded for the calls only: the record keeps its text.
struct ServiceDefinition {
  std::wstring name;
  std::wstring displayName;
  std::wstring commandLine;
  std::wstring loadOrderGroup;
  std::wstring dependencies;  // NUL-separated, each name followed by NUL
  std::wstring account;
  std::wstring password;
  DWORD serviceType = 0;
  DWORD startType = 0;
  DWORD errorControl = 0;
  bool delayed = false;
  std::wstring description;
  std::wstring rebootMessage;
  std::wstring failureCommand;
  // 0 means that no period was given; SetOptionalConfig turns it into INFINITE.
  DWORD resetPeriod = 0;
  std::vector<SC_ACTION> failureActions;
};

// A null pointer tells the manager that nothing is given: a creation uses its default, a
// reconfiguration keeps the present value. The pointer borrows from text, which has to outlive the
// call.
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// Picks the text for the run's language before expanding it, and returns a new string, so the
// record keeps its unexpanded texts.
std::wstring LocalizedExpanded(SetupDatabase& db, const LocalizedText& text) {
  return ExpandToString(db, LocalizedTextFor(text, RunLanguage()));
}

// The stored names are separated by 0x1F; the manager wants a NUL list.
std::wstring DependencyList(const std::wstring& stored) {
  // Empty names are skipped, because an empty entry would end the NUL list early. "A", 0x1F, 0x1F,
  // "B" becomes A NUL B NUL, and the terminator of c_str() adds the second NUL that closes the
  // list. An empty input gives an empty string, which the callers treat separately.
  std::wstring list;
  size_t start = 0;
  while (start <= stored.size()) {
    size_t end = stored.find(L'\x1F', start);
    if (end == std::wstring::npos) end = stored.size();
    if (end > start) list += stored.substr(start, end - start) + L'\0';
    start = end + 1;
  }
  return list;
}

// Each 64-bit entry packs the action type in its low half and the delay in milliseconds in its
// high half: 0x0000EA6000000001 is type 1 after 60000 ms. An item without the block has no
// actions.
std::vector<SC_ACTION> FailureActionsOf(const Record& item) {
  std::vector<SC_ACTION> actions;
  if (!item.trailingBlock) return actions;
  for (uint64_t packed : *item.trailingBlock) {
    SC_ACTION action{};
    action.Type = static_cast<SC_ACTION_TYPE>(packed & 0xFFFFFFFFu);
    action.Delay = static_cast<DWORD>(packed >> 32);
    actions.push_back(action);
  }
  return actions;
}

ServiceDefinition DefinitionOf(Record& item, SetupDatabase& db, const std::wstring& program) {
  // These fields are expanded inside the record, before they are read below. The name has to stay
  // expanded there, since RestoreConfigOf later opens the service by the record's text.
  for (auto field : {rec::svca::ServiceName, rec::svca::StartArguments}) ExpandInPlace(db, Mutable(item, field));
  for (auto field : {rec::svc::LoadOrderGroup, rec::svc::Dependencies, rec::svc::FailureCommand})
    ExpandInPlace(db, Mutable(item, field));
  ServiceDefinition d;
  d.name = Get(item, rec::svca::ServiceName);
  d.serviceType = Get(item, rec::svc::ServiceType);
  d.startType = Get(item, rec::svc::StartType) & 0xFFFFu;
  d.delayed = (Get(item, rec::svc::StartType) & kDelayedAutoStartBit) != 0;
  d.errorControl = Get(item, rec::svc::ErrorControl);
  // Needs serviceType from above and the arguments already expanded, as both shape the command
  // line.
  d.commandLine = ServiceCommandLine(d.serviceType, program, Get(item, rec::svca::StartArguments));
  d.loadOrderGroup = Get(item, rec::svc::LoadOrderGroup);
  d.dependencies = DependencyList(Get(item, rec::svc::Dependencies));
  if (!Get(item, rec::svc::AccountName).empty()) {
    ExpandInPlace(db, Mutable(item, rec::svc::AccountName));
    d.account = Get(item, rec::svc::AccountName);
  }
  if (!Get(item, rec::svc::AccountPassword).empty())
    d.password = ExpandToString(db, Get(item, rec::svc::AccountPassword));
  d.displayName = LocalizedExpanded(db, Get(item, rec::svc::DisplayName));
  d.description = LocalizedExpanded(db, Get(item, rec::svc::ServiceDescription));
  d.rebootMessage = LocalizedExpanded(db, Get(item, rec::svc::RebootMessage));
  d.failureCommand = Get(item, rec::svc::FailureCommand);
  d.resetPeriod = Get(item, rec::svc::ResetPeriod);
  d.failureActions = FailureActionsOf(item);
  return d;
}

// Traces name, command line and account; the password is left out of both creation traces.
template <class Message>
void TraceCreation(const Message& code, const ServiceDefinition& d) {
  TraceArgs(code, d.name.c_str(), d.commandLine.c_str(), d.account.c_str());
}
template <class Message>
void TraceCreationError(const Message& code, const ServiceDefinition& d, DWORD error) {
  TraceFormat(code, d.name.c_str(), d.commandLine.c_str(), d.account.c_str(),
              static_cast<unsigned long>(error));
}

// level is the number of the setting in the trace line: 1 for the description, 2 for the failure
// actions, 3 for the delayed start.
void TraceOptional(const ServiceDefinition& d, int level, DWORD error) {
  if (error)
    TraceFormat(kTraceServiceConfigFailed, d.name.c_str(), level, static_cast<unsigned long>(error));
  else
    TraceFormat(kTraceServiceConfigSet, d.name.c_str(), level);
}

// The optional settings; their failures are traced and not reported. The
// delayed start is set when asked for, and cleared on a service that existed
// (it may have had it); systems without it refuse both with 124.
void SetOptionalConfig(SC_HANDLE service, const ServiceDefinition& d, bool existed) {
  TraceOptional(d, 1, SetServiceDescription(service, d.description));
  if (d.delayed || existed) TraceOptional(d, 3, SetDelayedAutoStart(service, d.delayed));
  // With INFINITE the manager does not reset its failure count after a time without failures.
  DWORD reset = d.resetPeriod ? d.resetPeriod : INFINITE;
  TraceOptional(d, 2, SetFailureActions(service, reset, d.rebootMessage, d.failureCommand, d.failureActions));
}

// Error 1073: the service is there. Its configuration is read first so that
// a rollback can put it back; then it takes the package's.
ServiceHandle Reconfigure(SC_HANDLE manager, Record& item, const ServiceDefinition& d) {
  ServiceHandle service(Services().openService(manager, d.name.c_str(), SERVICE_ALL_ACCESS));
  if (!service) {
    // The trace gives 1073, the reason for coming here, and not the error of the open. The null
    // handle returned makes the caller report the item as failed.
    TraceFormat(kTraceServiceOpenFailed, d.name.c_str(), static_cast<unsigned long>(ERROR_SERVICE_EXISTS));
    return service;
  }
  TraceArgs(kTraceServiceExists, d.name.c_str());
  ServiceRuntime& fields = ServiceFields(item);
  ServiceConfig before;
  // A configuration that is already saved is kept, so that a second pass does not replace the
  // original state with the package's own. The read has to come before changeConfig, which
  // overwrites what it reads.
  if (!fields.beforeCreate && ReadServiceConfig(service.get(), before) == 0) fields.beforeCreate = std::move(before);
  // Without a group of its own the service keeps the one it has.
  if (!Services().changeConfig(service.get(), d.serviceType, d.startType, d.errorControl, d.commandLine.c_str(),
                               OrNull(d.loadOrderGroup), nullptr,
                               d.dependencies.empty() ? L"\0" : d.dependencies.c_str(), OrNull(d.account),
                               OrNull(d.password), d.displayName.c_str())) {
    TraceCreationError(kTraceServiceReconfigureFailed, d, GetLastError());
    return service;
  }
  TraceCreation(kTraceServiceReconfigured, d);
  // Set after the change has succeeded, as this bit makes RollbackCreateServices act on the item.
  fields.DoneOps |= kServiceDoneCreated;
  return service;
}

// Creating first and looking at the error avoids a separate query for whether the service exists.
// existed tells SetOptionalConfig that a delayed start may have to be cleared.
ServiceHandle CreateOrReconfigure(SC_HANDLE manager, Record& item, const ServiceDefinition& d, bool* existed) {
  ServiceHandle service(Services().createService(
      manager, d.name.c_str(), d.displayName.c_str(), SERVICE_ALL_ACCESS, d.serviceType, d.startType, d.errorControl,
      d.commandLine.c_str(), OrNull(d.loadOrderGroup), nullptr, OrNull(d.dependencies), OrNull(d.account),
      OrNull(d.password)));
  *existed = false;
  if (service) {
    TraceCreation(kTraceServiceCreated, d);
    ServiceFields(item).DoneOps |= kServiceDoneCreated;
    return service;
  }
  // Read before any trace call, which could overwrite the thread's last error.
  DWORD error = GetLastError();
  if (error != ERROR_SERVICE_EXISTS) {
    TraceCreationError(kTraceServiceCreateFailed, d, error);
    return service;
  }
  *existed = true;
  return Reconfigure(manager, item, d);
}

// The rollback of a reconfiguration: the configuration read before it.
void RestoreConfigOf(Record& item, const ServiceConfig& before) {
  // A rollback has nobody to report to here: without the API or the manager it leaves the item as
  // it is, and later errors are just traced.
  if (LoadServiceApi()) return;
  ServiceHandle manager;
  if (OpenServiceManager(manager)) return;
  const std::wstring& name = Get(item, rec::svca::ServiceName);
  ServiceHandle service(Services().openService(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
  DWORD error = service ? RestoreServiceConfig(service.get(), before) : GetLastError();
  if (error)
    TraceFormat(kTraceServiceReconfigureFailed, name.c_str(), before.commandLine.c_str(),
                before.account.c_str(), static_cast<unsigned long>(error));
  else
    TraceArgs(kTraceServiceReconfigured, name.c_str(), before.commandLine.c_str(), before.account.c_str());
}

}  // namespace

std::wstring ServiceCommandLine(uint32_t serviceType, const std::wstring& program, const std::wstring& arguments) {
  // Compares the whole type value, so a type with further bits set takes the quoted form below.
  if (serviceType == SERVICE_KERNEL_DRIVER || serviceType == SERVICE_FILE_SYSTEM_DRIVER) {
    wchar_t windows[MAX_PATH + 1] = {};
    DWORD length = ExpandEnvironmentStringsW(L"%SystemRoot%", windows, MAX_PATH + 1);
    // 0 is a failure, and a length above the buffer size means that the folder did not fit. Both
    // fall back to the program's path as given.
    if (length == 0 || length > MAX_PATH + 1) return program;
    return RelativePath(windows, program);
  }
  // The quotes keep a path with spaces in one piece: C:\My App\s.exe with -k gives "C:\My
  // App\s.exe" -k. Empty arguments leave a trailing space.
  return L"\"" + program + L"\" " + arguments;
}

bool CreateServiceItem(Record& item, SetupDatabase& db) {
  Record* file = FindRecord(db, Get(item, rec::svc::ProgramFileRef), rec::file::kTag);
  if (!file) {
    // The program is not one of the package's files: the creation fails
    // with nothing to start.
    TraceFormat(kTraceServiceCreateFailed, Get(item, rec::svca::ServiceName).c_str(), L"",
                Get(item, rec::svc::AccountName).c_str(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    return !ReportItemFailure(kFailureClassServiceCreate);
  }
  // The target path is stored in the item first, because the definition's command line is built
  // from it.
  Set(item, rec::svc::ProgramPath, Get(*file, rec::file::TargetPath));
  ServiceDefinition d = DefinitionOf(item, db, Get(item, rec::svc::ProgramPath));
  if (DWORD error = LoadServiceApi()) return !ReportManagerUnavailable(error, kFailureClassServiceCreate);
  ServiceHandle manager;
  if (DWORD error = OpenServiceManager(manager)) return !ReportManagerUnavailable(error, kFailureClassServiceCreate);
  bool existed = false;
  ServiceHandle service = CreateOrReconfigure(manager.get(), item, d, &existed);
  // Both calls that take the password lie behind CreateOrReconfigure, so its copy in the
  // definition can be overwritten now. Done earlier, the string would keep its length and reach
  // the manager as an empty password instead of the real one. SecureZeroMemory is used because a
  // plain memset of memory not read again may be optimized away.
  SecureZeroMemory(d.password.data(), d.password.size() * sizeof(wchar_t));
  if (service) SetOptionalConfig(service.get(), d, existed);
  // ReportItemFailure returns true when the run must stop, hence the negation: a failed item can
  // still let the loop go on to the next one.
  return service || !ReportItemFailure(kFailureClassServiceCreate);
}

int32_t ExecuteCreateServices(Record&, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  // Returning false ends the walk and makes ForEachRecord hand back that item, which becomes the
  // fault below. Items not being installed return true and are passed over.
  Record* stopped = ForEachRecord(db, rec::svc::kTag, [&](Record& item) {
    return RequestedAction(item) <= 0 || CreateServiceItem(item, db);
  });
  return stopped ? kActionFault : kActionDone;
}

// A service this run created is deleted (stopped first); one that existed
// gets its earlier configuration back.
int32_t RollbackCreateServices(Record&, SetupDatabase& db, const EventBlock*) {
  // The callback returns true on every path, so a failure at one item does not keep the others
  // from being rolled back.
  ForEachRecord(db, rec::svc::kTag, [&](Record& item) {
    if (RequestedAction(item) <= 0) return true;
    ServiceRuntime& fields = ServiceFields(item);
    if (!(fields.DoneOps & kServiceDoneCreated)) return true;
    if (!fields.beforeCreate) {
      // The delete brings its own stop with it, and false keeps the rollback from recording its
      // work in DoneOps.
      ApplyServiceOps(item, db, kServiceOpDelete, false);
      return true;
    }
    RestoreConfigOf(item, *fields.beforeCreate);
    return true;
  });
  return kActionDone;
}

}  // namespace vel
