#pragma once
// The archive's password cipher: RC4 keyed with the password bytes, except
// that after the key schedule the index j keeps its value instead of starting
// at 0. Enciphering and deciphering are the same operation.
#include <cstddef>
#include <cstdint>

#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

inline constexpr size_t kMaxCipherKey = 255;  // longer keys are cut here

struct Rc4VariantState {
  uint8_t s[256];
  uint8_t i;
  uint8_t j;
};

// Key schedule over the key repeated to 256 bytes. A key longer than
// kMaxCipherKey is cut; an empty key gives 87.
Status Rc4VariantInit(Rc4VariantState& state, const uint8_t* key, size_t keyLength);
// XORs the key stream into data in place; the state runs on across calls.
void Rc4VariantApply(Rc4VariantState& state, uint8_t* data, size_t count);
// Zeroes key material in a way the compiler cannot leave out.
void WipeBytes(void* data, size_t size);
// Overwrites the state so that no trace of the key schedule stays in memory.
void Rc4VariantWipe(Rc4VariantState& state);

// Stream filter (post-fill or pre-flush) running the cipher whose state is the
// stream's filterState.
bool Rc4VariantFilter(ByteStream& stream, uint8_t* data, size_t count);

}  // namespace vel
