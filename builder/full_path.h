#pragma once
// A path made full, for the folder that a project's relative paths start
// from. Implemented for Windows (full_path_win.cpp) and POSIX
// (full_path_posix.cpp).
#include <string>

namespace vel::builder {

// A relative path is joined to the current folder. On Windows the system also
// folds "." and ".." parts; a path that cannot be made full is given back as
// it is.
std::wstring FullPathOf(const std::wstring& path);

}  // namespace vel::builder
