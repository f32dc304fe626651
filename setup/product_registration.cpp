#include "setup/product_registration.h"

#include <algorithm>
#include <string_view>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_plan.h"
#include "engine/product_records.h"
#include "engine/size_totals.h"
#include "external/uninstall_entry.h"
#include "items/registry_keys.h"
#include "runtime/handles.h"
#include "runtime/key_path.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "setup/product_addons.h"
#include "setup/failure.h"
#include "setup/product_state.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr wchar_t kEntrySeparator = 0x1F;
constexpr const wchar_t* kStatesKey = L"States";
constexpr int32_t kScopeCurrentUser = 1;

struct CommandValue {
  uint32_t flag;
  const wchar_t* name;
  const wchar_t* arguments;
};

// In the order they are written.
constexpr CommandValue kCommandValues[] = {
    {kProductUninstallString, L"UninstallString", L"/remove /q0"},
    {kProductQuietUninstallString, L"QuietUninstallString", L"/remove /q"},
    {kProductModifyPath, L"ModifyPath", L"/q0"},
};
constexpr uint32_t kEntryFlags = kProductUninstallString | kProductQuietUninstallString | kProductModifyPath;

void TraceKeyError(const std::wstring& path, DWORD error) {
  TraceFormat(kTraceProductKeyFailed, path.c_str(), static_cast<unsigned long>(error));
}

void TraceValueError(const std::wstring& path, const wchar_t* name, DWORD error) {
  TraceFormat(kTraceCommandValueFailed, path.c_str(), name, static_cast<unsigned long>(error));
}

