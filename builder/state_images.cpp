/*
 * Draws the check box and radio button images in memory and packs them into one DIB per bitmap id.
 * StateImageDib fills a Canvas with magenta, has the check boxes drawn into images 0 to 4 and the
 * radio buttons into 5 to 9, then passes it to Pack. Until then pixels are palette indices; Pack
 * writes them as they are for 4 bits or looks up their colours for 24 bits. The shapes are
 * computed from the image size, so one routine serves every size.
 */
#include "builder/state_images.h"

#include <cmath>
#include <iterator>

#include "builder/dib_header.h"

namespace vel::builder {
namespace {

// Two kinds of five states; the offset 5 + state in StateImageDib depends on this layout.
constexpr int kImages = 10;
// Needs one entry for each id from kFirstStateBitmap to kLastStateBitmap. 16 stands twice because
// ids 1 and 2 differ only in colour depth.
constexpr int kSizes[] = {16, 16, 24, 32, 40, 48};  // by id - 1

struct Colour {
  uint8_t red, green, blue;
};

// The colours drawn; the 16-colour bitmap's table holds exactly these.
constexpr Colour kPalette[] = {{255, 0, 255}, {255, 255, 255}, {224, 224, 224}, {160, 160, 160}, {64, 64, 64}};
// Indices into kPalette, so both must keep the same order; they must also stay below 16 to fit a
// 4-bit pixel.
enum Ink : uint8_t { kMagenta, kWhite, kPale, kGrey, kDark };

struct Canvas {
  int size;
  std::vector<uint8_t> ink;  // one Ink per pixel, top row first
  void Put(int image, int x, int y, Ink value) {
    // Points outside the image are dropped, so a shape cannot spill into its neighbour. With size
    // 16, image 2, x 3 and y 1 the index is 160 + 32 + 3 = 195.
    if (x >= 0 && y >= 0 && x < size && y < size) ink[size_t(y) * size * kImages + image * size + x] = value;
  }
};

// State within a kind: 0 disabled, 1 unchecked, 2 checked, 3 partly, 4 checked and disabled.
void DrawBox(Canvas& c, int image, int state) {
  // For size 16 the inset is 2 and last is 13, a box of 12 pixels including its border of one.
  const int s = c.size, inset = s / 8, last = s - 1 - inset;
  const bool disabled = state == 0 || state == 4;
  for (int y = inset; y <= last; ++y)
    for (int x = inset; x <= last; ++x) {
      const bool edge = x == inset || y == inset || x == last || y == last;
      c.Put(image, x, y, edge ? (disabled ? kGrey : kDark) : (disabled ? kPale : kWhite));
    }
  const Ink mark = disabled ? kGrey : kDark;
  if (state == 3) {
    for (int y = s / 3; y <= s - 1 - s / 3; ++y)
      for (int x = s / 3; x <= s - 1 - s / 3; ++x) c.Put(image, x, y, kGrey);
  }
  if (state == 2 || state == 4) {
    // A tick: down from a quarter to the lower middle, then up to the right.
    const int thick = s / 8 > 1 ? s / 8 : 1;
    // For size 16, x runs from 4 to 11: y falls from 8 to 9 at x 7, then rises to 5 at x 11.
    for (int x = s / 4; x <= s - 1 - s / 4; ++x) {
      const int mid = s / 2 - 1;
      const int y = x <= mid ? s / 2 + (x - s / 4) / 2 : s / 2 + (mid - s / 4) / 2 - (x - mid);
      // Draws thick + 1 pixels around y: for size 16 thick is 2, so rows y - 1 to y + 1.
      for (int t = 0; t < thick + 1; ++t) c.Put(image, x, y + t - thick / 2, mark);
    }
  }
}

void DrawRadio(Canvas& c, int image, int state) {
  // For size 16 the centre is 7.5 and the radius 6. The sizes are even, so the centre lies between
  // two pixels and the circle is symmetric.
  const double centre = (c.size - 1) / 2.0, radius = c.size * 3 / 8.0;
  const bool disabled = state == 0 || state == 4;
  for (int y = 0; y < c.size; ++y)
    for (int x = 0; x < c.size; ++x) {
      const double dx = x - centre, dy = y - centre;
      // Exact to the last bit on every system: half numbers squared and summed.
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > radius) continue;
      Ink ink = d > radius - 1.2 ? (disabled ? kGrey : kDark) : (disabled ? kPale : kWhite);
      // The dot replaces the fill up to half the radius, 3 pixels for size 16; the partly checked
      // state has the same dot in grey.
      if ((state == 2 || state == 4) && d <= radius / 2) ink = disabled ? kGrey : kDark;
      if (state == 3 && d <= radius / 2) ink = kGrey;
      c.Put(image, x, y, ink);
    }
}

std::vector<uint8_t> Header(int width, int height, uint16_t bits, uint32_t colors, uint32_t imageBytes) {
  std::vector<uint8_t> dib = DibHeader(width, height, bits, colors, imageBytes);
  // With 24 bits colors is 0 and no table is written. With 16 colours only the first five entries
  // are set here, in the DIB order blue, green, red.
  for (uint32_t i = 0; i < colors && i < std::size(kPalette); ++i) {
    uint8_t* entry = dib.data() + kDibHeaderBytes + i * kDibColorBytes;
    entry[0] = kPalette[i].blue;
    entry[1] = kPalette[i].green;
    entry[2] = kPalette[i].red;
  }
  return dib;
}

// Bottom-up rows of 4-bit indices (16 colours) or 24-bit pixels.
std::vector<uint8_t> Pack(const Canvas& c, bool sixteenColours) {
  const int width = c.size * kImages, height = c.size;
  // DIB rows are padded to 4 bytes. Ten images of 16 pixels give 160 pixels a row: 80 bytes in 4
  // bits, 480 in 24 bits.
  const int stride = sixteenColours ? (width * 4 + 31) / 32 * 4 : (width * 24 + 31) / 32 * 4;
  std::vector<uint8_t> dib = Header(width, height, sixteenColours ? 4 : 24, sixteenColours ? 16 : 0,
                                    uint32_t(stride * height));
  const size_t start = dib.size();
  dib.resize(start + size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.data() + start + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint8_t ink = c.ink[size_t(y) * width + x];
      if (sixteenColours) {
        // The left pixel of a pair takes the high four bits. Or-ing works because the resize above
        // filled the rows with zeros.
        row[x / 2] |= uint8_t(x % 2 ? ink : ink << 4);
      } else {
        const Colour& colour = kPalette[ink];
        row[x * 3] = colour.blue;
        row[x * 3 + 1] = colour.green;
        row[x * 3 + 2] = colour.red;
      }
    }
  }
  return dib;
}

}  // namespace

std::vector<uint8_t> StateImageDib(uint16_t id) {
  // Also guards the index into kSizes; any other id gives an empty vector.
  if (id < kFirstStateBitmap || id > kLastStateBitmap) return {};
  Canvas canvas{kSizes[id - 1], {}};
  canvas.ink.assign(size_t(canvas.size) * canvas.size * kImages, kMagenta);
  for (int state = 0; state < 5; ++state) {
    DrawBox(canvas, state, state);
    DrawRadio(canvas, 5 + state, state);
  }
  return Pack(canvas, id == 1);
}

}  // namespace vel::builder
