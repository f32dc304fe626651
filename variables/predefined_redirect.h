#pragma once
// Per-user installations: the folder symbols that name per-machine places
// are pointed below the user's local application data folder, or at the
// per-user shell folders.
#include <cstdint>

namespace vel {

struct SetupDatabase;

// Mask bits (the product's per-user mask).
enum PerUserRedirect : uint32_t {
  kRedirectProgramFiles = 0x1,   // 102, 116, 120 below <LocalAppDataFolder>
  kRedirectCommonFiles = 0x2,    // 100, 115, 119 below <LocalAppDataFolder>
  kRedirectShellFolders = 0x4,   // the all-users shell folders and 418 VelFolder
  kRedirectProductCache = 0x80,  // 418 VelFolder alone
};

// The values are stored unexpanded ("<LocalAppDataFolder>\Programs32"), so
// they follow later changes of the symbols they name. An all-users folder
// whose per-user counterpart (its number minus 100) is missing is skipped.
void RedirectFoldersPerUser(SetupDatabase& db, uint32_t mask);

}  // namespace vel
