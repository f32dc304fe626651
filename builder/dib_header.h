#pragma once
// The start of the packed bitmaps the builder draws: the 40-byte header
// (BITMAPINFOHEADER) of an uncompressed bottom-up DIB, followed by room for
// its colour table.
#include <cstdint>
#include <vector>

namespace vel::builder {

inline constexpr uint32_t kDibHeaderBytes = 40;
inline constexpr uint32_t kDibColorBytes = 4;  // blue, green, red, 0

// The header, then colors zeroed table entries; imageBytes is the size of the
// pixels that follow.
std::vector<uint8_t> DibHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t colors,
                               uint32_t imageBytes);

}  // namespace vel::builder
