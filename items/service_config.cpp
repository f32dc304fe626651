/*
 * Saves a service's configuration into a ServiceConfig and writes it back to the manager. Reading
 * takes the main values, which must succeed, then the optional levels and the current state, which
 * may fail without an error. Restoring writes the main values in one call and then the optional
 * settings one after another. RecreateService creates the service first and runs the same restore
 * on the new handle, because CreateServiceW has no parameters for the optional settings. The
 * function table of service_api.h has to be bound before any of this.
 */
#include "items/service_config.h"

namespace vel {
namespace {

// A null pointer and an empty text both become an empty string, so the saved configuration does
// not tell them apart.
std::wstring TextOf(const wchar_t* text) { return text ? text : L""; }

// A NUL-separated list ending with an empty name.
std::wstring MultiStringOf(const wchar_t* list) {
  std::wstring out;
  if (!list) return out;
  // Each step skips a name and its NUL and stops at the empty name. The list "A", NUL, "B", NUL,
  // NUL gives four characters, "A", NUL, "B", NUL; the closing NUL comes from c_str() when the
  // list is passed on.
  for (const wchar_t* p = list; *p; p += wcslen(p) + 1) {
    out += p;
    out += L'\0';
  }
  return out;
}

// QueryServiceConfig2W into a buffer grown to what the manager asks for.
DWORD QueryLevel(SC_HANDLE service, DWORD level, std::vector<uint8_t>& buffer) {
  DWORD needed = 0;
  buffer.assign(256, 0);
  // The configuration can grow between two calls, so a larger size is tried up to four times. If
  // 256 bytes are too few and the manager asks for 600, the next attempt has 600. An error that
  // does not ask for more room than the buffer has is returned at once.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (Services().queryConfig2(service, level, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return 0;
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return error;
    buffer.assign(needed, 0);
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

DWORD ReadMainConfig(SC_HANDLE service, ServiceConfig& config) {
  std::vector<uint8_t> buffer(1024);
  DWORD needed = 0;
  if (!Services().queryConfig(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                              static_cast<DWORD>(buffer.size()), &needed)) {
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return error;
    // The first call reported the size it needs; the query is repeated once with exactly that
    // much.
    buffer.assign(needed, 0);
    if (!Services().queryConfig(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()), needed, &needed))
      return GetLastError();
  }
  // The text pointers in the structure point into buffer, so the texts have to be copied into
  // config before the function returns.
  const auto* main = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());
  config.serviceType = main->dwServiceType;
  config.startType = main->dwStartType;
  config.errorControl = main->dwErrorControl;
  config.commandLine = TextOf(main->lpBinaryPathName);
  config.loadOrderGroup = TextOf(main->lpLoadOrderGroup);
  config.dependencies = MultiStringOf(main->lpDependencies);
  config.account = TextOf(main->lpServiceStartName);
  config.displayName = TextOf(main->lpDisplayName);
  return 0;
}

void ReadOptionalConfig(SC_HANDLE service, ServiceConfig& config) {
  std::vector<uint8_t> buffer;
  // The three queries share one buffer, so the values of a level must be copied out before the
  // next query overwrites them. A level that cannot be read leaves its fields as they were.
  if (QueryLevel(service, SERVICE_CONFIG_DESCRIPTION, buffer) == 0)
    config.description = TextOf(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription);
  if (QueryLevel(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, buffer) == 0)
    config.delayedAutoStart =
        reinterpret_cast<const SERVICE_DELAYED_AUTO_START_INFO*>(buffer.data())->fDelayedAutostart != FALSE;
  if (QueryLevel(service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer) == 0) {
    const auto* failure = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
    config.resetPeriod = failure->dwResetPeriod;
    config.rebootMessage = TextOf(failure->lpRebootMsg);
    config.failureCommand = TextOf(failure->lpCommand);
    if (failure->lpsaActions)
      config.failureActions.assign(failure->lpsaActions, failure->lpsaActions + failure->cActions);
  }
}

}  // namespace

// The pointer belongs to list and is good only while list lives unchanged.
const wchar_t* MultiStringOrNull(const std::wstring& list) { return list.empty() ? nullptr : list.c_str(); }

DWORD ReadServiceConfig(SC_HANDLE service, ServiceConfig& config) {
  if (DWORD error = ReadMainConfig(service, config)) return error;
  // Optional levels a system lacks (delayed start before 6.0) leave defaults.
  ReadOptionalConfig(service, config);
  SERVICE_STATUS status{};
  // Start pending, paused and the other states in between count as active as well. If the status
  // cannot be read, wasActive keeps its value and the read still succeeds.
  if (Services().queryStatus(service, &status))
    config.wasActive = status.dwCurrentState != SERVICE_STOPPED && status.dwCurrentState != SERVICE_STOP_PENDING;
  return 0;
}

