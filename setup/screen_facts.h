#pragma once
// The primary screen's facts: size, resolution, colour depth and the scale
// in percent that follows from the horizontal resolution.
#include <cstdint>

namespace vel {

struct ScreenFacts {
  uint32_t width = 1024;
  uint32_t height = 768;
  uint32_t dpiX = 96;
  uint32_t dpiY = 96;
  uint32_t colorBits = 24;
  uint32_t scalePercent = 100;
};

// 100 x dpiX / 96; 100 when that is below 1.
uint32_t ScalePercentOf(uint32_t dpiX);

// From the screen device context; the defaults when there is none.
ScreenFacts ReadScreenFacts();

}  // namespace vel
