#pragma once
// The registration tools a package may carry in its resource container (raw
// data items 2 to 4, one per processor kind) and the command lines the setup
// gives them. The product record's ProductFlags bits 24 to 26 say which
// tools the product asks for; PrepareRegistrationTools extracts each into
// the product cache folder once (tracked: removed on rollback and
// uninstall) and remembers its path for the run. A tool the container lacks
// fails its extraction with 1814 and leaves no path: the files that need it
// then register without running anything.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/object_store.h"

namespace vel {

// FileFlags bits of the tool.
inline constexpr uint32_t kFileInstallCommand = 1u << 5;    // pass InstallCommand with "/i:"
inline constexpr uint32_t kFileToolX64 = 1u << 30;          // the x64 tool
inline constexpr uint32_t kFileToolArm64 = 1u << 31;        // the ARM64 tool (neither: x86)

// Extracts the product's tools; the first nonzero extraction error, else 0.
DWORD PrepareRegistrationTools(SetupDatabase& db);

// The tool path for the file's FileFlags (empty: the product carries none).
const std::wstring& RegistrationToolFor(uint32_t fileFlags);

// The tool's arguments for target: the quoted path and a blank, "/c " when
// classes go to the user (PerUserMask bit 3), "/i:`COMMAND` " when the file
// passes its install command, then the kind's switch ("/r" "/u" for kind 1,
// "/t" "/x" for kind 2, nothing for kind 0).
std::wstring ToolArguments(const std::wstring& target, bool perUserClasses, const std::wstring* installCommand,
                           int32_t kind, bool install);

// Forgets the paths of an earlier PrepareRegistrationTools.
void ResetRegistrationTools();

}  // namespace vel
