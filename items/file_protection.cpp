/*
 * Answers whether the system protects a file, binding the query on the first call and sharing one
 * flag that tells whether that binding is over.
 */
#include "items/file_protection.h"

#include <windows.h>

#include <atomic>

#include "runtime/system_library.h"

namespace vel {
namespace {

using SfcIsFileProtectedFn = BOOL(WINAPI*)(HANDLE rpcHandle, LPCWSTR path);

std::atomic<bool> bindingTried{false};

// Bound once for the run; the library stays loaded until the process ends.
SfcIsFileProtectedFn BoundQuery() {
  static const SfcIsFileProtectedFn query = [] {
    HMODULE sfc = LoadSystemLibrary(L"sfc.dll", kLibInSystemFolder, nullptr);
    const SfcIsFileProtectedFn bound = sfc ? ResolveExportAs<SfcIsFileProtectedFn>(sfc, "SfcIsFileProtected") : nullptr;
    // Set even when the library or export was not found: it means tried, not available.
    bindingTried = true;
    return bound;
  }();
  return query;
}

}  // namespace

bool FileProtectionBound() { return bindingTried; }

bool IsFileProtected(const std::wstring& path) {
  SfcIsFileProtectedFn query = BoundQuery();
  // An unbound query or an empty path counts as not protected.
  return query && !path.empty() && query(nullptr, path.c_str()) != FALSE;
}

}  // namespace vel
