/*
 * Builds a 256-entry permutation from a key, then XORs data with bytes drawn from it while it
 * keeps being shuffled. Initialisation must come before the first apply, and the stream filter
 * fails when no state is attached.
 */
#include "containers/rc4_variant.h"

#include <algorithm>
#include <utility>

namespace vel {

Status Rc4VariantInit(Rc4VariantState& state, const uint8_t* key, size_t keyLength) {
  if (!key || keyLength == 0) return status::kInvalidParameter;
  // The cut comes before the schedule takes its modulo, so of a 300-byte key the bytes 255 to 299
  // have no effect.
  keyLength = std::min(keyLength, kMaxCipherKey);
  for (int k = 0; k < 256; ++k) state.s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (size_t k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + state.s[k] + key[k % keyLength]);
    std::swap(state.s[k], state.s[j]);
  }
  state.i = 0;
  state.j = j;  // the variant: j is not reset
  return 0;
}

void Rc4VariantApply(Rc4VariantState& state, uint8_t* data, size_t count) {
  uint8_t i = state.i, j = state.j;
  uint8_t* s = state.s;
  for (size_t k = 0; k < count; ++k) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    // The index wraps modulo 256 (200 + 100 picks s[44]), and data[k] is read only after the swap.
    data[k] ^= s[static_cast<uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
}

void WipeBytes(void* data, size_t size) {
  // Writes through a volatile pointer are never left out as dead stores.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size-- > 0) *p++ = 0;
}

void Rc4VariantWipe(Rc4VariantState& state) { WipeBytes(&state, sizeof(state)); }

bool Rc4VariantFilter(ByteStream& stream, uint8_t* data, size_t count) {
  auto* state = static_cast<Rc4VariantState*>(stream.filterState);
  if (!state) return false;
  Rc4VariantApply(*state, data, count);
  return true;
}

}  // namespace vel
