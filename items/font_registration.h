#pragma once
// Fonts installed with the product: the font file is added to the font table
// (AddFontResourceW) and named under the Fonts key, so that it is loaded
// again at every start; its removal takes both away again. What a change
// found is handed back, so that a rollback puts exactly that back.
#include <windows.h>

#include <string>

namespace vel {

// What RegisterFont changed: whether the font table took or gave up the
// file, and the Fonts value it overwrote or deleted (present false: there
// was none, or the removal left the value alone).
struct FontChange {
  bool tableChanged = false;
  bool valueReplaced = false;
  bool hadValue = false;
  DWORD type = REG_SZ;
  std::wstring data;
};

// Install: adds the font and writes the value title = path; false when the
// Fonts key does not open or the file holds no font. Remove: removes the
// font and deletes the value title when it names path or just its file
// name; false only when the key does not open.
bool RegisterFont(const std::wstring& path, const std::wstring& title, bool install, FontChange& change);

// Undoes what RegisterFont (install or remove) recorded in change.
void UndoFontChange(const std::wstring& path, const std::wstring& title, bool installed, const FontChange& change);

}  // namespace vel
