#pragma once
// The resources of a program file read from the file itself: its headers
// from the first bytes, then its resource section; no system loader takes
// part, so every system reads the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/pe_file.h"
#include "builder/pe_image.h"
#include "builder/pe_resource_tree.h"
#include "builder/pe_version.h"
#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint16_t kResourceTypeIcon = 3;
inline constexpr uint16_t kResourceTypeGroupIcon = 14;
inline constexpr uint16_t kResourceTypeVersion = 16;

// A source over bytes in memory that outlive it.
PeFileSource PeMemorySource(const uint8_t* data, size_t size);

// The whole file; kFileTooLarge beyond 256 MiB.
Status ReadPeFileWhole(const PeFileSource& source, std::vector<uint8_t>& bytes);

struct PeResources {
  PeHeaders headers;
  uint32_t sectionRva = 0;
  std::vector<uint8_t> section;  // the resource section's data in the file
  std::vector<ResourceLeaf> leaves;

  // The resource of this type and name in the neutral language, else in the
  // lowest language it has; null when there is none.
  const ResourceLeaf* Find(uint16_t type, uint16_t name) const;
  std::vector<uint8_t> Data(const ResourceLeaf& leaf) const;
};

// The headers and resources of a program file (none when it has no
// resource directory). The codes of ParsePeHeaders and ReadResourceTree;
// kInvalidData when the directory lies outside every section's data;
// kFileTooLarge for a resource section beyond 256 MiB.
Status LoadPeResources(const PeFileSource& source, PeResources& out);

// The version resource (type 16, id 1) of a program file.
// kResourceTypeNotFound when it has none; the codes of LoadPeResources and
// ParseVersionResource otherwise.
Status ReadPeVersion(const PeFileSource& source, PeVersionInfo& out);

}  // namespace vel::builder
