/*
 * Repoints folder symbols by storing new reference texts, one group for each mask bit that is set.
 * The program and common files groups use fixed texts, while the shell folder group builds its
 * references from the symbols it finds in the database. The groups are independent, so bits can be
 * combined freely.
 */
#include "variables/predefined_redirect.h"

#include "runtime/format.h"
#include "runtime/string_buffer.h"
#include "variables/predefined_symbols.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

struct Redirect {
  uint32_t number;
  const wchar_t* value;
};

constexpr Redirect kProgramFiles[] = {
    {predefined::kProgramFilesFolder, LR"(<LocalAppDataFolder>\Programs32)"},
    {predefined::kProgramFiles64Folder, LR"(<LocalAppDataFolder>\Programs64)"},
    {predefined::kProgramFilesXFolder, LR"(<LocalAppDataFolder>\Programs)"},
};
constexpr Redirect kCommonFiles[] = {
    {predefined::kCommonFilesFolder, LR"(<LocalAppDataFolder>\Common32)"},
    {predefined::kCommonFiles64Folder, LR"(<LocalAppDataFolder>\Common64)"},
    {predefined::kCommonFilesXFolder, LR"(<LocalAppDataFolder>\Common)"},
};
constexpr wchar_t kPerUserVelFolder[] = LR"(<LocalAppDataFolder>\Installer)";

// The all-users shell folders; each one's per-user folder is 100 below it.
constexpr uint32_t kAllUsersFolders[] = {300, 301, 304, 311, 305, 313, 314, 315, 318, 319, 320};
// Subtracted from an all-users number to find its counterpart: 300 is pointed at the symbol
// numbered 200. Each number in the list above must keep this distance.
constexpr uint32_t kPerUserOffset = 100;

}  // namespace

void RedirectFoldersPerUser(SetupDatabase& db, uint32_t mask) {
  if (mask & kRedirectProgramFiles) {
    for (const Redirect& r : kProgramFiles) SetSymbolValue(db, r.number, r.value);
  }
  if (mask & kRedirectCommonFiles) {
    for (const Redirect& r : kCommonFiles) SetSymbolValue(db, r.number, r.value);
  }
  // Either bit moves this folder, so the shell folder bit implies it, while the product cache bit
  // leaves the shell folders alone.
  if (mask & (kRedirectShellFolders | kRedirectProductCache)) {
    SetSymbolValue(db, predefined::kVelFolder, kPerUserVelFolder);
  }
  if (mask & kRedirectShellFolders) {
    for (uint32_t number : kAllUsersFolders) {
      Record* perUser = FindSymbolByNumber(db, number - kPerUserOffset);
      if (!perUser) continue;
      // The two extra cells are for the "<" and ">" around the name.
      wchar_t reference[kExpandNameCells + 2];
      FormatBounded(reference, BufferLast(reference), L"<%s>", SymbolName(*perUser).c_str());
      SetSymbolValue(db, number, reference);
    }
  }
}

}  // namespace vel
