#pragma once
// What the build does to the file system for its outputs: folders made, the
// staging folder beside the output, the runtime copied into it, finished
// files moved into place over what was there. Windows: the file API; POSIX:
// mkdir/rename/unlink on '/'-separated paths.
#include <cstdint>
#include <string>

#include "runtime/status.h"

namespace vel::builder {

// One folder; kAlreadyExists when something of that name is there.
Status MakeFolder(const std::wstring& path);
// The files of a folder (not its subfolders) and then the folder itself;
// what cannot be removed stays.
void RemoveFolderAndFiles(const std::wstring& path);
// A copy the build may change: writable, normal attributes, whatever the
// source's were. An existing file of that name is replaced.
Status CopyFileForEditing(const std::wstring& from, const std::wstring& to);
// Renames a file over another of that name (on the same volume).
Status MoveReplacing(const std::wstring& from, const std::wstring& to);
// A number that tells this process from other builders running beside it.
uint32_t ProcessNumber();

// The folder and its missing parents ("C:" and "\\server\share" taken as there).
Status EnsureFolder(const std::wstring& folder);

}  // namespace vel::builder
