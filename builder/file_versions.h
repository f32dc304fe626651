#pragma once
// The fixed version information of a PE file (the product and file versions
// of its version resource), as a payload file's facts carry it.
#include <cstdint>
#include <string>

#include "runtime/status.h"

namespace vel::builder {

// Both 0 when the file has no version resource; the high half holds the
// most significant words.
Status ReadFileVersions(const std::wstring& path, uint64_t& productVersion, uint64_t& fileVersion);

}  // namespace vel::builder
