/*
 * Starts, stops, pauses, continues and deletes services by name and traces the steps. Each
 * operation opens its own handle and sends its request; apart from deletion, an accepted request
 * is followed by WaitServiceState, which polls until the target state is reached or progress
 * stops. Stopping is recursive: StopServiceTree stops the active dependents through
 * StopDependents, which calls it again for each of them. In a ServiceOpResult the first value is
 * the error and the second tells whether the manager accepted the request, so a failed wait gives
 * an error together with true.
 */
#include "items/service_control.h"

#include <vector>

#include "engine/cancel_query.h"
#include "runtime/command_line.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// The read part covers querying the status and listing dependents, the execute part starting,
// stopping, pausing and continuing. Deletion needs a right of its own and does not use this.
constexpr DWORD kOpenAccess = GENERIC_READ | GENERIC_EXECUTE;
constexpr DWORD kSliceMs = 200;

unsigned long UL(DWORD value) { return static_cast<unsigned long>(value); }

// Every status line has the same layout: name, state, check point, wait hint, tick.
template <class Message>
void TraceStatus(const Message& code, const std::wstring& name, DWORD state, const SERVICE_STATUS& status) {
  TraceFormat(code, name.c_str(), UL(state), UL(status.dwCheckPoint), UL(status.dwWaitHint),
              UL(GetTickCount()));
}

// Errors of opening that mean the service is not there to be stopped,
// paused or deleted.
bool AbsentService(DWORD error) { return error == ERROR_INVALID_NAME || error == ERROR_SERVICE_DOES_NOT_EXIST; }

ServiceHandle OpenNamed(SC_HANDLE manager, const std::wstring& name, DWORD access, DWORD* error) {
  ServiceHandle service(Services().openService(manager, name.c_str(), access));
  *error = service ? 0 : GetLastError();
  if (!service) TraceFormat(kTraceServiceOpenFailed, name.c_str(), UL(*error));
  return service;
}

void SleepWatchingCancel(DWORD ms) {
  // Sleeps in whole slices, so 1000 ms are five slices and 1100 ms become six. A true answer from
  // PollCancel ends only this sleep; the caller is not told and queries the state again.
  for (DWORD slept = 0; slept < ms; slept += kSliceMs) {
    if (PollCancel(false)) return;
    Sleep(kSliceMs);
  }
}

// Sends a control; error 1062 (not active) is success when acceptInactive.
ServiceOpResult SendControl(SC_HANDLE service, const std::wstring& name, DWORD control, DWORD pending, DWORD target,
                            bool acceptInactive) {
  SERVICE_STATUS status{};
  if (!Services().control(service, control, &status)) {
    DWORD error = GetLastError();
    TraceFormat(kTraceServiceControlFailed, name.c_str(), static_cast<unsigned>(control), UL(error));
    // The second value is false even where error 1062 is accepted, since this call changed
    // nothing.
    return {acceptInactive && error == ERROR_SERVICE_NOT_ACTIVE ? 0 : error, false};
  }
  TraceFormat(kTraceServiceControlSent, name.c_str(), static_cast<unsigned>(control));
  // True even if the wait fails, because the service has received the control by then.
  return {WaitServiceState(service, name, pending, target), true};
}

struct Dependent {
  // Copied, because the name the manager returns lies in a buffer that is gone when the list is
  // handed over.
  std::wstring name;
  DWORD state;
};

// The active services that depend on this one (an error lists none).
std::vector<Dependent> ActiveDependents(SC_HANDLE service, const std::wstring& name) {
  DWORD needed = 0, count = 0;
  std::vector<uint8_t> buffer(4096);
  for (;;) {
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
    if (Services().enumDependents(service, SERVICE_ACTIVE, entries, static_cast<DWORD>(buffer.size()), &needed,
                                  &count)) {
      std::vector<Dependent> out;
      for (DWORD i = 0; i < count; ++i) out.push_back({entries[i].lpServiceName, entries[i].ServiceStatus.dwCurrentState});
      return out;
    }
    DWORD error = GetLastError();
    // Another round runs only if the manager asks for more than the buffer holds, for example 6000
    // bytes against 4096. The buffer therefore grows each time and the loop cannot repeat with the
    // same size.
    if (error != ERROR_MORE_DATA || needed <= buffer.size()) {
      TraceFormat(kTraceServiceDependentsUnlisted, name.c_str(), UL(error));
      return {};
    }
    buffer.assign(needed, 0);
  }
}

void StopDependents(SC_HANDLE manager, SC_HANDLE service, const std::wstring& name) {
  for (const Dependent& dependent : ActiveDependents(service, name)) {
    // SERVICE_ACTIVE also lists services in a pending state. One that is already stopping gets no
    // second request and is not waited for here.
    if (dependent.state == SERVICE_STOPPED || dependent.state == SERVICE_STOP_PENDING) continue;
    TraceArgs(kTraceServiceDependentStop, dependent.name.c_str(), name.c_str());
    DWORD error = StopServiceTree(manager, dependent.name).error;
    // A dependent that fails to stop is only traced. The others still get their turn, and the stop
    // of the service itself then shows whether the manager allows it.
    if (error)
      TraceFormat(kTraceServiceDependentFailed, dependent.name.c_str(), name.c_str(), UL(error));
  }
}

// A stopped service needs nothing; one that is stopping is waited for. Any
// other state goes straight on to the stop request, without waiting a wait
// hint that a running service does not report.
bool StoppedOrStopping(SC_HANDLE service, const std::wstring& name) {
  SERVICE_STATUS status{};
  // A failed query or wait answers false, so the caller goes on to the stop request and reports
  // the result of that.
  if (!Services().queryStatus(service, &status)) return false;
  if (status.dwCurrentState == SERVICE_STOPPED) return true;
  if (status.dwCurrentState != SERVICE_STOP_PENDING) return false;
  return WaitServiceState(service, name, SERVICE_STOP_PENDING, SERVICE_STOPPED) == 0;
}

}  // namespace

