// The service operations against a manager of the test's own: the order in
// which a stop reaches the dependents, the errors that count as success, what
// counts as a change for the rollback, and the end of a wait whose check
// point does not advance.
#include "items/service_control.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime_context.h"
#include "tests/runtime/log_capture.h"

namespace vel {
namespace {

// Replaces the service manager's functions with fakes that work on a global map of services, then
// runs the stop, start, pause, continue and delete operations against them. A handle is the
// address of a service's name in that map, so a fake finds its service without a handle table.
// Accepted controls, starts and deletes are appended to a shared call list, which the tests
// compare for order. The map and the list are emptied before each test, and the function table is
// installed in SetUp and withdrawn in TearDown.
struct FakeService {
  DWORD state = SERVICE_STOPPED;
  std::vector<std::wstring> dependents;
  bool stuckStopping = false;  // answers a stop with a pending state that never advances
  DWORD startError = 0;
};

// Has to be a node-based map: the handles point at its keys, which stay in place while other
// services are added or removed.
std::map<std::wstring, FakeService> g_services;
std::vector<std::wstring> g_calls;  // "stop NAME", "start NAME", ...

// The name must already be in the map, since the result of find is used unchecked; FakeOpen tests
// for it first.
SC_HANDLE HandleOf(const std::wstring& name) {
  return reinterpret_cast<SC_HANDLE>(const_cast<std::wstring*>(&g_services.find(name)->first));
}
const std::wstring& NameOf(SC_HANDLE h) { return *reinterpret_cast<const std::wstring*>(h); }

// The manager handle and the access rights are ignored, which lets the tests pass null for the
// manager.
SC_HANDLE WINAPI FakeOpen(SC_HANDLE, LPCWSTR name, DWORD) {
  if (!g_services.count(name)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return HandleOf(name);
}
BOOL WINAPI FakeClose(SC_HANDLE) { return TRUE; }

BOOL WINAPI FakeQuery(SC_HANDLE h, SERVICE_STATUS* status) {
  const FakeService& s = g_services[NameOf(h)];
  *status = {};
  status->dwCurrentState = s.state;
  // The check point stays at 0 on every query, so a waiting caller sees no progress and has only
  // the hint of 1000 milliseconds to go by.
  if (s.state == SERVICE_STOP_PENDING) status->dwWaitHint = 1000;  // check point stays at 0
  return TRUE;
}

BOOL WINAPI FakeControl(SC_HANDLE h, DWORD control, SERVICE_STATUS* status) {
  FakeService& s = g_services[NameOf(h)];
  // A stopped service refuses any control before the call is recorded, so the call list holds
  // accepted controls only.
  if (s.state == SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  g_calls.push_back(L"control " + std::to_wstring(control) + L" " + NameOf(h));
  if (control == SERVICE_CONTROL_STOP) s.state = s.stuckStopping ? SERVICE_STOP_PENDING : SERVICE_STOPPED;
  if (control == SERVICE_CONTROL_PAUSE) s.state = SERVICE_PAUSED;
  if (control == SERVICE_CONTROL_CONTINUE) s.state = SERVICE_RUNNING;
  // Hands back the state after the change, so a stuck service already reports its pending stop
  // here.
  return FakeQuery(h, status);
}

BOOL WINAPI FakeStart(SC_HANDLE h, DWORD, LPCWSTR*) {
  FakeService& s = g_services[NameOf(h)];
  // The prepared error comes before the state check, and a refused start is not recorded.
  if (s.startError) {
    SetLastError(s.startError);
    return FALSE;
  }
  if (s.state == SERVICE_RUNNING) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  g_calls.push_back(L"start " + NameOf(h));
  s.state = SERVICE_RUNNING;
  return TRUE;
}

// Entries first, their names after them, as the manager lays them out.
BOOL WINAPI FakeDependents(SC_HANDLE h, DWORD, ENUM_SERVICE_STATUSW* out, DWORD size, DWORD* needed, DWORD* count) {
  // Stopped dependents are left out whatever state filter the caller passes. A dependent missing
  // from the map is created as stopped by the lookup and so is left out too.
  std::vector<std::wstring> active;
  for (const std::wstring& d : g_services[NameOf(h)].dependents)
    if (g_services[d].state != SERVICE_STOPPED) active.push_back(d);
  DWORD bytes = static_cast<DWORD>(active.size() * sizeof(ENUM_SERVICE_STATUSW));
  // Each name needs its terminator: Web and Mail take 4 and 5 units, 18 bytes on top of the two
  // entries.
  for (const std::wstring& d : active) bytes += static_cast<DWORD>((d.size() + 1) * sizeof(wchar_t));
  *needed = bytes;
  // A caller can ask with a size of 0 to learn the size it needs. With no active dependents 0
  // bytes are enough, and that first call already succeeds.
  if (size < bytes) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  auto* names = reinterpret_cast<wchar_t*>(out + active.size());
  for (size_t i = 0; i < active.size(); ++i) {
    wcscpy(names, active[i].c_str());
    out[i] = {};
    // Points into the caller's buffer, so the names last only as long as that buffer.
    out[i].lpServiceName = names;
    out[i].ServiceStatus.dwCurrentState = g_services[active[i]].state;
    names += active[i].size() + 1;
  }
  *count = static_cast<DWORD>(active.size());
  return TRUE;
}

BOOL WINAPI FakeDelete(SC_HANDLE h) {
  // Recorded before the erase, because erasing destroys the key the handle points at. NameOf must
  // not be called on this handle afterwards; FakeClose does not look at it.
  g_calls.push_back(L"delete " + NameOf(h));
  g_services.erase(NameOf(h));
  return TRUE;
}

class ServiceControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RuntimeInit(), 0); }
  void SetUp() override {
    log_ = std::make_unique<testing::LogCapture>(L"service_control");
    g_services.clear();
    g_calls.clear();
    ServiceApi api;
    api.openService = FakeOpen;
    api.closeHandle = FakeClose;
    api.queryStatus = FakeQuery;
    api.control = FakeControl;
    api.startService = FakeStart;
    api.enumDependents = FakeDependents;
    api.deleteService = FakeDelete;
    UseServiceApi(&api);
  }
  void TearDown() override { UseServiceApi(nullptr); }
  std::vector<std::string> Lines(uint32_t code) const { return log_->Lines(code); }
  std::unique_ptr<testing::LogCapture> log_;
};

// Mail is paused, not running, and still has to be stopped; Idle is already stopped and gets no
// control. The 1 in the calls is SERVICE_CONTROL_STOP, and Base comes last.
TEST_F(ServiceControlTest, StopReachesRunningDependentsFirst) {
  g_services[L"Base"] = {SERVICE_RUNNING, {L"Web", L"Idle", L"Mail"}};
  g_services[L"Web"] = {SERVICE_RUNNING};
  g_services[L"Idle"] = {SERVICE_STOPPED};
  g_services[L"Mail"] = {SERVICE_PAUSED};
  ServiceOpResult result = StopServiceTree(nullptr, L"Base");
  EXPECT_EQ(result.error, 0u);
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"control 1 Web", L"control 1 Mail", L"control 1 Base"}));
  EXPECT_EQ(Lines(0x72043), (std::vector<std::string>{"Web|Base", "Mail|Base"}));
}

