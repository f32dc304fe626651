/*
 * Stores and reads back what an installed product remembers between runs: its archive path and the
 * selections of its user options. Every access passes through OpenInProductView, which takes the
 * registry view from the product's flags, so that a later run looks where an earlier one wrote.
 * The saving functions create missing keys; the loading ones only open them, and a key that does
 * not open leaves the records and the caller's path unchanged.
 */
#include "setup/product_state.h"

#include <algorithm>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/product_records.h"
#include "items/registry_keys.h"
#include "runtime/registry_query.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolUninstallRegPath = 411;
constexpr const wchar_t* kArchivePathValue = L"VezPath";
constexpr const wchar_t* kStatesKey = L"States";
constexpr DWORD kHighestSelection = kStateSelectedFixed;

// A component without a name has no value of its own under "States" (an
// empty name would be the key's default value).
bool Remembered(const Record& component) {
  return (Get(component, rec::cmp9::ComponentFlags) & kComponentUserOption) != 0 &&
         !Get(component, rec::cmp9::Name).empty();
}

}  // namespace

std::wstring ProductKeyPath(SetupDatabase& db) { return ExpandedSymbol(db, kSymbolUninstallRegPath); }

int32_t ProductKeyView(const SetupDatabase& db) {
  return (ProductFlags(db) & kProductKey32BitView) ? kRegViewPrefer32 : kRegViewAuto;
}

std::wstring ProductKeyName(const SetupDatabase& db) {
  return db.product ? Get(*db.product, rec::inst::ProductKeyName) : std::wstring();
}

DWORD OpenInProductView(const SetupDatabase& db, const std::wstring& path, REGSAM access, bool create, UniqueKey& key) {
  // Emptied first, so that the early return for an empty path does not leave an older key in the
  // caller's handle.
  key.reset();
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  int32_t view = ProductKeyView(db);
  return create ? CreateRegKey(path, L"", view, access, key, nullptr, nullptr)
                : OpenRegKey(path, L"", view, access, key, nullptr);
}

DWORD OpenProductKey(SetupDatabase& db, REGSAM access, bool create, UniqueKey& key) {
  return OpenInProductView(db, ProductKeyPath(db), access, create, key);
}

void LoadArchivePath(SetupDatabase& db, std::wstring& archivePath) {
  std::wstring path = ProductKeyPath(db);
  std::wstring name = ProductKeyName(db);
  UniqueKey key;
  if (DWORD error = OpenInProductView(db, path, KEY_READ, false, key)) {
    TraceFormat(kTraceArchivePathKeyFailed, name.c_str(), path.c_str(), static_cast<unsigned long>(error));
    return;
  }
  DWORD result = 0;
  // A path the caller already has wins over the registered one, and the symbol is then left alone;
  // otherwise the symbol is set whatever the read returned.
  if (archivePath.empty()) {
    result = RegQueryString(key.get(), kArchivePathValue, archivePath);
    SetSymbolValue(db, kSymbolArchivePath, archivePath);
  }
  TraceFormat(kTraceArchivePathRead, name.c_str(), path.c_str(), archivePath.c_str(),
              static_cast<unsigned long>(result));
}

bool SaveArchivePath(SetupDatabase& db, const std::wstring& archivePath) {
  std::wstring path = ProductKeyPath(db);
  std::wstring name = ProductKeyName(db);
  UniqueKey key;
  if (DWORD error = OpenInProductView(db, path, KEY_READ | KEY_WRITE, true, key)) {
    TraceFormat(kTraceArchivePathNotSaved, name.c_str(), path.c_str(), static_cast<unsigned long>(error));
    return false;
  }
  // An empty path is written too, as the terminator alone, (0 + 1) * 2 = 2 bytes, and replaces a
  // path saved before.
  RegSetValueExW(key.get(), kArchivePathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(archivePath.c_str()),
                 static_cast<DWORD>((archivePath.size() + 1) * sizeof(wchar_t)));
  TraceFormat(kTraceArchivePathSaved, name.c_str(), path.c_str());
  return true;
}

void SaveComponentStates(SetupDatabase& db) {
  UniqueKey product;
  if (OpenProductKey(db, KEY_READ | KEY_WRITE, true, product)) return;
  // The subkey handle inherits the view the product key was found in.
  UniqueKey states;
  if (RegCreateKeyExW(product.get(), kStatesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                      states.out(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  HKEY key = states.get();
  ForEachComponent(db, 0, [key](Record& component) {
    const std::wstring& name = Get(component, rec::cmp9::Name);
    // Components with a Condition are saved as well, though LoadComponentStates does not read
    // those back.
    if (Remembered(component)) {
      DWORD selection = static_cast<DWORD>(Get(component, rec::cmp9::Selection));
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&selection), sizeof(selection));
    } else if (!name.empty()) {
      // Clears what a component may have left here while it was still a user option; when there is
      // no such value, the error is ignored.
      RegDeleteValueW(key, name.c_str());
    }
    return true;
  });
}

void LoadComponentStates(SetupDatabase& db) {
  UniqueKey product;
  if (OpenProductKey(db, KEY_READ, false, product)) return;
  UniqueKey states;
  if (RegOpenKeyExW(product.get(), kStatesKey, 0, KEY_READ, states.out()) != ERROR_SUCCESS) return;
  HKEY key = states.get();
  ForEachComponent(db, 0, [key](Record& component) {
    if (!Remembered(component) || !Get(component, rec::cmp9::Condition).empty()) return true;
    const std::wstring& name = Get(component, rec::cmp9::Name);
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type filter turns away a value that is not a DWORD. A component without a stored value,
    // such as one that is new in this database, keeps the Selection it has.
    if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
      return true;
    }
    // Compared unsigned, before the cast to int32_t: a stored 7 becomes 4, and 0xFFFFFFFF becomes
    // 4 as well instead of turning into -1.
    value = std::min(value, kHighestSelection);
    // Traced before Set, while the record still holds the old Selection.
    TraceFormat(kTraceComponentStateLoaded, name.c_str(), static_cast<int>(Get(component, rec::cmp9::Selection)),
                static_cast<unsigned long>(value));
    Set(component, rec::cmp9::Selection, static_cast<int32_t>(value));
    return true;
  });
}

}  // namespace vel
