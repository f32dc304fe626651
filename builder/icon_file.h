#pragma once
// An icon file (.ico) taken apart into the images and the group directory
// that the executable's resources hold (RT_ICON entries and one RT_GROUP_ICON).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

struct IconImage {
  uint8_t width, height, colorCount;
  uint16_t planes, bitCount;
  std::vector<uint8_t> data;
};

// 13 with a message when the bytes are not an icon file or an image lies outside them.
Status ParseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::wstring& problem);

// The RT_GROUP_ICON block for the images, image i having the resource id ids[i].
std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

}  // namespace vel::builder
