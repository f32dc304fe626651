#pragma once
// The resources that make a copy of the runtime executable the setup program
// of one product: the resource container (type 15, id 1), the version
// resource and the product icon, written into a new resource section before
// the archive is appended.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder/icon_file.h"
#include "runtime/status.h"

namespace vel::builder {

struct StubResources {
  std::vector<uint8_t> container;  // the wrapped container for type 15, id 1
  std::vector<uint8_t> version;    // VS_VERSIONINFO for the version resource, id 1
  uint16_t versionLanguage = 0;
  std::vector<IconImage> icons;    // the group icon 1; empty leaves the executable's own
  // More group icons (ids 2 and up), each with its images.
  std::vector<std::pair<uint16_t, std::vector<IconImage>>> iconGroups;
};

// Replaces type 15 id 1 and the version resource id 1 in every language the
// image has them with one each (the container language neutral, the version
// in versionLanguage), and (with icons) group icon 1 with its images in
// every language it has them; adds the further groups, their images taking
// the lowest icon ids not in use; then sets the PE checksum. problem names
// the step that failed.
Status EditStubImage(std::vector<uint8_t>& image, const StubResources& resources, std::wstring& problem);

// EditStubImage on the file at exePath, rewritten in place.
Status ApplyStubResources(const std::wstring& exePath, const StubResources& resources, std::wstring& problem);

}  // namespace vel::builder
