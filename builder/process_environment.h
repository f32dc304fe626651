#pragma once
// What the builder takes from the process it runs in: environment variables
// and the current folder that relative paths start from. Implemented for
// Windows (process_environment_win.cpp) and POSIX (process_environment_posix.cpp).
#include <optional>
#include <string>

namespace vel::builder {

// The variable's value; nothing when it is not set. On POSIX the name and the
// value are UTF-8.
std::optional<std::wstring> EnvironmentVariable(const std::wstring& name);

// The path made full: a relative one is joined to the current folder. On
// Windows the system also folds "." and ".." parts; a path it cannot make full
// is given back as it is.
std::wstring FullPathOf(const std::wstring& path);

}  // namespace vel::builder
