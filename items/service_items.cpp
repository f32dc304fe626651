/*
 * Runs the start, stop, pause, continue and delete actions on service items and undoes them. Each
 * action is described by a small table entry and walks the items, masking their requested
 * operations down to its own bit before handing them to ApplyServiceOps. That function opens the
 * manager and performs the operations in a fixed order, recording real changes in DoneOps.
 * Rollbacks of the first four feed those recorded bits back in as operations, while a deletion is
 * undone from a configuration saved before it. The bindings at the end connect the action tags to
 * these handlers and have to be registered before the actions can run.
 */
#include "items/service_items.h"

#include <memory>
#include <string>

#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/item_actions.h"
#include "items/service_control.h"
#include "items/service_create.h"
#include "runtime/error.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// The type made here has to be the one ServiceFields asks for, since that function treats the
// item's run-time fields as a ServiceRuntime.
std::unique_ptr<ItemRuntime> MakeServiceRuntime() { return std::make_unique<ServiceRuntime>(); }

// The sign of the requested action selects the set: positive for an install, negative for a
// removal. 0 gives no operations, so the item is left alone.
uint32_t OperationsOf(const Record& item) {
  int32_t requested = RequestedAction(item);
  if (requested > 0) return Get(item, rec::svca::InstallOps);
  if (requested < 0) return Get(item, rec::svca::RemoveOps);
  return 0;
}

