#include "builder/banner_images.h"

#include <cmath>

#include "builder/dib_header.h"

namespace vel::builder {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The distance between two points: the square root (exact to the last bit on
// every system) of a sum of squares of whole or half numbers.
double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// A ring of the given centre, radius and width, blended over the colour.
Rgb Ring(Rgb base, double x, double y, double cx, double cy, double radius, double width, Rgb ink, double strength) {
  const double d = std::fabs(Distance(x - cx, y - cy) - radius);
  if (d >= width) return base;
  return Mix(base, ink, strength * (1.0 - d / width));
}

// Light, left to right from white to a pale blue, with rings at the right
// end, where no title runs.
Rgb TopPixel(int x, int y) {
  const double t = static_cast<double>(x) / (kTopBannerWidth - 1);
  Rgb c = Mix({255, 255, 255}, {214, 228, 246}, t * t);
  c = Ring(c, x, y, 470, 29, 20, 3, {70, 120, 200}, 0.8);
  c = Ring(c, x, y, 470, 29, 11, 2.5, {110, 160, 225}, 0.8);
  return c;
}

// Blue, top to bottom from a deep to a lighter blue, with large rings
// towards the lower left.
Rgb SidePixel(int x, int y) {
  const double t = static_cast<double>(y) / (kSideBannerHeight - 1);
  Rgb c = Mix({24, 60, 130}, {70, 130, 210}, t);
  c = Ring(c, x, y, 40, 250, 70, 5, {255, 255, 255}, 0.35);
  c = Ring(c, x, y, 40, 250, 45, 4, {255, 255, 255}, 0.25);
  c = Ring(c, x, y, 150, 60, 30, 3, {255, 255, 255}, 0.2);
  return c;
}

std::vector<uint8_t> Draw(int width, int height, Rgb (*pixel)(int, int)) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> dib = DibHeader(width, height, 24, 0, static_cast<uint32_t>(stride * height));
  dib.resize(kDibHeaderBytes + static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.data() + kDibHeaderBytes + static_cast<size_t>(height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      row[x * 3] = static_cast<uint8_t>(std::lround(c.b));
      row[x * 3 + 1] = static_cast<uint8_t>(std::lround(c.g));
      row[x * 3 + 2] = static_cast<uint8_t>(std::lround(c.r));
    }
  }
  return dib;
}

}  // namespace

std::vector<uint8_t> BannerDib(uint16_t id) {
  if (id == kTopBannerBitmap) return Draw(kTopBannerWidth, kTopBannerHeight, TopPixel);
  if (id == kSideBannerBitmap) return Draw(kSideBannerWidth, kSideBannerHeight, SidePixel);
  return {};
}

}  // namespace vel::builder
