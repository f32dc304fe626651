#pragma once
// The resource container of a product (Windows resource type 15, id 1): the
// project's texts per language, the built-in strings in their default and
// German texts where the project gives none, and the final cleanup
// helper "VelDel.exe" (raw-data item 1, taken from beside the running
// builder), the x64 registration tool "regX64.exe" (raw-data item 3, from
// the same folder) when a file registers through it, the built-in dialogs and fonts (builtin_dialogs.h), wrapped as
// "rlzm".
#include <cstdint>
#include <string>
#include <vector>

#include "builder/project_model.h"
#include "runtime/status.h"

namespace vel::builder {

// The cleanup helper that every package carries: "VelDel.exe" in the folder of
// the helpers (builder_location.h: beside VelBuild.exe, where both are built).
std::wstring CleanupHelperPath();

// A file of that name in the folder of the helpers.
std::wstring BesideBuilder(const wchar_t* name);

// problem: what went wrong, starting with the file it concerns (empty when
// the failure is the container's own).
Status BuildProductContainer(const Project& project, std::vector<uint8_t>& wrapped, std::wstring& problem);

}  // namespace vel::builder
