#pragma once
// Checks of paths and names that come from a package before anything is
// written there: a relative path would be resolved against whatever the
// current folder happens to be, a name such as "NUL" or ".." reaches a device
// or another folder.
#include "runtime/text_view.h"

namespace vel {

// The longest name of one file or folder that the file systems take.
inline constexpr size_t kMaxNameLength = 255;

// "X:\..." on a drive, or "\\server\share..." with both parts present; not a
// device path ("\\?\", "\\.\"), not "X:name" (relative to that drive's
// current folder) and not "\name" (relative to the current drive).
bool IsAbsoluteVolumePath(TextView path);

// One name: not empty, at most kMaxNameLength characters, no separator and
// none of the characters Windows refuses in names, not "." or "..", not
// ending in a dot or a blank (Windows drops them, so it would name another
// file), and not a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, with any extension).
bool IsPlainFileName(TextView name);

// A segment of the path (between separators) is "..".
bool ClimbsOut(TextView path);

}  // namespace vel
