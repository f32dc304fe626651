#include "builder/version_block.h"

#include <cstring>

namespace vel::builder {
namespace {

// Every node is wLength, wValueLength, wType, the key with its NUL, padding to
// 4 bytes, the value, padding to 4 bytes, then its children; wLength covers all.
class NodeWriter {
 public:
  explicit NodeWriter(std::vector<uint8_t>& out) : out_(out) {}

  size_t Begin(const wchar_t* key, uint16_t valueLength, uint16_t type) {
    Align();
    size_t start = out_.size();
    Put16(0);
    Put16(valueLength);
    Put16(type);
    for (const wchar_t* p = key; *p; ++p) Put16(static_cast<uint16_t>(*p));
    Put16(0);
    Align();
    return start;
  }
  void End(size_t start) {
    uint16_t length = static_cast<uint16_t>(out_.size() - start);
    std::memcpy(out_.data() + start, &length, 2);
  }
  void PutBytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  void Put16(uint16_t v) { PutBytes(&v, 2); }
  void Align() {
    while (out_.size() % 4) out_.push_back(0);
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const VersionBlockSpec& block) {
  std::vector<uint8_t> out;
  NodeWriter w(out);
  size_t root = w.Begin(L"VS_VERSION_INFO", sizeof(VS_FIXEDFILEINFO), 0);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwStrucVersion = 0x00010000;
  fixed.dwFileVersionMS = static_cast<DWORD>(block.fileVersion[0]) << 16 | block.fileVersion[1];
  fixed.dwFileVersionLS = static_cast<DWORD>(block.fileVersion[2]) << 16 | block.fileVersion[3];
  fixed.dwProductVersionMS = static_cast<DWORD>(block.productVersion[0]) << 16 | block.productVersion[1];
  fixed.dwProductVersionLS = static_cast<DWORD>(block.productVersion[2]) << 16 | block.productVersion[3];
  fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  fixed.dwFileOS = VOS_NT_WINDOWS32;
  fixed.dwFileType = VFT_APP;
  w.PutBytes(&fixed, sizeof(fixed));

  size_t sfi = w.Begin(L"StringFileInfo", 0, 1);
  wchar_t tableKey[9];
  swprintf(tableKey, 9, L"%04X%04X", block.language, block.codePage);
  size_t table = w.Begin(tableKey, 0, 1);
  for (const auto& [name, value] : block.strings) {
    size_t s = w.Begin(name.c_str(), static_cast<uint16_t>(value.size() + 1), 1);
    for (wchar_t c : value) w.Put16(static_cast<uint16_t>(c));
    w.Put16(0);
    w.End(s);
  }
  w.End(table);
  w.End(sfi);

  size_t vfi = w.Begin(L"VarFileInfo", 0, 1);
  size_t var = w.Begin(L"Translation", 4, 0);
  w.Put16(block.language);
  w.Put16(block.codePage);
  w.End(var);
  w.End(vfi);
  w.End(root);
  return out;
}

}  // namespace vel::builder
