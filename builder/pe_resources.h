#pragma once
// The resources that make a copy of the runtime executable the setup program
// of one product: the resource container (type 15, id 1), the version
// resource and the product icon. Written with the Windows resource update
// functions before the archive is appended.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder/icon_file.h"

namespace vel::builder {

struct StubResources {
  std::vector<uint8_t> container;  // the wrapped container for type 15, id 1
  std::vector<uint8_t> version;    // VS_VERSIONINFO for RT_VERSION, id 1
  LANGID versionLanguage = 0;
  std::vector<IconImage> icons;    // the group icon 1; empty leaves the executable's own
  // More group icons (ids 2 and up), each with its images.
  std::vector<std::pair<uint16_t, std::vector<IconImage>>> iconGroups;
};

// Replaces type 15 id 1, RT_VERSION id 1 and (with icons) RT_GROUP_ICON 1 with
// its images in every language the executable has them, then sets the PE
// checksum. problem names the step that failed.
DWORD ApplyStubResources(const std::wstring& exePath, const StubResources& resources, std::wstring& problem);

}  // namespace vel::builder
