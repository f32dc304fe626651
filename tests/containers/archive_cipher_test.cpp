// The password cipher: RC4's key schedule, with j carried into the key stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "containers/rc4_variant.h"

namespace vel {
namespace {

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

// Each call builds a fresh state, so its key stream starts from the beginning, and the data comes
// by value, so the caller's bytes stay as they were. Clearing j between the key schedule and the
// first byte is what turns the variant into plain RC4.
std::vector<uint8_t> Apply(const std::string& key, std::vector<uint8_t> data, bool resetJ) {
  Rc4VariantState state;
  EXPECT_EQ(Rc4VariantInit(state, reinterpret_cast<const uint8_t*>(key.data()), key.size()), 0u);
  if (resetJ) state.j = 0;
  Rc4VariantApply(state, data.data(), data.size());
  return data;
}

TEST(Rc4Variant, KeyScheduleIsRc4sAndOnlyTheStartOfJDiffers) {
  // Published RC4 vectors: with j reset the cipher is plain RC4.
  struct {
    const char* key;
    const char* plain;
    std::vector<uint8_t> cipher;
  } vectors[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (auto& v : vectors) {
    SCOPED_TRACE(v.key);
    EXPECT_EQ(Apply(v.key, Bytes(v.plain), true), v.cipher);
    std::vector<uint8_t> variant = Apply(v.key, Bytes(v.plain), false);
    EXPECT_NE(variant, v.cipher);
    // Both calls start from the same state and XOR with the same key stream, so the second undoes
    // the first.
    EXPECT_EQ(Apply(v.key, variant, false), Bytes(v.plain)) << "enciphering twice gives the text back";
  }
}

TEST(Rc4Variant, StateRunsOnAcrossPiecesAndLongKeysAreCutAt255) {
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> whole = Apply("password", data, false);
  Rc4VariantState state;
  ASSERT_EQ(Rc4VariantInit(state, reinterpret_cast<const uint8_t*>("password"), 8), 0u);
  std::vector<uint8_t> pieces = data;
  // The position moves on by the old n before n grows: pieces of 1, 3, 7 and 15 bytes start at 0,
  // 1, 4 and 11. The twelfth starts at 4083, where min cuts its 4095 bytes to the 917 left.
  for (size_t at = 0, n = 1; at < pieces.size(); at += n, n = n * 2 + 1)
    Rc4VariantApply(state, pieces.data() + at, std::min(n, pieces.size() - at));
  EXPECT_EQ(pieces, whole);

  std::string key255(255, 'k'), key300(300, 'k');
  key300[280] = 'x';  // beyond the cut: no effect
  EXPECT_EQ(Apply(key300, data, false), Apply(key255, data, false));
  // RC4's key schedule repeats the key to fill its table, so a key of length 0 gives it nothing to
  // draw on and has to be refused.
  EXPECT_EQ(Rc4VariantInit(state, nullptr, 0), status::kInvalidParameter);
  Rc4VariantWipe(state);
  EXPECT_EQ(std::vector<uint8_t>(state.s, state.s + 256), std::vector<uint8_t>(256, 0));
}

}  // namespace
}  // namespace vel
