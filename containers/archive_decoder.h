#pragma once
// The decoders of the archive's data stream, one per format tag: zlib
// ("vez2"), raw LZMA1 ("vez3") and raw LZMA2 ("vez4"). Each takes its input
// through ReadArchiveData, only when the input at hand is used up, and decodes
// straight into the caller's buffer.
#include <cstddef>
#include <cstdint>

#include "containers/archive_reader.h"
#include "runtime/status.h"

namespace vel {

// Dictionaries above this size are refused (618): liblzma's encoder cannot
// write them, and the decoder would allocate the whole size up front.
inline constexpr uint32_t kMaxLzmaDictionary = 1536u << 20;

// Reads the format's leading bytes (the zlib header or the LZMA properties)
// from the stream and creates the decoder. 618 for a format without decoder,
// properties it cannot decode or a failed creation; read errors as they are.
Status CreateArchiveDecoder(ArchiveReader& reader, uint32_t tag, ArchiveDecoderPtr& out);

// Decodes up to n bytes into out, reading input as needed, until n bytes are
// there (0) or the stream is complete (38). produced gets the count.
Status DecodeArchiveData(ArchiveReader& reader, ArchiveDecoder& decoder, uint8_t* out, size_t n, size_t& produced);

// liblzma's result as a Windows code.
Status LzmaErrorCode(int lzmaResult);

}  // namespace vel