TEST_F(ServiceControlTest, DesiredEndStatesCountAsSuccessWithoutAChange) {
  struct Case {
    const char* what;
    // A plain function pointer, which a lambda without captures converts to; that is why each row
    // spells out the name Svc.
    ServiceOpResult (*op)();
    bool exists;
    DWORD state;
  };
  const Case cases[] = {
      {"stopping a missing service", [] { return StopServiceTree(nullptr, L"Svc"); }, false, 0},
      {"stopping a stopped service", [] { return StopServiceTree(nullptr, L"Svc"); }, true, SERVICE_STOPPED},
      {"starting a running service", [] { return StartNamedService(nullptr, L"Svc", L""); }, true, SERVICE_RUNNING},
      {"pausing a stopped service", [] { return PauseNamedService(nullptr, L"Svc"); }, true, SERVICE_STOPPED},
      {"pausing a missing service", [] { return PauseNamedService(nullptr, L"Svc"); }, false, 0},
      {"deleting a missing service", [] { return DeleteNamedService(nullptr, L"Svc"); }, false, 0},
  };
  for (const Case& c : cases) {
    g_services.clear();
    g_calls.clear();
    if (c.exists) g_services[L"Svc"] = {c.state};
    ServiceOpResult result = c.op();
    EXPECT_EQ(result.error, 0u) << c.what;
    EXPECT_FALSE(result.changed) << c.what;
    // Refused controls are not recorded, so an empty list means that nothing changed a service,
    // not that nothing was tried.
    EXPECT_TRUE(g_calls.empty()) << c.what;
  }
}

TEST_F(ServiceControlTest, FailuresComeBackWithTheirError) {
  g_services[L"Svc"] = {SERVICE_STOPPED};
  g_services[L"Svc"].startError = ERROR_SERVICE_DEPENDENCY_FAIL;
  EXPECT_EQ(StartNamedService(nullptr, L"Svc", L"--a b").error, static_cast<DWORD>(ERROR_SERVICE_DEPENDENCY_FAIL));
  // 1068 is the number of ERROR_SERVICE_DEPENDENCY_FAIL, the error set above.
  EXPECT_EQ(Lines(0x7C01B), (std::vector<std::string>{"Svc|1068"}));
  // Continuing needs the service: a missing one is a failure.
  EXPECT_EQ(ContinueNamedService(nullptr, L"Gone").error, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(ServiceControlTest, AStopWhoseCheckPointStandsStillEndsAfterTheWaitHint) {
  g_services[L"Slow"] = {SERVICE_RUNNING};
  // The stop is accepted but the service stays in SERVICE_STOP_PENDING, so only the time-out can
  // end the wait.
  g_services[L"Slow"].stuckStopping = true;
  ServiceOpResult result = StopServiceTree(nullptr, L"Slow");
  EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
  ASSERT_EQ(Lines(0x7A01D).size(), 1u);
  // The time-out line names the target state (stopped) in place of the current one.
  EXPECT_EQ(Lines(0x7A01D)[0].rfind("Slow|1|0|1000|", 0), 0u);
}

}  // namespace
}  // namespace vel
