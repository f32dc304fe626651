/*
 * Opens, creates and deletes registry keys given as one path text, choosing between the 64-bit and
 * the 32-bit view. OpenRegKey and CreateRegKey split the path and pass it to OpenIn or CreateIn,
 * which refuse write access to system-protected keys before calling Windows. They report the view
 * that served the call, and callers hand it to the deleting functions so that these work in the
 * same view. FirstMissingKey, called before a creation, and DeleteCreatedKeys, called on rollback,
 * form a pair: the first finds the topmost key to be made, the second removes the empty keys up to
 * it.
 */
#include "items/registry_keys.h"

#include <vector>

#include "runtime/key_path.h"
#include "runtime/system_library.h"
#include "variables/registry_text.h"

namespace vel {
namespace {

using SfcIsKeyProtectedFn = BOOL(WINAPI*)(HKEY, LPCWSTR, REGSAM);

// Bound once: the library and the function are looked up (and traced) at
// the first write access; a system without them protects no key.
SfcIsKeyProtectedFn KeyProtectionCheck() {
  static const SfcIsKeyProtectedFn check = [] {
    HMODULE sfc = LoadSystemLibrary(L"sfc.dll", kLibInSystemFolder, nullptr);
    return sfc ? ResolveExportAs<SfcIsKeyProtectedFn>(sfc, "SfcIsKeyProtected") : nullptr;
  }();
  return check;
}

// KEY_WRITE and KEY_ALL_ACCESS contain both rights and count as writing; KEY_READ and DELETE alone
// do not.
bool WantsWrite(REGSAM access) { return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0; }

// Read access returns before the library is ever loaded. The check gets the view flag as it is,
// without the AccessBits change.
DWORD Refused(HKEY root, const std::wstring& subkey, REGSAM bits, REGSAM access) {
  if (!WantsWrite(access)) return 0;
  SfcIsKeyProtectedFn check = KeyProtectionCheck();
  return check && check(root, subkey.c_str(), bits) ? ERROR_ACCESS_DENIED : 0;
}

// The setup is a 64-bit program: its own view is the 64-bit one, so that view
// is asked for without flags. Wine bypasses an overridden HKEY_CLASSES_ROOT
// when a view flag is given; Windows treats both forms alike.
REGSAM AccessBits(REGSAM bits) { return bits == KEY_WOW64_64KEY ? 0 : bits; }

DWORD OpenIn(HKEY root, const std::wstring& subkey, REGSAM bits, REGSAM access, UniqueKey& key) {
  if (DWORD refused = Refused(root, subkey, bits, access)) return refused;
  return static_cast<DWORD>(RegOpenKeyExW(root, subkey.c_str(), 0, access | AccessBits(bits), key.out()));
}

DWORD CreateIn(HKEY root, const std::wstring& subkey, REGSAM bits, REGSAM access, UniqueKey& key, DWORD* disposition) {
  // The check has to come first, since RegCreateKeyExW would make the key, and any missing
  // parents, at once.
  if (DWORD refused = Refused(root, subkey, bits, access)) return refused;
  DWORD got = 0;
  DWORD error = static_cast<DWORD>(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                   access | AccessBits(bits), nullptr, key.out(), &got));
  // Left untouched on failure, so a caller's initial value survives.
  if (error == 0 && disposition) *disposition = got;
  return error;
}

bool HoldsValue(HKEY key, TextView probe) {
  // No probe means any key that opens will do.
  if (probe.empty()) return true;
  std::wstring name(probe);
  // With no data buffer this only asks whether the value exists; its size and content do not
  // matter.
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

// The opening rules of the view table; reported gets 4 or 5.
DWORD OpenByView(HKEY root, const std::wstring& subkey, TextView probe, int32_t view, REGSAM access, UniqueKey& key,
                 int32_t& reported) {
  switch (view) {
    case kRegView64:
    case kRegViewOnly64:
      reported = kReportedView64;
      return OpenIn(root, subkey, KEY_WOW64_64KEY, access, key);
    case kRegViewOnly32:
      reported = kReportedView32;
      return OpenIn(root, subkey, KEY_WOW64_32KEY, access, key);
    // The 64-bit key wins if it holds the probe; otherwise a 32-bit key that opens is taken
    // without looking for the probe. If both keys exist and neither holds it, this case gives the
    // 32-bit key and the default case the 64-bit one.
    case kRegViewPrefer32: {
      UniqueKey key64;
      DWORD error64 = OpenIn(root, subkey, KEY_WOW64_64KEY, access, key64);
      if (error64 == 0 && HoldsValue(key64.get(), probe)) {
        key = std::move(key64);
        reported = kReportedView64;
        return 0;
      }
      UniqueKey key32;
      if (OpenIn(root, subkey, KEY_WOW64_32KEY, access, key32) == 0) {
        key = std::move(key32);
        reported = kReportedView32;
        return 0;
      }
      // Last resort: the 64-bit key opened but lacks the probe, and there is no 32-bit key.
      if (error64 == 0) {
        key = std::move(key64);
        reported = kReportedView64;
      }
      return error64;
    }
    default: {
      UniqueKey key64;
      DWORD error64 = OpenIn(root, subkey, KEY_WOW64_64KEY, access, key64);
      if (error64 == 0 && HoldsValue(key64.get(), probe)) {
        key = std::move(key64);
        reported = kReportedView64;
        return 0;
      }
      UniqueKey key32;
      // The 32-bit key must hold the probe, unless the 64-bit key did not open at all.
      if (OpenIn(root, subkey, KEY_WOW64_32KEY, access, key32) == 0 &&
          (error64 != 0 || HoldsValue(key32.get(), probe))) {
        key = std::move(key32);
        reported = kReportedView32;
        return 0;
      }
      if (error64 == 0) {
        key = std::move(key64);
        reported = kReportedView64;
      }
      // When both views fail, the caller gets the error of the 64-bit attempt.
      return error64;
    }
  }
}

}  // namespace

// Any other number, such as a view not yet resolved, gives no flag and so the program's own view.
REGSAM ViewBits(int32_t reportedView) {
  if (reportedView == kReportedView64) return KEY_WOW64_64KEY;
  if (reportedView == kReportedView32) return KEY_WOW64_32KEY;
  return 0;
}

DWORD ParseRegistryPath(TextView path, HKEY* root, std::wstring* subkey) {
  std::wstring_view rest;
  if (DWORD error = SplitRegistryPath(path, root, &rest)) return error;
  // Copied because the Windows calls need terminated text, while the rest is only a piece of the
  // path.
  if (subkey) subkey->assign(rest);
  return 0;
}

DWORD OpenRegKey(TextView path, TextView probe, int32_t view, REGSAM access, UniqueKey& key, int32_t* reportedView) {
  // Cleared first, so a path that cannot be parsed leaves no earlier handle in key.
  key.reset();
  HKEY root = nullptr;
  std::wstring subkey;
  if (DWORD error = ParseRegistryPath(path, &root, &subkey)) return error;
  // A bare root has no view to choose and skips the protection check; reportedView keeps what the
  // caller put there.
  if (subkey.empty()) return static_cast<DWORD>(RegOpenKeyExW(root, L"", 0, access, key.out()));
  int32_t reported = 0;
  DWORD error = OpenByView(root, subkey, probe, view, access, key, reported);
  // Written on success only: callers pass in the last known view and keep it when the open fails.
  if (error == 0 && reportedView) *reportedView = reported;
  return error;
}

DWORD CreateRegKey(TextView path, TextView probe, int32_t view, REGSAM access, UniqueKey& key, DWORD* disposition,
                   int32_t* reportedView) {
  key.reset();
  HKEY root = nullptr;
  std::wstring subkey;
  if (DWORD error = ParseRegistryPath(path, &root, &subkey)) return error;
  if (subkey.empty()) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return static_cast<DWORD>(RegOpenKeyExW(root, L"", 0, access, key.out()));
  }
  int32_t reported = 0;
  DWORD error = 0;
  switch (view) {
    case kRegView64:
    case kRegViewOnly64:
      reported = kReportedView64;
      error = CreateIn(root, subkey, KEY_WOW64_64KEY, access, key, disposition);
      break;
    case kRegViewOnly32:
      reported = kReportedView32;
      error = CreateIn(root, subkey, KEY_WOW64_32KEY, access, key, disposition);
      break;
    default:
      // These views first look for an existing key in either view, so a key present only in the
      // other view is used instead of being made a second time.
      error = OpenByView(root, subkey, probe, view, access, key, reported);
      if (error == 0) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        break;
      }
      reported = view == kRegViewPrefer32 ? kReportedView32 : kReportedView64;
      error = CreateIn(root, subkey, ViewBits(reported), access, key, disposition);
      // Only this view falls back to the 32-bit side when the 64-bit creation fails.
      if (error != 0 && view == kRegViewAutoCreateEither) {
        reported = kReportedView32;
        error = CreateIn(root, subkey, KEY_WOW64_32KEY, access, key, disposition);
      }
      break;
  }
  if (error == 0 && reportedView) *reportedView = reported;
  return error;
}

