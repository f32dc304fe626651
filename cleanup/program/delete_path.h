#pragma once
// Deleting one path named by the cleanup block.
#include <windows.h>

namespace vel {

// text: a path entry after "P=" (a leading "*" asks for retries). A file is
// deleted, a folder only when empty; read-only and system attributes are
// cleared first. What still cannot go is registered for deletion at the next
// restart when `reboot` is set. Nothing is reported: the helper has no one to
// tell.
void DeleteCleanupPath(const wchar_t* text, bool reboot);

}  // namespace vel
