/*
 * Keeps a list of module handles and finds a Windows resource in one module or in the whole list.
 * Registering, unregistering and walking the list take the same lock, so it cannot change during a
 * search; searching a single module takes no lock. The reason for a failure is passed on in the
 * thread's last-error value.
 */
#include "containers/resource_modules.h"

#include <algorithm>
#include <vector>

#include "runtime/image_bounds.h"
#include "runtime/runtime_context.h"

namespace vel {

namespace {

constexpr unsigned kResourceModuleLock = 1;

// The caller must hold the lock while it uses the returned reference.
std::vector<HMODULE>& Modules() {
  static std::vector<HMODULE> modules;  // newest first
  return modules;
}

bool FindIn(HMODULE module, const wchar_t* type, const wchar_t* name, ModuleResource* out) {
  HRSRC resource = FindResourceW(module, name, type);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return false;
  const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  if (!data) return false;
  const DWORD size = SizeofResource(module, resource);
  // The data entry comes from the file: an offset or size that leaves the
  // image makes the resource unusable rather than a read out of bounds.
  if (!BlockInsideModuleImage(module, data, size)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  out->module = module;
  out->resource = resource;
  out->data = data;
  out->size = size;
  return true;
}

}  // namespace

void RegisterResourceModule(HMODULE module) {
  ScopedLock lock(kResourceModuleLock);
  Modules().insert(Modules().begin(), module);
}

void UnregisterResourceModule(HMODULE module) {
  ScopedLock lock(kResourceModuleLock);
  auto& modules = Modules();
  // Removes one occurrence, the newest: a module registered twice stays searchable until it is
  // unregistered twice.
  auto it = std::find(modules.begin(), modules.end(), module);
  if (it != modules.end()) modules.erase(it);
}

bool FindModuleResource(HMODULE module, const wchar_t* type, const wchar_t* name, ModuleResource* out) {
  *out = ModuleResource{};
  // Cleared so that a value left by earlier, unrelated calls is not taken for this search's reason
  // below.
  SetLastError(0);
  bool found = false;
  if (module == kAllResourceModules) {
    ScopedLock lock(kResourceModuleLock);
    // A candidate that fails, even on a bad data entry, does not end the walk.
    for (HMODULE candidate : Modules())
      if ((found = FindIn(candidate, type, name, out))) break;
  } else {
    found = FindIn(module ? module : GetModuleHandleW(nullptr), type, name, out);
  }
  if (!found) {
    *out = ModuleResource{};
    if (GetLastError() == 0) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return found;
}

}  // namespace vel
