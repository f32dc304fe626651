/*
 * Keeps the link between an add-on and its main product as one registry value per add-on. Writing
 * and deleting go through the path in symbol 450, while listing starts from the product's own key,
 * so the two meet only where the add-on's 450 names the main product's key. All three operations
 * share one helper that opens the parent key first and the list below its handle.
 */
#include "setup/product_addons.h"

#include "engine/product_records.h"
#include "runtime/handles.h"
#include "runtime/key_path.h"
#include "runtime/registry_query.h"
#include "runtime/trace_log.h"
#include "setup/product_state.h"
#include "variables/symbols.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolUninstallKey = 410;
constexpr uint32_t kSymbolUninstallMainRegPath = 450;
constexpr const wchar_t* kAddOnsKey = L"AddOns";
// Value names are at most 16383 characters.
constexpr DWORD kValueNameCells = 16384;

bool IsAddOn(const SetupDatabase& db) { return (ProductFlags(db) & kProductAddOn) != 0; }

// "AddOns" below the key of path; the subkey is opened through the parent's
// handle so that it lies in the view the parent was found in.
DWORD OpenAddOns(const SetupDatabase& db, const std::wstring& path, REGSAM access, bool create, UniqueKey& addOns) {
  UniqueKey parent;
  // Creating a subkey needs write access to the parent, so the parent's rights follow create,
  // while access applies to the list key alone. The parent's handle closes on return; the one in
  // addOns stays valid without it.
  if (DWORD error = OpenInProductView(db, path, create ? KEY_READ | KEY_WRITE : KEY_READ, create, parent)) {
    return error;
  }
  if (create) {
    return static_cast<DWORD>(RegCreateKeyExW(parent.get(), kAddOnsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                              nullptr, addOns.out(), nullptr));
  }
  return static_cast<DWORD>(RegOpenKeyExW(parent.get(), kAddOnsKey, 0, access, addOns.out()));
}

}  // namespace

DWORD RegisterAddOn(SetupDatabase& db) {
  if (!IsAddOn(db)) return 0;
  std::wstring path = ExpandedSymbol(db, kSymbolUninstallMainRegPath);
  UniqueKey addOns;
  if (DWORD error = OpenAddOns(db, path, KEY_READ | KEY_WRITE, true, addOns)) {
    // Extended only for the trace: OpenAddOns takes the parent's path and adds the subkey itself.
    AppendSubkey(path, kAddOnsKey);
    TraceFormat(kTraceProductKeyFailed, path.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  AppendSubkey(path, kAddOnsKey);
  std::wstring name = ProductKeyName(db);
  std::wstring value = ExpandedSymbol(db, kSymbolUninstallKey);
  // The size counts bytes with the terminator: a key name of 3 characters gives (3 + 1) * 2 = 8.
  DWORD error = static_cast<DWORD>(RegSetValueExW(addOns.get(), name.c_str(), 0, REG_SZ,
                                                  reinterpret_cast<const BYTE*>(value.c_str()),
                                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
  if (error) {
    TraceFormat(kTraceAddOnFailed, name.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  TraceFormat(kTraceAddOnWritten, path.c_str(), name.c_str(), value.c_str());
  return 0;
}

void UnregisterAddOn(SetupDatabase& db) {
  if (!IsAddOn(db)) return;
  std::wstring path = ExpandedSymbol(db, kSymbolUninstallMainRegPath);
  UniqueKey addOns;
  // Opened without create, so that a removal cannot bring an empty list into being.
  if (OpenAddOns(db, path, KEY_READ | KEY_SET_VALUE, false, addOns)) return;
  AppendSubkey(path, kAddOnsKey);
  std::wstring name = ProductKeyName(db);
  DWORD result = static_cast<DWORD>(RegDeleteValueW(addOns.get(), name.c_str()));
  TraceFormat(kTraceAddOnValueDeleted, path.c_str(), name.c_str(), static_cast<unsigned long>(result));
}

std::vector<AddOnEntry> ProductAddOns(SetupDatabase& db) {
  std::vector<AddOnEntry> entries;
  UniqueKey addOns;
  if (OpenAddOns(db, ProductKeyPath(db), KEY_READ, false, addOns)) return entries;
  std::wstring name(kValueNameCells, L'\0');
  for (DWORD index = 0;; ++index) {
    // The capacity goes in and the name's length without the terminator comes back, so it is set
    // anew on each pass; otherwise a short name would shrink the room for the next one.
    DWORD length = kValueNameCells;
    DWORD type = 0;
    LONG status = RegEnumValueW(addOns.get(), index, name.data(), &length, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    AddOnEntry entry;
    entry.name.assign(name.data(), length);
    // An entry whose text cannot be read is left out.
    if (RegQueryString(addOns.get(), entry.name.c_str(), entry.key) == 0) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vel