// Takes over the handle: the caller's key is empty afterwards, whatever the result. True means at
// least one key was deleted, even if walking up then stopped at a parent that is in use.
bool DeleteKeyIfEmpty(UniqueKey& key, TextView path, int32_t reportedView, bool walkUp) {
  UniqueKey current = std::move(key);
  std::wstring currentPath(path);
  bool deleted = false;
  for (;;) {
    DWORD subkeys = 0, values = 0;
    if (!current || RegQueryInfoKeyW(current.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                     nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    if (subkeys != 0 || values != 0) break;
    // Windows removes a deleted key only once its last handle is closed, so the key's own handle
    // goes first.
    current.reset();
    std::wstring subkey;
    if (ParseRegistryPath(currentPath, nullptr, &subkey) != 0 || subkey.empty()) break;  // a root stays
    std::wstring parentPath = currentPath;
    std::wstring name;
    if (!SplitLastSubkey(parentPath, &name)) break;
    UniqueKey parent;
    if (OpenRegKey(parentPath, L"", reportedView, KEY_ALL_ACCESS, parent, nullptr) != 0) break;
    if (RegDeleteKeyExW(parent.get(), name.c_str(), AccessBits(ViewBits(reportedView)), 0) != ERROR_SUCCESS) break;
    deleted = true;
    // With walkUp, the parent is tested next. For A\B\C with C and B otherwise empty and a value
    // in A, C and B go and A stays.
    if (!walkUp) break;
    current = std::move(parent);
    currentPath = std::move(parentPath);
  }
  return deleted;
}

// Climbs from the full path until a key opens and returns the last one that did not. Empty means
// nothing is missing or the answer is unknown, for example after a denied access, and rollback
// then deletes no key.
std::wstring FirstMissingKey(TextView path, int32_t view) {
  std::wstring current(path);
  std::wstring missing;
  for (;;) {
    UniqueKey key;
    const DWORD error = OpenRegKey(current, L"", view, KEY_READ, key, nullptr);
    if (error == 0) return missing;
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return L"";
    std::wstring subkey;
    if (ParseRegistryPath(current, nullptr, &subkey) != 0 || subkey.empty()) return L"";  // a root is never made
    missing = current;
    if (!SplitLastSubkey(current)) return L"";
  }
}

// topmost must be path itself or one of its parents, as FirstMissingKey returns it, because the
// climb is bounded by comparing lengths. An empty topmost means no key was created.
void DeleteCreatedKeys(TextView path, TextView topmost, int32_t reportedView) {
  if (topmost.empty() || topmost.size() > path.size()) return;
  std::wstring current(path);
  for (;;) {
    UniqueKey key;
    if (OpenRegKey(current, L"", reportedView, KEY_READ, key, nullptr) != 0) return;
    // A key that still holds something ends the climb, as its parents cannot be empty either.
    if (!DeleteKeyIfEmpty(key, current, reportedView, false)) return;
    if (current.size() <= topmost.size()) return;
    if (!SplitLastSubkey(current)) return;
  }
}

DWORD DeleteAllSubkeys(HKEY key, int32_t reportedView) {
  REGSAM bits = ViewBits(reportedView);
  for (;;) {
    // Key names have at most 255 characters, plus the terminator.
    wchar_t name[256];
    DWORD length = ARRAYSIZE(name);
    // Index 0 each time, since every deletion moves the next subkey to the front. That is why a
    // failed deletion must return: the same name would come up forever.
    LONG status = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return 0;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    {
      UniqueKey subkey;
      if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS | DELETE | AccessBits(bits), subkey.out()) == ERROR_SUCCESS) {
        // The result can be ignored: a subkey that kept children makes the deletion below fail,
        // and that error is returned. The inner block closes the handle before it.
        DeleteAllSubkeys(subkey.get(), reportedView);
      }
    }
    status = RegDeleteKeyExW(key, name, AccessBits(bits), 0);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  }
}

// Returns how many values were left, not an error code. The index moves only past a value that
// refuses deletion: of three values with the second refusing, the first goes, the index becomes 1,
// the third goes and the result is 1.
DWORD DeleteAllValues(HKEY key) {
  std::vector<wchar_t> name(16384);
  DWORD index = 0;
  for (;;) {
    DWORD length = static_cast<DWORD>(name.size());
    LONG status = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return index;  // ERROR_NO_MORE_ITEMS: the ones kept are before index
    if (RegDeleteValueW(key, name.data()) != ERROR_SUCCESS) ++index;
  }
}

DWORD RedirectClassesRoot(bool on) {
  // A null key gives the root its normal meaning back. The override applies to the whole process,
  // so other threads see it too.
  if (!on) return static_cast<DWORD>(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr));
  // Created when a fresh profile lacks it (Windows always has it, Wine not).
  UniqueKey classes;
  DWORD error = static_cast<DWORD>(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                                                   REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, classes.out(),
                                                   nullptr));
  if (error != 0) return error;
  // Windows keeps its own reference to the new key, so the local handle may close on return.
  return static_cast<DWORD>(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes.get()));
}

}  // namespace vel
