#pragma once
// Help files installed with the product are entered in the help index: a
// value under HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\Help" named by
// the file's name, whose data is the file's folder. Removal takes the value
// away when it still names this file's folder; a value that names another
// folder belongs to another product's copy and stays. What a change found is
// handed back, so that a rollback puts exactly that back.
#include <string>

#include "items/registry_saved_value.h"

namespace vel {

struct HelpChange {
  bool changed = false;  // the value was written (install) or deleted (remove)
  SavedValue before;     // the value as it was before
  std::wstring createdKey;  // the topmost key the install created (empty: none)
};

// Install: creates the Help key and writes the value; false when the key
// cannot be created or the value not written. Remove: deletes the value when
// it names the file's folder (ignoring case); false never (a key that does
// not open is traced and left).
bool RegisterHelpFile(const std::wstring& path, bool install, HelpChange& change);

// Undoes what RegisterHelpFile recorded in change.
void UndoHelpChange(const std::wstring& path, const HelpChange& change);

}  // namespace vel
