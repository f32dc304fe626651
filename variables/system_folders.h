#pragma once
// The system folder table: ten folders of the running system, filled once at
// start-up and read by the function "syspath". An entry whose query failed
// holds the empty text; an entry never stored reads as not filled.
#include <windows.h>

#include "runtime/text_view.h"

namespace vel {

inline constexpr unsigned kSystemFolderTableSize = 10;

enum SystemFolderIndex : unsigned {
  kFolderSystem = 0,            // GetSystemDirectoryW
  kFolderSystemWow64 = 1,       // GetSystemWow64DirectoryW: the 32-bit system folder of 64-bit Windows
  kFolderWindows = 2,           // GetWindowsDirectoryW
  kFolderSystemWindows = 3,     // GetSystemWindowsDirectoryW
  kFolderTemp = 4,              // GetTempPathW without its trailing separator
  kFolderProfiles = 5,          // userenv GetProfilesDirectoryW
  kFolderAllUsersProfile = 6,   // userenv GetAllUsersProfileDirectoryW
  kFolderUserProfile = 7,       // userenv GetUserProfileDirectoryW of the process token
  kFolderDotNetRuntime = 8,     // the .NET runtime's system folder (assembly support)
  kFolderAssemblyCache = 9,     // the global assembly cache root (assembly support)
};

// Stores a copy of path as entry index and traces 0x7001F (index, path).
// 87 for an index above 9.
DWORD StoreSystemFolder(unsigned index, TextView path);
// The entry, or null when it was never stored (or the index is above 9).
const wchar_t* SystemFolderEntry(unsigned index);
// Copies the entry into (first, last); empty when not stored. Returns the
// terminator.
wchar_t* ReadSystemFolder(unsigned index, wchar_t* first, wchar_t* last);
// Frees all ten entries (shutdown); they read as not filled again.
void FreeSystemFolders();

// Queries and stores entries 2, 3, 0, 1 and 4, in this order.
void FillWindowsFolders();
// Loads userenv.dll and, only when it exports all three profile functions,
// stores entries 5, 6 and 7; the library is unloaded again. 0, or the load or
// binding error (entries then untouched).
DWORD FillProfileFolders();

}  // namespace vel
