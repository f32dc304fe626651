#pragma once
// Where the files that travel with the builder lie: the runtime executable
// "Setup.exe", the cleanup helper "VelDel.exe" and the registration tool
// "regX64.exe" (all Windows programs). The Windows builder is built beside
// them and takes its own folder. The native builder takes the folder named by
// VEL_RUNTIME_DIR when that is set (a Linux build has no Windows programs
// beside it), else its own folder (/proc/self/exe).
#include <string>

namespace vel::builder {

inline constexpr const wchar_t* kRuntimeDirVariable = L"VEL_RUNTIME_DIR";

// The folder with a trailing separator; empty when it cannot be found.
std::wstring BuilderFolder();

}  // namespace vel::builder
