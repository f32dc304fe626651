#pragma once
// The POSIX side of the I/O platform parts: how a path of the portable code
// becomes the path of a system call, and how the system's errno becomes the
// Status the Windows build reports for the same fault.
#include <string>

#include "runtime/status.h"

namespace vel {

// The UTF-8 path for open(), stat(), rename() ...: every '\' becomes '/' (the
// builder accepts either separator, and packages store '\').
std::string NativePath(const wchar_t* path);
std::string NativePath(const std::wstring& path);

// What Windows reports for a path that names nothing: 3 when the folder it
// is in is missing too, else 2.
Status MissingPathStatus(const std::string& nativePath);

// The Windows error number of the same fault (a missing file is 2, a missing
// folder 3 (see MissingPathStatus), a denied access 5, a full disk 112, ...); 31 for the others.
Status StatusFromErrno(int error);

}  // namespace vel
