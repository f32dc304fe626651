#pragma once
// A service's configuration as the manager holds it, read before the setup
// changes or deletes a service so that a rollback can put it back exactly.
// The account's password cannot be read: a restored configuration keeps the
// password the manager has, and a recreated service gets none (which is
// what the built-in accounts need).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "items/service_api.h"

namespace vel {

struct ServiceConfig {
  DWORD serviceType = 0;
  DWORD startType = 0;
  DWORD errorControl = 0;
  std::wstring commandLine;
  std::wstring loadOrderGroup;
  std::wstring dependencies;  // NUL-separated names, each followed by NUL
  std::wstring account;
  std::wstring displayName;
  std::wstring description;
  bool delayedAutoStart = false;
  DWORD resetPeriod = 0;
  std::wstring rebootMessage;
  std::wstring failureCommand;
  std::vector<SC_ACTION> failureActions;
  bool wasActive = false;  // running or paused when it was read
};

// Reads everything above; the error of the first query that failed, else 0.
DWORD ReadServiceConfig(SC_HANDLE service, ServiceConfig& config);

// ChangeServiceConfigW with the saved values, then the description, the
// delayed start flag and the failure actions; the first error, else 0.
DWORD RestoreServiceConfig(SC_HANDLE service, const ServiceConfig& config);

// Creates the service again from the saved values; the new handle or the error.
DWORD RecreateService(SC_HANDLE manager, const std::wstring& name, const ServiceConfig& config, ServiceHandle& out);

// The optional settings of ChangeServiceConfig2W; each returns 0 or the error.
DWORD SetServiceDescription(SC_HANDLE service, const std::wstring& description);
DWORD SetDelayedAutoStart(SC_HANDLE service, bool delayed);
DWORD SetFailureActions(SC_HANDLE service, DWORD resetPeriod, const std::wstring& rebootMessage,
                        const std::wstring& command, const std::vector<SC_ACTION>& actions);

// A NUL-separated list, each name followed by NUL, as the manager takes and
// gives dependencies; null for an empty one.
const wchar_t* MultiStringOrNull(const std::wstring& list);

}  // namespace vel
