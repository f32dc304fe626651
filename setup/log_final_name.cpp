/*
 * Gives the running log its lasting name. FinalLogPath takes the path from the option or builds
 * one, and MoveLogToFinalName moves the log there. Both ask NamedByOption, so that numbered names
 * are tried only for a built name.
 */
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

namespace {

// Runs of the same product and mode within one second build the same name;
// the later ones take "-2", "-3" ... before the extension.
constexpr unsigned kMaxNameTries = 100;

// Expects a four-character extension: "a-Install.log" with 2 becomes "a-Install-2.log". Numbers
// below 2 leave the path unchanged.
std::wstring Numbered(const std::wstring& path, unsigned number) {
  if (number < 2) return path;
  const size_t dot = path.size() >= 4 ? path.size() - 4 : path.size();
  return path.substr(0, dot) + FormatText(L"-%u", number) + path.substr(dot);
}

bool NamedByOption() {
  SetupState* state = CurrentSetup();
  return state && !state->LogFileOption.empty();
}

}  // namespace

std::wstring FinalLogPath(SetupDatabase& db) {
  SetupState* state = CurrentSetup();
  std::wstring path;
  if (NamedByOption()) {
    path = ExpandToString(db, state->LogFileOption);
  } else {
    // The log stays in its present folder; only the file name changes.
    std::wstring folder = LogPath();
    CutToParent(folder);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Without a product record the name part is empty and the file name starts with "-".
    const std::wstring& logName = db.product ? Get(*db.product, rec::inst::LogName) : std::wstring();
    path = BuildLogFileName(folder, logName, now, CurrentSetupMode());
  }
  SanitizePath(path, kSanitizeName);
  return path;
}

DWORD MoveLogToFinalName(SetupDatabase& db) {
  const std::wstring path = FinalLogPath(db);
  DWORD error = LogMove(path.c_str());
  if (NamedByOption()) return error;
  // Only a name already taken leads to another try; any other error ends the loop. With the plain
  // name there are at most 100 tries, the last ending in "-100".
  for (unsigned number = 2; number <= kMaxNameTries && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
       ++number)
    error = LogMove(Numbered(path, number).c_str());
  return error;
}

}  // namespace vel
