#pragma once
// The trace log's final name. The log is written under a temporary name from
// the first line on; the run driver moves it, once the run's mode is settled,
// to the name given with /log:file or to a name that tells the product, the
// time and the mode.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

struct SetupDatabase;

// "<logName>-YYYYMMDDThhmmss-<mode name>.log" joined to folder.
std::wstring BuildLogFileName(const std::wstring& folder, const std::wstring& logName, const SYSTEMTIME& time,
                              uint32_t mode);

// The /log:file option with its variable references expanded; otherwise the
// built name from the product record's LogName, the local time and the run's
// mode, in the folder of the current log file. Cleaned: "/" becomes "\",
// characters invalid in paths become "_".
std::wstring FinalLogPath(SetupDatabase& db);

// Moves the log to FinalLogPath; a built name that another run of the same
// second already took gets "-2", "-3" ... before ".log" (a name given with
// /log: is used as it is). A failure is reported by the log itself and
// returned (the log keeps its old name).
DWORD MoveLogToFinalName(SetupDatabase& db);

}  // namespace vel
