/*
 * Serializes a version description into the nested binary tree of a Windows version resource,
 * writing numbers low byte first. Begin opens a node with a zero length, the value and children
 * follow, and End patches the length in, so children must be closed before their parent. All nodes
 * share one output vector, and padding is computed from its start, so the block must begin at
 * offset 0.
 */
#include "builder/version_block.h"

#include <string_view>

#include "runtime/utf16.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vel::builder {
namespace {

// The fixed block (VS_FIXEDFILEINFO): thirteen 32-bit fields.
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFixedFlagsMask = 0x3F;      // every defined file flag
constexpr uint32_t kFixedOsNtWindows32 = 0x00040004;
constexpr uint32_t kFixedTypeApp = 1;
constexpr uint16_t kFixedBytes = 13 * 4;
#ifdef _WIN32
static_assert(kFixedBytes == sizeof(VS_FIXEDFILEINFO) && kFixedFlagsMask == VS_FFI_FILEFLAGSMASK &&
              kFixedOsNtWindows32 == VOS_NT_WINDOWS32 && kFixedTypeApp == VFT_APP);
#endif

// Every node is wLength, wValueLength, wType, the key with its NUL, padding to
// 4 bytes, the value, padding to 4 bytes, then its children; wLength covers all.
class NodeWriter {
 public:
  explicit NodeWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Returns an offset rather than a pointer because the vector may reallocate as it grows. The
  // first Align pads after a preceding sibling that is already closed, so that padding counts in
  // the parent's length but not in the sibling's.
  size_t Begin(std::wstring_view key, uint16_t valueLength, uint16_t type) {
    Align();
    size_t start = out_.size();
    Put16(0);
    Put16(valueLength);
    Put16(type);
    Text(key);
    Align();
    return start;
  }
  void End(size_t start) {
    const size_t length = out_.size() - start;
    out_[start] = static_cast<uint8_t>(length);
    out_[start + 1] = static_cast<uint8_t>(length >> 8);
  }
  void Put16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v));
    Put16(static_cast<uint16_t>(v >> 16));
  }
  // The UTF-16 units of the text and a NUL.
  void Text(std::wstring_view text) {
    AppendUtf16Le(out_, text);
    Put16(0);
  }
  void Align() {
    while (out_.size() % 4) out_.push_back(0);
  }

 private:
  std::vector<uint8_t>& out_;
};

uint32_t High(const uint16_t (&v)[4]) { return static_cast<uint32_t>(v[0]) << 16 | v[1]; }
uint32_t Low(const uint16_t (&v)[4]) { return static_cast<uint32_t>(v[2]) << 16 | v[3]; }

void PutFixedBlock(NodeWriter& w, const VersionBlockSpec& block) {
  // The order is the layout of VS_FIXEDFILEINFO; the zeros stand for no file flags, no subtype and
  // no date.
  for (uint32_t field : {kFixedSignature, kFixedStructVersion, High(block.fileVersion), Low(block.fileVersion),
                         High(block.productVersion), Low(block.productVersion), kFixedFlagsMask, uint32_t{0},
                         kFixedOsNtWindows32, kFixedTypeApp, uint32_t{0}, uint32_t{0}, uint32_t{0}})
    w.Put32(field);
}

// "040904B0": the language and the code page in four hexadecimal digits each.
std::wstring TableKey(uint16_t language, uint16_t codePage) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring key;
  // The highest digit comes first and leading zeros stay: code page 1200 is 0x4B0 and is written
  // as 04B0.
  for (uint16_t v : {language, codePage})
    for (int shift = 12; shift >= 0; shift -= 4) key += kDigits[(v >> shift) & 15];
  return key;
}

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const VersionBlockSpec& block) {
  std::vector<uint8_t> out;
  NodeWriter w(out);
  size_t root = w.Begin(L"VS_VERSION_INFO", kFixedBytes, 0);
  PutFixedBlock(w, block);

  size_t sfi = w.Begin(L"StringFileInfo", 0, 1);
  size_t table = w.Begin(TableKey(block.language, block.codePage), 0, 1);
  for (const auto& [name, value] : block.strings) {
    // For a text node (type 1) the value length counts UTF-16 units, not bytes, and includes the
    // NUL that Text appends: "1.0" gives 4.
    size_t s = w.Begin(name, static_cast<uint16_t>(Utf16Length(value) + 1), 1);
    w.Text(value);
    w.End(s);
  }
  w.End(table);
  w.End(sfi);

  size_t vfi = w.Begin(L"VarFileInfo", 0, 1);
  // A binary value (type 0), so its length is in bytes: two 16-bit numbers. They must match the
  // pair in the string table's key, since readers build that key from them.
  size_t var = w.Begin(L"Translation", 4, 0);
  w.Put16(block.language);
  w.Put16(block.codePage);
  w.End(var);
  w.End(vfi);
  w.End(root);
  return out;
}

}  // namespace vel::builder
