#pragma once
// The service control functions of "advapi32.dll", bound by name at the first
// use so that a system without a service control manager still runs every
// other part of the setup. The binding and its error stay for the process.
#include <windows.h>

#include "runtime/handles.h"

namespace vel {

struct ServiceApi {
  decltype(&::OpenSCManagerW) openManager = nullptr;
  decltype(&::CreateServiceW) createService = nullptr;
  decltype(&::OpenServiceW) openService = nullptr;
  decltype(&::ChangeServiceConfigW) changeConfig = nullptr;
  decltype(&::ChangeServiceConfig2W) changeConfig2 = nullptr;
  decltype(&::CloseServiceHandle) closeHandle = nullptr;
  decltype(&::ControlService) control = nullptr;
  decltype(&::DeleteService) deleteService = nullptr;
  decltype(&::EnumDependentServicesW) enumDependents = nullptr;
  decltype(&::QueryServiceStatus) queryStatus = nullptr;
  decltype(&::StartServiceW) startService = nullptr;
  // Read before a service is reconfigured or deleted, so that a rollback can
  // put its configuration back.
  decltype(&::QueryServiceConfigW) queryConfig = nullptr;
  decltype(&::QueryServiceConfig2W) queryConfig2 = nullptr;
};

// Binds the functions once per process; the first failure ends the binding
// and its error is returned by this and every later call (0 when bound).
DWORD LoadServiceApi();
// The bound functions (only valid after LoadServiceApi answered 0).
const ServiceApi& Services();
// Puts a table in place of the bound functions (tests drive the operations
// against a manager of their own); null binds the system's again.
void UseServiceApi(const ServiceApi* api);

// A service or manager handle, closed through the bound CloseServiceHandle.
struct ServiceHandleTraits {
  using Value = SC_HANDLE;
  static Value Empty() { return nullptr; }
  static bool Valid(Value h) { return h != nullptr; }
  static void Release(Value h);
};
using ServiceHandle = UniqueResource<ServiceHandleTraits>;

// The local manager's active database with full access; the error of the
// call when it fails (0 on success).
DWORD OpenServiceManager(ServiceHandle& manager);

}  // namespace vel