// Before a delete, what a rollback needs to create the service again.
void RememberBeforeDelete(SC_HANDLE manager, Record& item, const std::wstring& name) {
  ServiceRuntime& fields = ServiceFields(item);
  // The first snapshot is kept. If the open or the read fails, beforeDelete stays empty and
  // RecreateDeleted skips the item.
  if (fields.beforeDelete) return;
  ServiceHandle service(Services().openService(manager, name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
  ServiceConfig config;
  if (service && ReadServiceConfig(service.get(), config) == 0) fields.beforeDelete = std::move(config);
}

// Pairs an operation with the bit that records it. The two numberings differ on purpose: a start
// (0x1) records 0x2, which read as an operation is a stop.
struct OpStep {
  uint32_t op;
  uint32_t done;
};
// The array order is the order of execution. Stop has to stay ahead of delete, as ApplyServiceOps
// adds a stop to every delete.
constexpr OpStep kOpOrder[] = {{kServiceOpStart, kServiceDoneStarted},
                               {kServiceOpStop, kServiceDoneStopped},
                               {kServiceOpContinue, kServiceDoneContinued},
                               {kServiceOpPause, kServiceDonePaused},
                               {kServiceOpDelete, kServiceDoneDeleted}};

ServiceOpResult Perform(SC_HANDLE manager, Record& item, const std::wstring& name, uint32_t op) {
  switch (op) {
    case kServiceOpStart:
      // The arguments are expanded in the record just before they are used, so a start sees the
      // variables as they are at that moment.
      ExpandInPlace(*item.owner, Mutable(item, rec::svca::StartArguments));
      return StartNamedService(manager, name, Get(item, rec::svca::StartArguments));
    case kServiceOpStop:
      return StopServiceTree(manager, name);
    case kServiceOpContinue:
      return ContinueNamedService(manager, name);
    case kServiceOpPause:
      return PauseNamedService(manager, name);
    // Delete is the default case, so an operation added to kOpOrder needs a case of its own above.
    default:
      return DeleteNamedService(manager, name);
  }
}

// The sequence of step 6; the first error (recorded runs stop there).
DWORD PerformAll(SC_HANDLE manager, Record& item, uint32_t operations, bool recordResults) {
  const std::wstring& name = Get(item, rec::svca::ServiceName);
  DWORD firstError = 0;
  // Read before the stop that precedes the delete, so that it knows whether
  // the service was running.
  if (recordResults && (operations & kServiceOpDelete)) RememberBeforeDelete(manager, item, name);
  for (const OpStep& step : kOpOrder) {
    if (!(operations & step.op)) continue;
    ServiceOpResult result = Perform(manager, item, name, step.op);
    // Keeps the earliest error. Without recordResults the loop goes on after a failure, and a
    // later error does not replace the first.
    firstError = FirstError(firstError, result.error);
    if (!recordResults) continue;
    if (result.error) break;
    // Only a change is recorded: a service that already was in the state
    // asked for gives its rollback nothing to undo.
    if (result.changed) ServiceFields(item).DoneOps |= step.done;
  }
  return firstError;
}

}  // namespace

ServiceRuntime& ServiceFields(Record& item) { return ItemFieldsAs<ServiceRuntime>(item); }

// Passes on the answer of ReportItemFailure, true to stop the run. Callers that return true for
// "go on" negate it.
bool ReportManagerUnavailable(DWORD error, uint32_t failureClass) {
  TraceFormat(kTraceServiceManagerUnavailable, static_cast<unsigned long>(error));
  return ReportItemFailure(failureClass);
}

bool ApplyServiceOps(Record& item, SetupDatabase& db, uint32_t operations, bool recordResults) {
  // Leaves before the name is expanded or the manager opened, which spares the items that do not
  // take part in the current action.
  if (!operations) return true;
  ExpandInPlace(db, Mutable(item, rec::svca::ServiceName));
  if (DWORD error = LoadServiceApi()) return !ReportManagerUnavailable(error, kFailureClassServiceControl);
  ServiceHandle manager;
  if (DWORD error = OpenServiceManager(manager))
    return !ReportManagerUnavailable(error, kFailureClassServiceControl);
  // A request of 0x20 becomes 0x22. If both steps change the service, DoneOps gains 0x1 for the
  // stop and 0x10 for the delete.
  if (operations & kServiceOpDelete) operations |= kServiceOpStop;
  DWORD error = PerformAll(manager.get(), item, operations, recordResults);
  // Closes the manager before the failure is reported, so the handle is not held during the
  // report.
  manager.reset();
  return !(error && ReportItemFailure(kFailureClassServiceControl));
}

namespace {

// One action: the operation it performs and the DoneOps bits its rollback
// turns back into operations.
struct ServiceActionKind {
  uint32_t operation;
  // 0 when the action has a rollback of its own, as the delete does.
  uint32_t rollbackDone;
  bool pollsCancel;
};

int32_t ExecuteKind(SetupDatabase& db, const ServiceActionKind& kind) {
  if (kind.pollsCancel && PollCancel(true)) return kActionCancelled;
  Record* stopped = ForEachRecord(db, rec::svca::kTag, [&](Record& item) {
    // An item with InstallOps 0x3 asks for start and stop; under kStop, 0x3 & 0x2 leaves just the
    // stop, and the start waits for its own action.
    return ApplyServiceOps(item, db, OperationsOf(item) & kind.operation, true);
  });
  return stopped ? kActionFault : kActionDone;
}

int32_t RollbackKind(SetupDatabase& db, const ServiceActionKind& kind) {
  ForEachRecord(db, rec::svca::kTag, [&](Record& item) {
    if (RequestedAction(item) == 0) return true;
    // The done bits go in directly as operations: a service started by this run has 0x2 set, and
    // 0x2 is the stop. false leaves DoneOps as it is and tries each operation; the result is
    // ignored so that the walk reaches the remaining items.
    ApplyServiceOps(item, db, ServiceFields(item).DoneOps & kind.rollbackDone, false);
    return true;
  });
  return kActionDone;
}

// The one kind that does not poll for a cancel before it begins.
constexpr ServiceActionKind kStart{kServiceOpStart, kServiceDoneStarted, false};
constexpr ServiceActionKind kStop{kServiceOpStop, kServiceDoneStopped, true};
constexpr ServiceActionKind kPause{kServiceOpPause, kServiceDonePaused, true};
constexpr ServiceActionKind kContinue{kServiceOpContinue, kServiceDoneContinued, true};
// kServiceDoneDeleted (0x10) matches no operation bit, so RollbackKind could not undo a delete;
// RollbackDelete does it instead.
constexpr ServiceActionKind kDelete{kServiceOpDelete, 0, true};

int32_t ExecuteStart(Record&, SetupDatabase& db, const EventBlock*) { return ExecuteKind(db, kStart); }
int32_t RollbackStart(Record&, SetupDatabase& db, const EventBlock*) { return RollbackKind(db, kStart); }
int32_t ExecuteStop(Record&, SetupDatabase& db, const EventBlock*) { return ExecuteKind(db, kStop); }
int32_t RollbackStop(Record&, SetupDatabase& db, const EventBlock*) { return RollbackKind(db, kStop); }
int32_t ExecutePause(Record&, SetupDatabase& db, const EventBlock*) { return ExecuteKind(db, kPause); }
int32_t RollbackPause(Record&, SetupDatabase& db, const EventBlock*) { return RollbackKind(db, kPause); }
int32_t ExecuteContinue(Record&, SetupDatabase& db, const EventBlock*) { return ExecuteKind(db, kContinue); }
int32_t RollbackContinue(Record&, SetupDatabase& db, const EventBlock*) { return RollbackKind(db, kContinue); }
int32_t ExecuteDelete(Record&, SetupDatabase& db, const EventBlock*) { return ExecuteKind(db, kDelete); }

// A service this run deleted is created again from the configuration read
// before the deletion, and started when it was running then.
void RecreateDeleted(Record& item) {
  ServiceRuntime& fields = ServiceFields(item);
  // Both are needed: the bit shows that the deletion took place, the configuration is what the
  // service is built from.
  if (!(fields.DoneOps & kServiceDoneDeleted) || !fields.beforeDelete) return;
  if (LoadServiceApi()) return;
  ServiceHandle manager;
  if (OpenServiceManager(manager)) return;
  const std::wstring& name = Get(item, rec::svca::ServiceName);
  const ServiceConfig& config = *fields.beforeDelete;
  ServiceHandle service;
  DWORD error = RecreateService(manager.get(), name, config, service);
  // The handle decides whether the service is back; error just supplies the number for the trace.
  if (!service) {
    TraceFormat(kTraceServiceCreateFailed, name.c_str(), config.commandLine.c_str(),
                config.account.c_str(), static_cast<unsigned long>(error));
    return;
  }
  TraceArgs(kTraceServiceCreated, name.c_str(), config.commandLine.c_str(), config.account.c_str());
  // Cleared once the service exists again, so a repeated rollback does not try to create it twice.
  fields.DoneOps &= ~kServiceDoneDeleted;
  // The result is not looked at: the service is back even if it does not start.
  if (config.wasActive) StartNamedService(manager.get(), name, Get(item, rec::svca::StartArguments));
}

int32_t RollbackDelete(Record&, SetupDatabase& db, const EventBlock*) {
  ForEachRecord(db, rec::svca::kTag, [&](Record& item) {
    if (RequestedAction(item) != 0) RecreateDeleted(item);
    return true;
  });
  return kActionDone;
}

constexpr ActionHandlerTable kStartHandlers{ExecuteStart, nullptr, RollbackStart, nullptr};
constexpr ActionHandlerTable kStopHandlers{ExecuteStop, nullptr, RollbackStop, nullptr};
constexpr ActionHandlerTable kPauseHandlers{ExecutePause, nullptr, RollbackPause, nullptr};
constexpr ActionHandlerTable kContinueHandlers{ExecuteContinue, nullptr, RollbackContinue, nullptr};
constexpr ActionHandlerTable kDeleteHandlers{ExecuteDelete, nullptr, RollbackDelete, nullptr};

// The create action is bound here too, with the handler table from its own header. The array has
// static storage, so the span from ServiceBindings stays valid.
constexpr ActionBinding kBindings[] = {
    {rec::a127::kTag, &kPauseHandlers},  {rec::a128::kTag, &kContinueHandlers},
    {rec::a131::kTag, &kCreateServiceHandlers}, {rec::a132::kTag, &kDeleteHandlers},
    {rec::a133::kTag, &kStartHandlers},  {rec::a134::kTag, &kStopHandlers},
};

}  // namespace

std::span<const ActionBinding> ServiceBindings() { return kBindings; }

DWORD BindServiceActions() {
  DWORD error = SetItemRuntimeFactory(rec::svca::kTag, MakeServiceRuntime);
  // The handlers are bound even when registering the factory failed; the factory's error then
  // takes precedence.
  return FirstError(error, BindActionHandlerList(kBindings));
}

}  // namespace vel
