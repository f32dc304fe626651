#pragma once
// Environment variables ("evar" items, field rec::evar::PreInstallType after
// the "sysx" fields; ItemName is the variable's name, ValueText its value)
// and their item actions "a123" ("Installing environment variables") and
// "a124" ("Removing environment variables"). A variable is a value of the
// user's environment key (SysFlags bit 1, or a per-user installation:
// PerUserMask bit 6) or of the system's; it is written as REG_EXPAND_SZ, or
// with the type it had before the installation when it is restored. A change
// is announced with a WM_SETTINGCHANGE "Environment" broadcast. The values
// are read and written as text through registry_values.h (view 0), which
// also traces the registry writes.
#include <windows.h>

#include "containers/object_store.h"
#include "engine/action_handlers.h"

namespace vel {

inline constexpr wchar_t kUserEnvironmentKey[] = L"HKEY_CURRENT_USER\\Environment";
inline constexpr wchar_t kSystemEnvironmentKey[] =
    L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The registry path of the key that holds the item's variable.
const wchar_t* EnvironmentKeyOf(const SetupDatabase& db, const Record& item);

// WM_SETTINGCHANGE "Environment" to every top-level window, at most 2000 ms
// each, hung windows skipped; the result is not looked at.
void BroadcastEnvironmentChange();

// What the actions call to announce a change: BroadcastEnvironmentChange
// unless replaced (null restores it). Tests replace it, because a broadcast
// reaches the windows of every program in the Wine session, those of tests
// running beside them included.
using EnvironmentAnnounceFn = void (*)();
void SetEnvironmentAnnounce(EnvironmentAnnounceFn announce);

// a123 and a124: every "evar" record in record order, then the broadcast when
// anything changed; -4 when cancelled, -3 when a failure (class 0x20) stops
// the run, else 0. Rollback restores each changed variable's text and type
// (deleting those that did not exist) and always broadcasts.
int32_t ExecuteEnvironmentInstall(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t ExecuteEnvironmentRemove(Record& action, SetupDatabase& db, const EventBlock* context);
int32_t RollbackEnvironment(Record& action, SetupDatabase& db, const EventBlock* context);

inline constexpr ActionHandlerTable kEnvironmentActionHandlers{ExecuteEnvironmentInstall, nullptr,
                                                               RollbackEnvironment, nullptr};
inline constexpr ActionHandlerTable kEnvironmentRemoveActionHandlers{ExecuteEnvironmentRemove, nullptr,
                                                                     RollbackEnvironment, nullptr};

}  // namespace vel
