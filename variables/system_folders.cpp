/*
 * Queries folder paths from Windows and userenv.dll and keeps them in one process-wide table. The
 * two Fill functions run the queries and pass each result to StoreSystemFolder, which the readers
 * then look up by index. A failed query still stores an empty text, so readers can tell it from an
 * entry that was never stored.
 */
#include "variables/system_folders.h"

#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/error.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "runtime/string_buffer.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

// The profile functions get a buffer of this many cells, as they always have.
constexpr DWORD kProfileCells = 260;
// TOKEN_QUERY | TOKEN_IMPERSONATE: what GetUserProfileDirectoryW needs.
constexpr DWORD kProfileTokenAccess = 0x20008;

// An optional per entry separates "never stored" (no value) from "stored but empty".
std::array<std::optional<std::wstring>, kSystemFolderTableSize>& Table() {
  static std::array<std::optional<std::wstring>, kSystemFolderTableSize> table;
  return table;
}

// A folder query of the GetSystemDirectoryW kind (cells in, length out); a
// result that needs a larger buffer is asked for again with that size.
using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

std::wstring QueryFolder(FolderQuery query) {
  std::wstring path(MAX_PATH, L'\0');
  UINT length = query(path.data(), static_cast<UINT>(path.size()));
  // On success the length excludes the terminator and is below the size; otherwise it is the size
  // needed, terminator included. A path of 299 characters makes the first call return 300 and the
  // second 299. A failed query returns 0 and gives the empty text.
  if (length >= path.size()) {
    path.assign(length, L'\0');
    length = query(path.data(), static_cast<UINT>(path.size()));
    if (length >= path.size()) length = 0;
  }
  path.resize(length);
  return path;
}

std::wstring TempFolder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  // Unlike QueryFolder there is no second try: a result that does not fit becomes the empty text.
  if (length >= path.size()) length = 0;
  path.resize(length);
  RemoveTrailingSeparators(path);
  return path;
}

using ProfileFolderFn = BOOL(WINAPI*)(LPWSTR, LPDWORD);
using UserProfileFolderFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);

std::wstring ProfileFolder(ProfileFolderFn query) {
  wchar_t path[kProfileCells] = {};
  DWORD cells = kProfileCells;
  return query(path, &cells) ? std::wstring(path) : std::wstring();
}

std::wstring UserProfileFolder(UserProfileFolderFn query) {
  HANDLE raw = nullptr;
  // The process token is opened, so a thread that impersonates another user does not change the
  // result.
  if (!OpenProcessToken(GetCurrentProcess(), kProfileTokenAccess, &raw)) return {};
  UniqueHandle token(raw);
  wchar_t path[kProfileCells] = {};
  DWORD cells = kProfileCells;
  return query(token.get(), path, &cells) ? std::wstring(path) : std::wstring();
}

}  // namespace

DWORD StoreSystemFolder(unsigned index, TextView path) {
  if (index >= kSystemFolderTableSize) return ERROR_INVALID_PARAMETER;
  std::optional<std::wstring>& entry = Table()[index];
  // emplace destroys the old string before it builds the new one, so path must not point into this
  // same entry.
  entry.emplace(path);
  TraceFormat(kTraceSystemFolderStored, static_cast<int>(index), entry->c_str());
  return 0;
}

// The pointer refers to the table's own string and holds only until that entry is stored again or
// freed.
const wchar_t* SystemFolderEntry(unsigned index) {
  if (index >= kSystemFolderTableSize || !Table()[index]) return nullptr;
  return Table()[index]->c_str();
}

wchar_t* ReadSystemFolder(unsigned index, wchar_t* first, wchar_t* last) {
  return CopyText(first, last, SystemFolderEntry(index));
}

void FreeSystemFolders() {
  for (std::optional<std::wstring>& entry : Table()) entry.reset();
}

void FillWindowsFolders() {
  // The indexes are constants below the table size, so the results of StoreSystemFolder need no
  // check here.
  StoreSystemFolder(kFolderWindows, QueryFolder(GetWindowsDirectoryW));
  StoreSystemFolder(kFolderSystemWindows, QueryFolder(GetSystemWindowsDirectoryW));
  StoreSystemFolder(kFolderSystem, QueryFolder(GetSystemDirectoryW));
  StoreSystemFolder(kFolderSystemWow64, QueryFolder(GetSystemWow64DirectoryW));
  StoreSystemFolder(kFolderTemp, TempFolder());
}

DWORD FillProfileFolders() {
  DWORD error = 0;
  UniqueLibrary userenv(LoadSystemLibrary(L"userenv.dll", kLibInSystemFolder, &error));
  if (!userenv) return error;
  DWORD errors[3] = {};
  auto allUsers = ResolveExportAs<ProfileFolderFn>(userenv.get(), "GetAllUsersProfileDirectoryW", &errors[0]);
  auto profiles = ResolveExportAs<ProfileFolderFn>(userenv.get(), "GetProfilesDirectoryW", &errors[1]);
  auto user = ResolveExportAs<UserProfileFolderFn>(userenv.get(), "GetUserProfileDirectoryW", &errors[2]);
  // All three pointers are checked before the first store, so a partial set of exports changes no
  // entry. The pointers are valid only while userenv is in scope, which is why the queries finish
  // inside this function.
  if (!allUsers || !profiles || !user) return FirstError(errors[0], FirstError(errors[1], FirstError(errors[2], ERROR_PROC_NOT_FOUND)));
  StoreSystemFolder(kFolderProfiles, ProfileFolder(profiles));
  StoreSystemFolder(kFolderAllUsersProfile, ProfileFolder(allUsers));
  StoreSystemFolder(kFolderUserProfile, UserProfileFolder(user));
  return 0;
}

}  // namespace vel
