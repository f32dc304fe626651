/*
 * Keeps one process-wide table of service control functions, found by name in advapi32.dll,
 * through which the service code makes its calls. LoadServiceApi fills the table on the first call
 * and repeats the stored result afterwards, while UseServiceApi swaps the whole table.
 * OpenServiceManager calls through the table without a check of its own, so LoadServiceApi has to
 * answer 0 first.
 */
#include "items/service_api.h"

#include "runtime/system_library.h"

namespace vel {
namespace {

ServiceApi g_api;
DWORD g_loadError = 0;
bool g_loaded = false;

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& slot, DWORD& error) {
  slot = ResolveExportAs<Fn>(module, name, &error);
  if (slot) return true;
  // A null slot without an error code would leave error at 0, and BindAll would then report
  // success.
  if (!error) error = ERROR_PROC_NOT_FOUND;
  return false;
}

DWORD BindAll() {
  // GetModuleHandleW finds only a module already loaded and adds no reference, so there is nothing
  // to free.
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  if (!advapi) return GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND;
  DWORD error = 0;
  // The order is the one the trace shows; the first missing name ends it.
  bool bound = Bind(advapi, "OpenSCManagerW", g_api.openManager, error) &&
               Bind(advapi, "CreateServiceW", g_api.createService, error) &&
               Bind(advapi, "OpenServiceW", g_api.openService, error) &&
               Bind(advapi, "ChangeServiceConfigW", g_api.changeConfig, error) &&
               Bind(advapi, "ChangeServiceConfig2W", g_api.changeConfig2, error) &&
               Bind(advapi, "CloseServiceHandle", g_api.closeHandle, error) &&
               Bind(advapi, "ControlService", g_api.control, error) &&
               Bind(advapi, "DeleteService", g_api.deleteService, error) &&
               Bind(advapi, "EnumDependentServicesW", g_api.enumDependents, error) &&
               Bind(advapi, "QueryServiceStatus", g_api.queryStatus, error) &&
               Bind(advapi, "StartServiceW", g_api.startService, error) &&
               Bind(advapi, "QueryServiceConfigW", g_api.queryConfig, error) &&
               Bind(advapi, "QueryServiceConfig2W", g_api.queryConfig2, error);
  return bound ? 0 : error;
}

}  // namespace

DWORD LoadServiceApi() {
  if (!g_loaded) {
    // Set before the binding runs, so a failure is remembered too and not tried again.
    g_loaded = true;
    g_loadError = BindAll();
  }
  return g_loadError;
}

const ServiceApi& Services() { return g_api; }

void UseServiceApi(const ServiceApi* api) {
  // The table is copied, so the caller's may go away. After null the pointers stay empty until
  // LoadServiceApi runs again.
  g_api = api ? *api : ServiceApi{};
  g_loaded = api != nullptr;
  g_loadError = 0;
}

void ServiceHandleTraits::Release(SC_HANDLE h) {
  if (g_api.closeHandle) g_api.closeHandle(h);
}

DWORD OpenServiceManager(ServiceHandle& manager) {
  manager.reset(Services().openManager(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ALL_ACCESS));
  return manager ? 0 : GetLastError();
}

}  // namespace vel
