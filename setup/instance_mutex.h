#pragma once
// The single-instance mutex: one setup of a product runs at a time. It is
// named by the package code of the executable's version resource, or, when
// that has none, by the product code of the loaded database; only the first
// name that succeeds counts, and the mutex is held until the shut-down.
#include <windows.h>

namespace vel {

// 0 without doing anything when a mutex is already held or the name is empty.
// Otherwise creates the named mutex (initially owned), keeps its handle in
// SetupState and traces 0x70017 "%s|%lu" (name, last error). When it existed
// already (183) message 488 is shown as an error box. Returns the last error
// of the creation (0 or 183), or the failure code when no handle came back.
DWORD AcquireInstanceMutex(const wchar_t* name);

}  // namespace vel
