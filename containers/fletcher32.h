#pragma once
// The payload checksum of the resource container: Fletcher-32 over
// little-endian 16-bit words; a final odd byte is not included.
#include <cstddef>
#include <cstdint>

namespace vel {

uint32_t Fletcher32(const uint8_t* data, size_t size);

}  // namespace vel
