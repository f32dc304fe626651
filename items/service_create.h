#pragma once
// a131 "Creating services": every "svc " item being installed becomes a
// service of the manager with its whole configuration (program, account,
// dependencies, display name, description, delayed start, failure actions).
// A service of that name that exists already is reconfigured; its earlier
// configuration is kept so that a rollback restores it, while a service this
// run created is deleted by the rollback.
#include <windows.h>

#include <string>

#include "engine/action_handlers.h"

namespace vel {

// The command line the manager starts: for drivers (types 1 and 2) the
// program relative to the Windows folder, else the quoted program followed
// by a space and the arguments.
std::wstring ServiceCommandLine(uint32_t serviceType, const std::wstring& program, const std::wstring& arguments);

// Creates (or reconfigures) the service of one "svc " item; false when a
// failure (class 0x40) stops the run.
bool CreateServiceItem(Record& item, SetupDatabase& db);

int32_t ExecuteCreateServices(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RollbackCreateServices(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kCreateServiceHandlers{ExecuteCreateServices, nullptr, RollbackCreateServices,
                                                           nullptr};

}  // namespace vel
