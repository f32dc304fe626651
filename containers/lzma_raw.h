#pragma once
// Raw LZMA1 streams (no header; the 5 property bytes travel beside the stream)
// through liblzma, with the decoder's failures mapped to Windows codes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/status.h"

namespace vel {

// Decodes a stream of known uncompressed size into output[0 .. outputSize).
// The stream ends at a full output buffer or at an end marker right there.
// *produced receives the bytes written, also on failure.
// 13: corrupt data; 14: out of memory; 618: unsupported properties;
// 38: the input ended early; 31: any other decoder failure.
Status LzmaRawDecode(const uint8_t properties[5], const uint8_t* input, size_t inputSize, uint8_t* output,
                     size_t outputSize, size_t* produced);

// Encodes input as a raw stream without an end marker (the size is stored
// outside the stream) with the given lc/lp/pb byte and dictionary size;
// properties receives the 5 property bytes.
Status LzmaRawEncode(const uint8_t* input, size_t inputSize, uint8_t propertyByte, uint32_t dictionarySize,
                     uint8_t properties[5], std::vector<uint8_t>* output);

}  // namespace vel