DWORD SetServiceDescription(SC_HANDLE service, const std::wstring& description) {
  // The structure wants a non-const pointer. An empty text removes the description, whereas a null
  // pointer would leave it unchanged.
  SERVICE_DESCRIPTIONW info{const_cast<wchar_t*>(description.c_str())};
  return Services().changeConfig2(service, SERVICE_CONFIG_DESCRIPTION, &info) ? 0 : GetLastError();
}

DWORD SetDelayedAutoStart(SC_HANDLE service, bool delayed) {
  SERVICE_DELAYED_AUTO_START_INFO info{delayed ? TRUE : FALSE};
  return Services().changeConfig2(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info) ? 0 : GetLastError();
}

// If one of the actions restarts the service, the manager demands that the handle also has the
// SERVICE_START right.
DWORD SetFailureActions(SC_HANDLE service, DWORD resetPeriod, const std::wstring& rebootMessage,
                        const std::wstring& command, const std::vector<SC_ACTION>& actions) {
  // The structure takes a non-const pointer to the actions, so it gets a copy and the caller's
  // list stays untouched.
  std::vector<SC_ACTION> copy = actions;
  SERVICE_FAILURE_ACTIONSW info{};
  info.dwResetPeriod = resetPeriod;
  info.lpRebootMsg = const_cast<wchar_t*>(rebootMessage.c_str());
  info.lpCommand = const_cast<wchar_t*>(command.c_str());
  info.cActions = static_cast<DWORD>(copy.size());
  info.lpsaActions = copy.empty() ? nullptr : copy.data();
  return Services().changeConfig2(service, SERVICE_CONFIG_FAILURE_ACTIONS, &info) ? 0 : GetLastError();
}

DWORD RestoreServiceConfig(SC_HANDLE service, const ServiceConfig& config) {
  // An empty dependency list must be passed as an empty list, not null, or
  // the dependencies the setup gave the service would stay. The group is
  // passed only when it differs: an empty one would be written as a value
  // the service did not have.
  const wchar_t* noDependencies = L"\0";
  ServiceConfig current;
  // If the current values cannot be read, the groups count as different and the saved one is
  // written. With both groups empty, null is passed and the manager leaves the value alone.
  bool sameGroup = ReadMainConfig(service, current) == 0 && current.loadOrderGroup == config.loadOrderGroup;
  // Null means "no change" to ChangeServiceConfigW, which is how the password stays as it is. If
  // this call fails, the optional settings are not attempted.
  if (!Services().changeConfig(service, config.serviceType, config.startType, config.errorControl,
                               config.commandLine.c_str(), sameGroup ? nullptr : config.loadOrderGroup.c_str(),
                               nullptr,
                               config.dependencies.empty() ? noDependencies : config.dependencies.c_str(),
                               config.account.empty() ? nullptr : config.account.c_str(), nullptr,
                               config.displayName.c_str())) {
    return GetLastError();
  }
  // From here on a failure does not stop the remaining settings; the first error that counts is
  // kept for the end.
  DWORD error = SetServiceDescription(service, config.description);
  // Systems without the delayed start refuse the setting; that matters only
  // when the service had it.
  DWORD delayed = SetDelayedAutoStart(service, config.delayedAutoStart);
  // If the saved flag is false and the system refuses the setting, the refusal is dropped; if it
  // is true, the refusal is reported unless the description failed before it.
  if (config.delayedAutoStart && !error) error = delayed;
  DWORD failure = SetFailureActions(service, config.resetPeriod, config.rebootMessage, config.failureCommand,
                                    config.failureActions);
  return error ? error : failure;
}

DWORD RecreateService(SC_HANDLE manager, const std::wstring& name, const ServiceConfig& config, ServiceHandle& out) {
  // Full access is requested because the restore below reads and changes the configuration through
  // this same handle.
  out.reset(Services().createService(manager, name.c_str(), config.displayName.c_str(), SERVICE_ALL_ACCESS,
                                     config.serviceType, config.startType, config.errorControl,
                                     config.commandLine.c_str(),
                                     config.loadOrderGroup.empty() ? nullptr : config.loadOrderGroup.c_str(), nullptr,
                                     MultiStringOrNull(config.dependencies),
                                     config.account.empty() ? nullptr : config.account.c_str(), nullptr));
  if (!out) return GetLastError();
  // When only the restore fails, the service exists already and out holds its open handle although
  // an error is returned.
  return RestoreServiceConfig(out.get(), config);
}

}  // namespace vel
