#pragma once
// Starting VelDel.exe with a cleanup block.
#include <windows.h>

#include <string>

#include "cleanup/cleanup_block.h"
#include "runtime/handles.h"

namespace vel {

// Starts the helper the way it expects: no command line, the block as its
// Unicode environment, normal priority, `workFolder` as its working folder and
// its window hidden. The setup program does not wait: with `process` null the
// handles are closed at once; otherwise the process handle is handed over.
// Returns 0 or the Windows error of CreateProcessW.
DWORD StartCleanupHelper(const std::wstring& helperPath, const std::wstring& workFolder, CleanupBlock& block,
                         UniqueHandle* process = nullptr);

}  // namespace vel
