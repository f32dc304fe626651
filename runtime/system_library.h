#pragma once
// Binding of system libraries and their entry points at run time. Every
// library and function that the setup binds by name goes through these, so
// that each binding shows in the trace log.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

// Where a bare library name is looked for.
enum SystemLibraryWhere : unsigned {
  kLibInSystemFolder = 1u << 0,  // joined to the recorded system folder
  kLibFullPath = 1u << 1,        // made a full path (relative to the current folder)
};

// The system folder that the setup core records at start-up; until then (and
// in programs that record none) the one the system reports.
void SetSystemFolder(std::wstring_view folder);
const std::wstring& SystemFolder();

// The path that LoadSystemLibrary and SystemModuleVersion use for name: a name
// with a backslash unchanged, else as where says. 206 when the path does not
// fit in 260 cells (a cut-off path would name another file).
DWORD SystemLibraryPath(const wchar_t* name, unsigned where, std::wstring& path);

// LoadLibraryExW with the runtime's loader flags; traces 0x70009 or 0x7000A.
// The error (0 on success) goes through error when it is not null.
HMODULE LoadSystemLibrary(const wchar_t* name, unsigned where, DWORD* error);

// GetProcAddress; traces 0x7000B or 0x7000C.
FARPROC ResolveExport(HMODULE module, const char* name, DWORD* error);

template <typename Fn>
Fn ResolveExportAs(HMODULE module, const char* name, DWORD* error = nullptr) {
  return reinterpret_cast<Fn>(ResolveExport(module, name, error));
}

// The larger of a file's product and file version (MS in the high half).
uint64_t LargerFixedVersion(const VS_FIXEDFILEINFO& info);

// Reads the fixed version of a system library (path as for LoadSystemLibrary);
// traces 0x72004 with both versions, or 0x70008 with the error. The version is
// 0 on failure; a null version gives 87.
DWORD SystemModuleVersion(const wchar_t* name, unsigned where, uint64_t* version);

}  // namespace vel
