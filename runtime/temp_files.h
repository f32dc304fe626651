#pragma once
// Names and files in the user's temporary folder.
#include <windows.h>

#include <string>

#include "runtime/handles.h"
#include "runtime/text_view.h"

namespace vel {

inline constexpr unsigned kTempFileAttempts = 20;

// The temporary folder (GetTempPathW) followed by the prefix, eight upper-case
// hexadecimal digits of RandomNext32 and the suffix (".tmp" when empty). No
// file is created.
DWORD TempFileName(TextView prefix, TextView suffix, std::wstring& name);

// Creates a new temporary file (read and write, no sharing), trying up to
// kTempFileAttempts names. Without a name to return, the file is deleted when
// its handle closes. Returns the error of the last attempt.
DWORD CreateTempFile(TextView prefix, TextView suffix, std::wstring* name, UniqueHandle& file);

}  // namespace vel
