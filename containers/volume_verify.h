#pragma once
// Verification of an archive volume: the digest of bytes 16 to the end of the
// volume, computed while the volume is read once from start to end.
#include <cstdint>

#include "containers/ripemd128_reduced.h"
#include "runtime/byte_stream.h"
#include "runtime/status.h"

namespace vel {

enum VerifyEvent : uint32_t {
  kVerifyStart = 1,     // count: bytes of the volume
  kVerifyProgress = 2,  // count: bytes just digested
  kVerifyEnd = 3,       // count: bytes digested so far; also after a failure or cancellation
};

// Answers true to go on; false to events 1 or 2 cancels with 1223.
using VerifyProgressFn = bool (*)(uint32_t event, uint64_t count, void* context);

// stream stands at the start of the volume. Reads the 64-byte header (a tag
// other than "vez2" to "vez4" or a size below 64 gives 13) and digests the
// volume to its recorded size, straight from the stream's buffer. The caller
// compares digest with the header's first 16 bytes. progress may be null.
Status VerifyVolume(ByteStream& stream, VerifyProgressFn progress, void* context, uint8_t digest[kVolumeDigestSize]);

}  // namespace vel
