#include "items/ini_values.h"

#include <cwctype>

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/cancel_query.h"
#include "items/ini_environment_values.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/tracked_paths.h"
#include "runtime/folder_ops.h"
#include "runtime/path_sanitize.h"
#include "runtime/text_file.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

using sysvalue::SysContext;
using sysvalue::SysFields;

constexpr DWORD kIniTextCells = 4096;
// Returned by GetPrivateProfileStringW only when the key is missing.
constexpr wchar_t kMissingKey[] = L"\x01\x02";

const std::wstring& IniFile(const Record& item) { return Get(item, rec::iniv::IniFile).defaultText; }
const std::wstring& IniSection(const Record& item) { return Get(item, rec::iniv::IniSection).defaultText; }
const std::wstring& IniKey(const Record& item) { return Get(item, rec::sysx::ItemName).defaultText; }

// Creates the folder that holds the file; each folder created is tracked as
// owned by the installation, so rollback and uninstall remove it again.
void CreateIniFolder(SetupDatabase& db, const std::wstring& file) {
  size_t slash = file.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash == 0) return;
  CreateFolderPath(file.substr(0, slash), kFolderCreate, [&db](const std::wstring& path, int code) {
    if (code != kFolderStepCreated) return;
    if (Record* tracked = TrackPath(db, path, kTrackedFolder)) SetTrackState(*tracked, kTrackOwned);
  });
}

bool HoldsOnlyWhiteSpace(const std::wstring& file) {
  std::wstring text;
  if (ReadTextFile(file, CP_ACP, text) != 0) return false;
  for (wchar_t c : text) {
    if (!std::iswspace(c)) return false;
  }
  return true;
}

void TraceIniFailure(const Record& item, const wchar_t* text, DWORD error) {
  TraceFormat(kTraceIniFailed, IniFile(item).c_str(), IniSection(item).c_str(), IniKey(item).c_str(), text ? text : L"",
              error);
}

// Writes the text exactly (null deletes the key and what becomes empty).
int WriteIniText(SetupDatabase& db, Record& item, const wchar_t* text) {
  const std::wstring& file = IniFile(item);
  const std::wstring& section = IniSection(item);
  const std::wstring& key = IniKey(item);
  if (text) {
    CreateIniFolder(db, file);
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), text, file.c_str())) {
      TraceIniFailure(item, text, GetLastError());
      return 0;
    }
    TraceArgs(kTraceIniWritten, file.c_str(), section.c_str(), key.c_str(), text);
    return 1;
  }
  if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, file.c_str())) {
    TraceIniFailure(item, nullptr, GetLastError());
    return 0;
  }
  TraceArgs(kTraceIniDeleted, file.c_str(), section.c_str(), key.c_str());
  // What follows is tidying: its failures are not reported.
  if (key != L"*") {
    wchar_t rest[32] = {};
    DWORD count = GetPrivateProfileSectionW(section.c_str(), rest, 32, file.c_str());
    if (count >= 2 || rest[0] != 0) return 1;
  }
  WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file.c_str());
  wchar_t names[32] = {};
  DWORD count = GetPrivateProfileSectionNamesW(names, 32, file.c_str());
  if (count >= 2 || names[0] != 0) return 1;
  WritePrivateProfileSectionW(nullptr, nullptr, nullptr);  // flushes the profile cache
  // Comments or other text outside any section keep the file.
  if (HoldsOnlyWhiteSpace(file)) DeleteMatchingFiles(db, file, 0, nullptr, 0);
  return 1;
}

// At the first use: the file path and section for the UI language, expanded;
// the path cleaned.
void LocalizeIniPlace(SetupDatabase& db, Record& item) {
  if (Get(item, rec::sysx::SysFlags) & sysvalue::kSysLocalized) return;
  LANGID language = HostUiLanguage();
  LocalizedText& file = Mutable(item, rec::iniv::IniFile);
  LocalizedText& section = Mutable(item, rec::iniv::IniSection);
  ResolveLocalizedText(file, language);
  ResolveLocalizedText(section, language);
  ExpandInPlace(db, file.defaultText);
  ExpandInPlace(db, section.defaultText);
  SanitizePath(file.defaultText, kSanitizeReplace);
}

// One item; false when a failure stops the visit.
bool IniStep(SetupDatabase& db, Record& item, SysContext& context) {
  if (sysvalue::SkippedByKeepMarked(item)) return true;
  LocalizeIniPlace(db, item);
  sysvalue::PrepareSysItem(db, item, context);
  std::wstring buffer(kIniTextCells, L'\0');
  DWORD length = GetPrivateProfileStringW(IniSection(item).c_str(), IniKey(item).c_str(), kMissingKey,
                                          buffer.data(), kIniTextCells, IniFile(item).c_str());
  buffer.resize(length);
  bool existed = buffer != kMissingKey;
  context.current = existed ? buffer : std::wstring();
  if (!sysvalue::CaptureAndDecide(context, item)) return true;
  SysFields(item).PreviousExisted = existed;
  if (WriteIniValue(db, item, context.newText)) return true;
  return !ReportItemFailure(kFailureClassIni);
}

int32_t ExecuteIni(Record& action, SetupDatabase& db, bool installing) {
  if (PollCancel(true)) return kActionCancelled;
  SysContext context;
  context.action = &action;
  context.installing = installing;
  Record* stopped = ForEachRecord(db, rec::iniv::kTag, [&](Record& item) { return IniStep(db, item, context); });
  return stopped ? kActionFault : kActionDone;
}

}  // namespace

int WriteIniValue(SetupDatabase& db, Record& item, const std::wstring& text) {
  if (text.empty()) return WriteIniText(db, item, nullptr);
  return WriteIniText(db, item, text == L"~" ? L"" : text.c_str());
}

int32_t ExecuteIniInstall(Record& action, SetupDatabase& db, const EventBlock*) { return ExecuteIni(action, db, true); }
int32_t ExecuteIniRemove(Record& action, SetupDatabase& db, const EventBlock*) { return ExecuteIni(action, db, false); }

int32_t RollbackIni(Record& action, SetupDatabase& db, const EventBlock*) {
  PtrList<Record>& changed = ChangedItems(action);
  for (size_t i = changed.Count(); i-- > 0;) {
    Record* item = changed.Get(i);
    if (!item) continue;
    const sysvalue::SysValueRuntime& fields = SysFields(*item);
    // The previous text exactly as it was ("~" included); a key that was
    // there with an empty value comes back empty rather than deleted.
    WriteIniText(db, *item, fields.PreviousExisted ? fields.PreviousValue.c_str() : nullptr);
  }
  return 0;
}

}  // namespace vel
