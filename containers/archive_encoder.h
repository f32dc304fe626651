#pragma once
// The compressors of the archive writer, one per format tag: zlib ("vez2"),
// raw LZMA1 with an end marker ("vez3") and raw LZMA2 ("vez4", in blocks
// compressed on several threads: lzma2_blocks.h). The leading bytes of each
// format (the zlib header, the LZMA properties) are part of the compressed
// output.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/status.h"

namespace vel {

struct ArchiveEncoder;
struct ArchiveEncoderDeleter {
  void operator()(ArchiveEncoder* encoder) const;
};
using ArchiveEncoderPtr = std::unique_ptr<ArchiveEncoder, ArchiveEncoderDeleter>;

// Where compressed bytes go.
using EncoderSink = Status (*)(void* context, const uint8_t* data, size_t count);

// level: zlib level or LZMA preset, 0 to 9. dictionarySize: LZMA only, 0 for
// the preset's. threads: LZMA2's compressing threads, 0 for as many as the
// machine allows (the output is the same for every count). 618 for a tag
// without encoder, 87 for a bad level or dictionary.
Status CreateArchiveEncoder(uint32_t tag, uint32_t level, uint32_t dictionarySize, uint32_t threads, EncoderSink sink,
                            void* context, ArchiveEncoderPtr& out);
// Compresses data; output goes to the sink as the encoder's buffer fills.
Status EncodeArchiveData(ArchiveEncoder& encoder, const uint8_t* data, size_t count);
// Ends the stream and hands out everything still held.
Status FinishArchiveEncoder(ArchiveEncoder& encoder);

}  // namespace vel
