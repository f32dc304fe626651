/*
 * Reads the primary screen's metrics through a temporary device context and derives the scale
 * percentage from the horizontal DPI.
 */
#include "setup/screen_facts.h"

#include <windows.h>

namespace vel {

uint32_t ScalePercentOf(uint32_t dpiX) {
  // Integer division rounds down: 120 gives 125, 144 gives 150, and 0 gives 0, which then becomes
  // 100.
  uint32_t percent = 100 * dpiX / 96;
  return percent < 1 ? 100 : percent;
}

ScreenFacts ReadScreenFacts() {
  ScreenFacts facts;
  HDC screen = GetDC(nullptr);
  if (screen) {
    facts.width = static_cast<uint32_t>(GetDeviceCaps(screen, HORZRES));
    facts.height = static_cast<uint32_t>(GetDeviceCaps(screen, VERTRES));
    facts.dpiX = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSX));
    facts.dpiY = static_cast<uint32_t>(GetDeviceCaps(screen, LOGPIXELSY));
    facts.colorBits = static_cast<uint32_t>(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(nullptr, screen);
  }
  facts.scalePercent = ScalePercentOf(facts.dpiX);
  return facts;
}

}  // namespace vel
