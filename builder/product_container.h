#pragma once
// The resource container of a product (Windows resource type 15, id 1): the
// built-in strings in their default and German texts, wrapped as "rlzm".
#include <windows.h>

#include <cstdint>
#include <vector>

#include "builder/project_model.h"

namespace vel::builder {

DWORD BuildProductContainer(const Project& project, std::vector<uint8_t>& wrapped);

}  // namespace vel::builder
