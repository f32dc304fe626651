#include "containers/resource_load_module.h"

#include "containers/resource_modules.h"

namespace vel {

DWORD LoadResourceContainer(HMODULE module, uint16_t id, ResourceContainerBlock* out) {
  out->reset();
  ModuleResource resource;
  if (!FindModuleResource(module, MAKEINTRESOURCEW(kResourceContainerType), MAKEINTRESOURCEW(id), &resource))
    return GetLastError();  // 1814 when absent, 13 when its data entry leaves the image
  return LoadResourceContainerFromMemory(resource.data, resource.size, out);
}

}  // namespace vel
