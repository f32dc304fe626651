#pragma once
// The operations on one service through the service control manager: start,
// stop (its active dependents first), pause, continue and delete, each
// waiting until the service reports the state it was asked for. Errors that
// confirm the desired end state (already running, not active, does not
// exist, marked for deletion, an invalid name) count as success. Every call
// traces what it did; the manager handle is open with full access.
#include <windows.h>

#include <string>

#include "items/service_api.h"

namespace vel {

// What an operation did: its error (0 on success) and whether the call
// changed the service (a service already in the desired state is not
// changed, so a rollback has nothing to undo).
struct ServiceOpResult {
  DWORD error = 0;
  bool changed = false;
};

// arguments is split like a command line into the start vector.
ServiceOpResult StartNamedService(SC_HANDLE manager, const std::wstring& name, const std::wstring& arguments);
ServiceOpResult StopServiceTree(SC_HANDLE manager, const std::wstring& name);
ServiceOpResult PauseNamedService(SC_HANDLE manager, const std::wstring& name);
ServiceOpResult ContinueNamedService(SC_HANDLE manager, const std::wstring& name);
ServiceOpResult DeleteNamedService(SC_HANDLE manager, const std::wstring& name);

// Polls the service's status until it reaches target: 0 then, 1053 when its
// check point did not advance within its wait hint, or the error of the
// status query. Sleeps a tenth of the wait hint between queries (1 to 10 s,
// in 200 ms slices that let a Cancel click through).
DWORD WaitServiceState(SC_HANDLE service, const std::wstring& name, DWORD pending, DWORD target);

}  // namespace vel
