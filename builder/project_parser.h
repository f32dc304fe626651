#pragma once
// Reads a project file (TOML) into a Project. Every problem is reported as one
// message "FILE:LINE:COLUMN: text", FILE being the path as the caller gave it.
#include <string>
#include <string_view>

#include "builder/project_model.h"
#include "runtime/status.h"

namespace vel::builder {

// Reads and parses the file; 0 on success, otherwise an error code with the message
// (2 or 3 when the file cannot be opened, 13 for anything wrong inside it).
Status LoadProjectFile(const std::wstring& path, Project& project, std::wstring& message);

// Parses a project held in memory; displayPath names it in messages and
// directory is the folder that payload paths are relative to.
Status ParseProjectText(std::string_view text, const std::wstring& displayPath, const std::wstring& directory,
                       Project& project, std::wstring& message);

// Names of the selection states and the file actions as the project file
// spells them (inspect shows them); null for a value without a name.
const wchar_t* ComponentStateName(int32_t state);
const wchar_t* InstallActionName(int32_t action);
const wchar_t* RemoveActionName(int32_t action);

}  // namespace vel::builder
