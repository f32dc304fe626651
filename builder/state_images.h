#pragma once
// The option-state images every package carries unless its project gives its
// own: bitmaps 1 to 6 of the resource container, each ten square images side
// by side on magenta (the transparent colour): check boxes unchecked and
// disabled, unchecked, checked, partly checked, checked and disabled, then
// the same five as radio buttons.
#include <cstdint>
#include <vector>

namespace vel::builder {

inline constexpr uint16_t kFirstStateBitmap = 1;
inline constexpr uint16_t kLastStateBitmap = 6;

// The packed DIB of state bitmap id (1: 16 pixels in 16 colours; 2 to 6:
// 16, 24, 32, 40 and 48 pixels in 24 bits).
std::vector<uint8_t> StateImageDib(uint16_t id);

}  // namespace vel::builder
