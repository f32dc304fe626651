/*
 * Walks a folder list from left to right, expanding one item at a time into a reused buffer and
 * handing it to SearchFolder, which recurses through subfolders when asked. The first match ends
 * both the recursion and the list loop, so the order of the list decides which match wins. Only
 * then is the result symbol written.
 */
#include <string>
#include <vector>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/ui_actions.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {

namespace {

constexpr size_t kItemCells = 8192;

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsFolder(const WIN32_FIND_DATAW& data) { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The first entry of folder matching name that is of the wanted kind, then
// (with kSearchSubfolders) the same in every subfolder, depth first.
// Subfolders that are reparse points (junctions, links) are not entered, so
// that a link to an ancestor cannot make the search endless.
bool SearchFolder(const std::wstring& folder, const std::wstring& name, uint32_t flags, std::wstring& found) {
  WIN32_FIND_DATAW data;
  bool wantFolder = (flags & kSearchFolder) != 0;
  UniqueFindHandle matches(FindFirstFileW(JoinPath(folder, name).c_str(), &data));
  if (matches) {
    do {
      // In a do-while, continue jumps to the FindNextFileW test, so a skipped entry still advances
      // the search.
      if (IsDotEntry(data.cFileName) || IsFolder(data) != wantFolder) continue;
      found = (flags & kSearchFullPath) ? JoinPath(folder, data.cFileName) : folder;
      return true;
    } while (FindNextFileW(matches.get(), &data));
  }
  if (!(flags & kSearchSubfolders)) return false;
  // The second pass lists everything, because a subfolder's own name need not match the searched
  // one. Reusing data is fine here: the first loop is over, and each recursive call has its own.
  UniqueFindHandle entries(FindFirstFileW(JoinPath(folder, L"*").c_str(), &data));
  if (!entries) return false;
  do {
    if (!IsFolder(data) || IsDotEntry(data.cFileName) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (SearchFolder(JoinPath(folder, data.cFileName), name, flags, found)) return true;
  } while (FindNextFileW(entries.get(), &data));
  return false;
}

}  // namespace

int32_t ExecuteSearchFile(Record& action, SetupDatabase& db, const EventBlock*) {
  LANGID language = RunLanguage();
  uint32_t flags = Get(action, rec::a214::SearchFlags);
  std::wstring name = ExpandToString(db, LocalizedTextFor(Get(action, rec::a214::FileName), language));
  const std::wstring& list = LocalizedTextFor(Get(action, rec::a214::FolderList), language);
  if (name.empty()) return kActionDone;

  std::vector<wchar_t> folder(kItemCells);
  std::wstring found;
  // With "a;;b" the first pass stops at the first separator and moves to the second; there the
  // text is empty, so nothing is searched, and the next pass reads "b".
  for (const wchar_t* item = list.c_str(); *item;) {
    const wchar_t* stop = item;
    bool abort = false;
    wchar_t* end = ExpandText(&db, item, L";", folder.data(), folder.data() + kItemCells - 1, &stop, nullptr,
                              AmbientExpandDepth(), &abort);
    if (end != folder.data() && SearchFolder(std::wstring(folder.data(), end), name, flags, found)) {
      bool indirect = (Get(action, rec::a000::ActionFlags) & kActionIndirect) != 0;
      SetSymbolValue(db, Get(action, rec::a214::ResultSymbol), found, indirect);
      break;
    }
    // Without progress and without a separator to step over, item would stay the same and the loop
    // would never end.
    if (abort || (stop == item && *stop != L';')) break;  // no further item can be read
    item = *stop == L';' ? stop + 1 : stop;
  }
  return kActionDone;
}

}  // namespace vel