DWORD SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return static_cast<DWORD>(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

DWORD SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return static_cast<DWORD>(
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

// Kilobytes, rounded to the nearest; computed without adding first, so that
// no total can wrap around.
DWORD EstimatedKilobytes(uint64_t bytes) {
  uint64_t kilobytes = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
  return static_cast<DWORD>(std::min<uint64_t>(kilobytes, 0xFFFFFFFFull));
}

DWORD WriteFacts(SetupDatabase& db, HKEY key, const std::wstring& path) {
  const SetupState* state = CurrentSetup();
  ProductVersion version = db.product ? ProductVersionOf(*db.product) : ProductVersion{};
  struct Fact {
    const wchar_t* name;
    DWORD value;
  };
  const Fact facts[] = {
      {L"Version", (static_cast<DWORD>(version.major) << 24) + (static_cast<DWORD>(version.minor & 0xFF) << 16) +
                       version.build},
      {L"VersionMajor", version.major},
      {L"VersionMinor", version.minor},
      {L"EstimatedSize", EstimatedKilobytes(CurrentSizeTotals().InstallTotal)},
      {L"Language", state ? state->UiLanguage : 0u},
      {L"TSAware", 1},
      // Marks the entry as this system's, so that a later version that
      // removes this one knows how to run its uninstaller silently.
      {L"VelVersion", kVelVersionCurrentCache},
  };
  for (const Fact& fact : facts) {
    if (DWORD error = SetDword(key, fact.name, fact.value)) {
      TraceValueError(path, fact.name, error);
      return error;
    }
  }
  return 0;
}

// The UninstallValues entries in their order: "name=value" (the value
// expanded; no "=" gives an empty value). An entry without a name would set
// the key's default value and is skipped.
DWORD WriteListedValues(SetupDatabase& db, HKEY key, const std::wstring& path) {
  if (!db.product) return 0;
  const std::wstring& list = Get(*db.product, rec::inst::UninstallValues);
  const bool perUser = Get(*db.product, rec::inst::InstallScope) == kScopeCurrentUser;
  const SetupState* state = CurrentSetup();
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(kEntrySeparator, start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring_view entry(list.data() + start, end - start);
    start = end + 1;
    size_t equals = entry.find(L'=');
    std::wstring name(entry.substr(0, equals));
    if (name.empty()) continue;
    std::wstring value = equals == std::wstring_view::npos ? std::wstring()
                                                           : ExpandToString(db, std::wstring(entry.substr(equals + 1)));
    if (perUser && EqualIgnoreCase(name, L"DisplayName")) {
      value += L" [" + (state ? state->UserName : std::wstring()) + L"]";
    }
    if (DWORD error = SetString(key, name.c_str(), value)) {
      TraceValueError(path, name.c_str(), error);
      return error;
    }
  }
  return 0;
}

DWORD WriteEntryValues(SetupDatabase& db, uint32_t flags) {
  std::wstring path = ProductKeyPath(db);
  UniqueKey key;
  if (DWORD error = OpenInProductView(db, path, KEY_READ | KEY_WRITE, true, key)) {
    TraceKeyError(path, error);
    return error;
  }
  for (const CommandValue& command : kCommandValues) {
    if (!(flags & command.flag)) continue;
    if (DWORD error = WriteCommandValue(key.get(), path, command.name, command.arguments)) return error;
  }
  if (DWORD error = WriteFacts(db, key.get(), path)) return error;
  return WriteListedValues(db, key.get(), path);
}

// The product key's parent path and the key's own name; false for a path
// that names a root alone.
bool SplitProductKey(const std::wstring& path, std::wstring& parent, std::wstring& name) {
  parent = path;
  if (!SplitLastSubkey(parent, &name) || parent.empty() || name.empty()) return false;
  return true;
}


// The run that would write its entry under a key that is not its own fails
// before anything is committed, so that it rolls back whole.
int32_t ExecuteRegistration(Record&, SetupDatabase& db, const EventBlock*) {
  const uint32_t mode = CurrentSetupMode();
  if (mode != kModeInstall && mode != kModeRepair && mode != kModeResume) return kActionDone;
  if (!(ProductFlags(db) & kEntryFlags)) return kActionDone;
  const std::wstring path = ProductKeyPath(db);
  if (IsSingleUninstallKey(path)) return kActionDone;
  TraceArgs(kTraceProductKeyRefused, path.c_str());
  ReportInstallFailure(kFailureAlwaysFatal, true);
  return kActionFault;
}

constexpr ActionHandlerTable kRegistrationHandlers{ExecuteRegistration, CommitRegistration, nullptr, nullptr};
constexpr ActionBinding kRegistrationBindings[] = {{rec::a106::kTag, &kRegistrationHandlers}};

}  // namespace

bool IsSingleUninstallKey(const std::wstring& path) {
  std::wstring parent = path;
  std::wstring name, above;
  if (!SplitLastSubkey(parent, &name) || !SplitLastSubkey(parent, &above) || parent.empty()) return false;
  const bool blank = name.find_first_not_of(L" \t") == std::wstring::npos;
  if (blank || name == L"." || name == L".." || name.size() > 255) return false;
  return EqualIgnoreCase(above, L"Uninstall");
}

DWORD WriteCommandValue(HKEY key, const std::wstring& keyPath, const wchar_t* name, const wchar_t* arguments) {
  const SetupState* state = CurrentSetup();
  if (!state || state->CachedSetupPath.empty()) return ERROR_PATH_NOT_FOUND;
  std::wstring text = L"\"" + state->CachedSetupPath + L"\" " + arguments;
  if (DWORD error = SetString(key, name, text)) {
    TraceValueError(keyPath, name, error);
    return error;
  }
  TraceFormat(kTraceCommandValueWritten, keyPath.c_str(), name, text.c_str());
  return 0;
}

DWORD WriteUninstallEntry(SetupDatabase& db) {
  uint32_t flags = ProductFlags(db);
  if (flags & kEntryFlags) {
    if (DWORD error = WriteEntryValues(db, flags)) return error;
  }
  return RegisterAddOn(db);  // nothing for a product that is not an add-on
}

DWORD RemoveProductRegistration(SetupDatabase& db) {
  std::wstring path = ProductKeyPath(db);
  // Whatever a damaged database says, no key but one entry below Uninstall
  // is emptied and deleted here.
  if (!IsSingleUninstallKey(path)) {
    TraceArgs(kTraceProductKeyRefused, path.c_str());
    return ERROR_INVALID_NAME;
  }
  UniqueKey key;
  int32_t reportedView = kReportedView64;
  if (DWORD error = path.empty() ? ERROR_PATH_NOT_FOUND
                                 : OpenRegKey(path, L"", ProductKeyView(db), KEY_READ | KEY_WRITE | DELETE, key,
                                              &reportedView)) {
    TraceKeyError(path, error);
    return error;
  }
  if (CurrentKeepMarkedItems()) {
    // An update removal keeps the add-ons' list for the version that follows.
    DWORD result = static_cast<DWORD>(RegDeleteTreeW(key.get(), kStatesKey));
    TraceFormat(kTraceProductKeyRemoved, path.c_str(), kStatesKey, static_cast<unsigned long>(result));
  } else {
    DeleteAllSubkeys(key.get(), reportedView);
  }
  DeleteAllValues(key.get());
  key.reset();

  // The parent is opened in the view the key was found in, so that the key
  // deleted is the one just emptied.
  std::wstring parentPath, name;
  if (SplitProductKey(path, parentPath, name)) {
    UniqueKey parent;
    int32_t exactView = reportedView == kReportedView32 ? kRegViewOnly32 : kRegViewOnly64;
    if (DWORD error = OpenRegKey(parentPath, L"", exactView, KEY_READ | KEY_WRITE, parent, nullptr)) {
      TraceKeyError(parentPath, error);
      return error;
    }
    DWORD result = static_cast<DWORD>(RegDeleteKeyExW(parent.get(), name.c_str(), ViewBits(reportedView), 0));
    TraceFormat(kTraceProductKeyRemoved, parentPath.c_str(), name.c_str(), static_cast<unsigned long>(result));
  }
  UnregisterAddOn(db);  // nothing for a product that is not an add-on
  return 0;
}

int32_t CommitRegistration(Record&, SetupDatabase& db, const EventBlock*) {
  CommitComponentSelection(db);
  switch (CurrentSetupMode()) {
    case kModeInstall:
    case kModeRepair:
    case kModeResume: {
      WriteUninstallEntry(db);
      const SetupState* state = CurrentSetup();
      SaveArchivePath(db, state ? state->ArchivePath : std::wstring());
      SaveComponentStates(db);
      break;
    }
    case kModeRemove:
      RemoveProductRegistration(db);
      break;
    default:
      break;
  }
  return 0;
}

std::span<const ActionBinding> RegistrationActionBindings() { return kRegistrationBindings; }

}  // namespace vel
