#pragma once
// The banners of the standard wizard pages that a package carries unless
// its project gives its own (bitmaps 64 and 65 of the resource container):
// a light top banner under the page title and a blue side banner beside the
// welcome, completed and cancelled texts. Drawn here, 24 bits per pixel.
#include <cstdint>
#include <vector>

namespace vel::builder {

inline constexpr uint16_t kTopBannerBitmap = 64;
inline constexpr uint16_t kSideBannerBitmap = 65;
inline constexpr int kTopBannerWidth = 499, kTopBannerHeight = 58;
inline constexpr int kSideBannerWidth = 173, kSideBannerHeight = 312;

// The packed DIB of banner id (64 or 65); empty for any other id.
std::vector<uint8_t> BannerDib(uint16_t id);

}  // namespace vel::builder
