#pragma once
// Services: "svca" items name a service and the operations to perform on it
// when their component is installed (InstallOps) or removed (RemoveOps);
// "svc " items also define a service the setup creates (service_create.h).
// Each of the actions a127 (Pausing), a128 (Resuming), a132 (Removing), a133
// (Starting) and a134 (Stopping services) performs one operation on every
// item that asks for it, records what it changed in the item's DoneOps, and
// its rollback performs the inverse operation where DoneOps says so.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

#include "engine/action_handlers.h"
#include "items/item_records.h"
#include "items/service_config.h"

namespace vel {

// Operation bits of InstallOps and RemoveOps.
enum ServiceOp : uint32_t {
  kServiceOpStart = 0x1,
  kServiceOpStop = 0x2,
  kServiceOpContinue = 0x4,
  kServiceOpPause = 0x8,
  kServiceOpDelete = 0x20,
};
// DoneOps bits: what this run did. Read as operation bits they are the
// inverse operations (started -> stop, stopped -> start, ...).
enum ServiceDone : uint32_t {
  kServiceDoneStopped = 0x1,
  kServiceDoneStarted = 0x2,
  kServiceDonePaused = 0x4,
  kServiceDoneContinued = 0x8,
  kServiceDoneDeleted = 0x10,
  kServiceDoneCreated = 0x20,
};

// Run-time fields of "svca" and "svc " items.
struct ServiceRuntime : ItemRuntime {
  uint32_t DoneOps = 0;
  // The configuration the service had before this run reconfigured it
  // (creation found it there) or deleted it: a rollback restores it, or
  // creates the service again, instead of losing a service that was there
  // before the run.
  std::optional<ServiceConfig> beforeCreate;
  std::optional<ServiceConfig> beforeDelete;
};
ServiceRuntime& ServiceFields(Record& item);

// Performs operations (start, stop, continue, pause, delete, in this order;
// delete stops first) on the item's service. With recordResults the first
// failure ends the sequence and each change sets its DoneOps bit; without,
// every operation is tried. A failure is reported as class 0x80; false when
// the run must stop.
bool ApplyServiceOps(Record& item, SetupDatabase& db, uint32_t operations, bool recordResults);

// Reports an E0025 failure of the manager (class failureClass); true when
// the run must stop.
bool ReportManagerUnavailable(DWORD error, uint32_t failureClass);

std::span<const ActionBinding> ServiceBindings();

// Registers the run-time fields of the service items and binds a127, a128
// and a131 to a134; the first error.
DWORD BindServiceActions();

}  // namespace vel
