#pragma once
// The Windows forms of file streams: opening with the system's own access
// rights, sharing, disposition and flags, and wrapping a handle the caller
// opened (a pipe, a console, a file that is also written directly).
#include <windows.h>

#include "runtime/byte_stream.h"

namespace vel {

// CreateFileW; readable/writable from the access rights.
DWORD OpenFileStream(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributesAndFlags,
                     StreamPtr& out);
// Wraps an open handle; with own = true the stream closes it.
DWORD WrapFileStream(HANDLE handle, DWORD access, bool own, StreamPtr& out);

// The handle under a file stream (INVALID_HANDLE_VALUE when there is none).
inline HANDLE StreamHandle(const ByteStream& stream) { return reinterpret_cast<HANDLE>(stream.file); }

}  // namespace vel
