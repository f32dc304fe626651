#pragma once
// Windows resources: the list of modules in which resources are searched
// (newest first, guarded by process lock 1) and the lookup in one module or
// in every registered one.
#include <windows.h>

#include <cstdint>

namespace vel {

// Module value that asks for every registered resource module in turn.
inline const HMODULE kAllResourceModules = reinterpret_cast<HMODULE>(intptr_t(-1));

void RegisterResourceModule(HMODULE module);    // becomes the first searched
void UnregisterResourceModule(HMODULE module);  // a module not in the list is ignored

struct ModuleResource {
  HMODULE module = nullptr;
  HRSRC resource = nullptr;
  const uint8_t* data = nullptr;
  DWORD size = 0;
};

// module null: the executable; kAllResourceModules: every registered module,
// the first hit winning. Returns false when nothing is found, with the
// last-error value set (1814 unless the system set one), and when the data
// entry found reaches outside its module's image (13).
bool FindModuleResource(HMODULE module, const wchar_t* type, const wchar_t* name, ModuleResource* out);

}  // namespace vel
