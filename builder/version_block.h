#pragma once
// The version resource (VS_VERSIONINFO) of a setup program: the fixed
// version block, one string table and the translation list. The runtime reads
// "PackageCode" and "ProductName" from the first translation pair.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vel::builder {

struct VersionBlockSpec {
  uint16_t fileVersion[4] = {};
  uint16_t productVersion[4] = {};
  uint16_t language = 0;
  uint16_t codePage = 1200;  // the string table's code page (1200: UTF-16)
  std::vector<std::pair<std::wstring, std::wstring>> strings;  // name, value; in this order
};

std::vector<uint8_t> BuildVersionBlock(const VersionBlockSpec& block);

}  // namespace vel::builder