// The value of pending only selects the trace line; any state other than target keeps the wait
// going under the same time limit. The caller's handle needs the right to query the status.
DWORD WaitServiceState(SC_HANDLE service, const std::wstring& name, DWORD pending, DWORD target) {
  bool haveBest = false;
  DWORD best = 0;
  DWORD lastProgress = GetTickCount();
  for (;;) {
    SERVICE_STATUS status{};
    if (!Services().queryStatus(service, &status)) {
      DWORD error = GetLastError();
      TraceFormat(kTraceServiceStatusQueryFailed, name.c_str(), UL(error));
      return error;
    }
    if (status.dwCurrentState == target) {
      TraceStatus(kTraceServiceStateReached, name, status.dwCurrentState, status);
      return 0;
    }
    if (status.dwCurrentState == pending)
      TraceStatus(kTraceServiceStillPending, name, status.dwCurrentState, status);
    else
      TraceStatus(kTraceServiceUnexpectedState, name, status.dwCurrentState, status);
    DWORD now = GetTickCount();
    // The first round sets the starting point, and after that only a higher check point counts as
    // progress. If it stays at 3 with a wait hint of 5000, the wait fails at the first poll more
    // than 5000 ms after the 3 was first seen.
    if (!haveBest || status.dwCheckPoint > best) {
      haveBest = true;
      best = status.dwCheckPoint;
      lastProgress = now;
      TraceStatus(kTraceServiceCheckPointAdvanced, name, status.dwCurrentState, status);
    } else if (now - lastProgress > status.dwWaitHint) {
      TraceStatus(kTraceServiceWaitTimedOut, name, target, status);
      return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    // Polls after a tenth of the wait hint, kept between 1 and 10 seconds: 2000 gives 1000 ms,
    // 30000 gives 3000 ms and 200000 gives 10000 ms.
    SleepWatchingCancel(std::min<DWORD>(std::max<DWORD>(status.dwWaitHint / 10, 1000), 10000));
  }
}

ServiceOpResult StartNamedService(SC_HANDLE manager, const std::wstring& name, const std::wstring& arguments) {
  ArgumentList list;
  SplitCommandLine(arguments.c_str(), 0, list);
  std::vector<const wchar_t*> vector;
  for (const std::wstring& argument : list.items()) vector.push_back(argument.c_str());
  DWORD error = 0;
  ServiceHandle service = OpenNamed(manager, name, kOpenAccess, &error);
  if (!service) return {error, false};
  if (!Services().startService(service.get(), static_cast<DWORD>(vector.size()),
                               vector.empty() ? nullptr : vector.data())) {
    error = GetLastError();
    TraceFormat(kTraceServiceStartFailed, name.c_str(), UL(error));
    // A service that is already running is a success without a wait, and the false records that
    // this call did not start it.
    return {error == ERROR_SERVICE_ALREADY_RUNNING ? 0 : error, false};
  }
  TraceArgs(kTraceServiceStartRequested, name.c_str());
  return {WaitServiceState(service.get(), name, SERVICE_START_PENDING, SERVICE_RUNNING), true};
}

ServiceOpResult StopServiceTree(SC_HANDLE manager, const std::wstring& name) {
  DWORD error = 0;
  ServiceHandle service = OpenNamed(manager, name, kOpenAccess, &error);
  if (!service) return {AbsentService(error) ? 0 : error, false};
  if (StoppedOrStopping(service.get(), name)) return {};
  // Dependents go first, because the manager refuses to stop a service while others that depend on
  // it are running.
  StopDependents(manager, service.get(), name);
  return SendControl(service.get(), name, SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED, true);
}

ServiceOpResult PauseNamedService(SC_HANDLE manager, const std::wstring& name) {
  DWORD error = 0;
  ServiceHandle service = OpenNamed(manager, name, kOpenAccess, &error);
  if (!service) return {AbsentService(error) ? 0 : error, false};
  return SendControl(service.get(), name, SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_PENDING, SERVICE_PAUSED, true);
}

ServiceOpResult ContinueNamedService(SC_HANDLE manager, const std::wstring& name) {
  DWORD error = 0;
  ServiceHandle service = OpenNamed(manager, name, kOpenAccess, &error);
  // Unlike stopping and pausing, continuing reports an absent or inactive service as an error,
  // since the wanted running state cannot be reached.
  if (!service) return {error, false};
  return SendControl(service.get(), name, SERVICE_CONTROL_CONTINUE, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING, false);
}

ServiceOpResult DeleteNamedService(SC_HANDLE manager, const std::wstring& name) {
  DWORD error = 0;
  ServiceHandle service = OpenNamed(manager, name, DELETE | GENERIC_READ, &error);
  if (!service) return {AbsentService(error) ? 0 : error, false};
  if (!Services().deleteService(service.get())) {
    error = GetLastError();
    TraceFormat(kTraceServiceDeleteFailed, name.c_str(), UL(error));
    // An earlier request has already marked the service for deletion, so this counts as done but
    // not as deleted by this call.
    return {error == ERROR_SERVICE_MARKED_FOR_DELETE ? 0 : error, false};
  }
  TraceArgs(kTraceServiceDeleted, name.c_str());
  // DeleteService only marks the service; the manager removes it once it is stopped and its open
  // handles are closed, including the one released on return here.
  return {0, true};
}

}  // namespace vel
