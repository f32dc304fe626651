/*
 * Turns library names into paths, loads the libraries, looks up their exports and reads their
 * versions, and traces how these end. LoadSystemLibrary and SystemModuleVersion both take their
 * path from SystemLibraryPath, so equal arguments give both the same path. That path may rest on
 * one process-wide folder string, which SetSystemFolder fills or SystemFolder fetches on first
 * need.
 */
#include "runtime/system_library.h"

#include "runtime/error.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "runtime/version_info.h"

namespace vel {
namespace {

constexpr size_t kPathCells = 260;

std::wstring& RecordedSystemFolder() {
  static std::wstring folder;
  return folder;
}

std::wstring ReportedSystemFolder() {
  wchar_t buffer[kPathCells];
  UINT n = GetSystemDirectoryW(buffer, kPathCells);
  // On success the count leaves out the terminator; when the buffer is too small it is the size
  // needed. A count of 260 or more therefore means that the buffer holds no usable path.
  if (n == 0 || n >= kPathCells) return {};
  return std::wstring(buffer, n);
}

uint32_t LoaderFlags() {
  const RuntimeContext* context = Runtime();
  // With a full path, this flag starts the search for the library's own dependencies in its folder
  // instead of the program's.
  return context ? context->loadLibraryFlags : LOAD_WITH_ALTERED_SEARCH_PATH;
}

}  // namespace

void SetSystemFolder(std::wstring_view folder) { RecordedSystemFolder().assign(folder); }

const std::wstring& SystemFolder() {
  std::wstring& folder = RecordedSystemFolder();
  // An empty string means that nothing is recorded yet. A failed query leaves it empty, so the
  // next call asks again.
  if (folder.empty()) folder = ReportedSystemFolder();
  return folder;
}

DWORD SystemLibraryPath(const wchar_t* name, unsigned where, std::wstring& path) {
  path.assign(name ? name : L"");
  if (path.find(L'\\') != std::wstring::npos) return 0;
  // The system folder wins when both bits are set. With neither, the bare name stays as it is and
  // the loader searches for it.
  if (where & kLibInSystemFolder) {
    std::wstring joined = SystemFolder();
    if (!joined.empty() && joined.back() != L'\\') joined += L'\\';
    joined += path;
    path = std::move(joined);
  } else if (where & kLibFullPath) {
    wchar_t full[kPathCells];
    DWORD n = GetFullPathNameW(path.c_str(), kPathCells, full, nullptr);
    if (n != 0 && n < kPathCells) path.assign(full, n);
  }
  // The terminator needs a cell too: 259 characters still fit, 260 give the error.
  return path.size() < kPathCells ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

HMODULE LoadSystemLibrary(const wchar_t* name, unsigned where, DWORD* error) {
  std::wstring path;
  DWORD e = SystemLibraryPath(name, where, path);
  HMODULE module = nullptr;
  if (e == 0) {
    module = LoadLibraryExW(path.c_str(), nullptr, LoaderFlags());
    if (!module) e = EnsureError(ERROR_MOD_NOT_FOUND);
  }
  if (module) {
    TraceFormat(kTraceLibraryLoaded, path.c_str(), module);
  } else {
    TraceFormat(kTraceLibraryLoadFailed, path.c_str(), e);
  }
  if (error) *error = e;
  // Set last, after tracing, so that the thread's last error agrees with *error; success leaves it
  // at 0.
  SetLastError(e);
  return module;
}

FARPROC ResolveExport(HMODULE module, const char* name, DWORD* error) {
  FARPROC entry = nullptr;
  DWORD e = 0;
  // A module that failed to load must not turn into a lookup in the executable.
  if (!module) {
    e = ERROR_MOD_NOT_FOUND;
  } else {
    entry = GetProcAddress(module, name);
    if (!entry) e = EnsureError(ERROR_PROC_NOT_FOUND);
  }
  if (entry)
    TraceFormat(kTraceEntryPointFound, module, name, reinterpret_cast<void*>(entry));
  else
    TraceFormat(kTraceEntryPointMissing, module, name ? name : "", e);
  if (error) *error = e;
  SetLastError(e);
  return entry;
}

uint64_t LargerFixedVersion(const VS_FIXEDFILEINFO& info) {
  uint64_t product = (static_cast<uint64_t>(info.dwProductVersionMS) << 32) | info.dwProductVersionLS;
  uint64_t file = (static_cast<uint64_t>(info.dwFileVersionMS) << 32) | info.dwFileVersionLS;
  return product > file ? product : file;
}

DWORD SystemModuleVersion(const wchar_t* name, unsigned where, uint64_t* version) {
  if (!version) return ERROR_INVALID_PARAMETER;
  *version = 0;
  std::wstring path;
  DWORD e = SystemLibraryPath(name, where, path);
  VS_FIXEDFILEINFO info{};
  if (e == 0) e = ReadFixedVersion(path.c_str(), info);
  if (e != 0) {
    TraceFormat(kTraceModuleVersionFailed, path.c_str(), e);
    return e;
  }
  TraceFormat(kTraceModuleVersion, path.c_str(), HIWORD(info.dwProductVersionMS), LOWORD(info.dwProductVersionMS),
              HIWORD(info.dwProductVersionLS), LOWORD(info.dwProductVersionLS), HIWORD(info.dwFileVersionMS),
              LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
  *version = LargerFixedVersion(info);
  return 0;
}

}  // namespace vel
