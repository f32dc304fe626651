#include "setup/log_final_name.h"

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/format.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "variables/text_expand.h"

namespace vel {

std::wstring BuildLogFileName(const std::wstring& folder, const std::wstring& logName, const SYSTEMTIME& time,
                              uint32_t mode) {
  std::wstring name = FormatText(L"%s-%04u%02u%02uT%02u%02u%02u-%s.log", logName.c_str(), time.wYear, time.wMonth,
                                 time.wDay, time.wHour, time.wMinute, time.wSecond, ModeName(mode));
  return JoinPath(folder, name);
}

std::wstring FinalLogPath(SetupDatabase& db) {
  SetupState* state = CurrentSetup();
  std::wstring path;
  if (state && !state->LogFileOption.empty()) {
    path = ExpandToString(db, state->LogFileOption);
  } else {
    std::wstring folder = LogPath();
    CutToParent(folder);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::wstring& logName = db.product ? Get(*db.product, rec::inst::LogName) : std::wstring();
    path = BuildLogFileName(folder, logName, now, CurrentSetupMode());
  }
  SanitizePath(path, kSanitizeName);
  return path;
}

DWORD MoveLogToFinalName(SetupDatabase& db) { return LogMove(FinalLogPath(db).c_str()); }

}  // namespace vel
