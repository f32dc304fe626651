#pragma once
// Decoding of a raw LZMA2 stream in parallel where it allows it. The chunk
// headers tell where the dictionary is reset and how much each chunk holds,
// so the stream is cut at the resets without decoding it, the pieces decode
// on a pool of threads, and their bytes are handed on in order. The
// compressed stream is read only by the calling thread, and read ahead only
// inside the open volume (the next volume is asked for when the data needs
// it, as in a plain decoding). Where the stream does not allow it (no
// resets, a piece too big to hold, a piece that does not decode) the block
// reader hands the compressed bytes it holds back, from the start of the
// first piece not handed on yet, and the caller decodes on from there as one
// stream: a fresh decoder may start at a reset, and damage is then reported
// exactly as a plain decoding reports it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/archive_reader.h"
#include "runtime/status.h"

namespace vel {

struct Lzma2BlockReader;
struct Lzma2BlockReaderDeleter {
  void operator()(Lzma2BlockReader* reader) const;
};
using Lzma2BlockReaderPtr = std::unique_ptr<Lzma2BlockReader, Lzma2BlockReaderDeleter>;

// properties: the stream's property byte (already read). threads: decoding
// threads (at least 1). 618 for properties that cannot be decoded.
Status CreateLzma2BlockReader(uint8_t properties, uint32_t threads, Lzma2BlockReaderPtr& out);

enum class BlockReadState { kMore, kEnded, kHandBack };

// What a block reader hands back: the compressed bytes it holds, and the
// error that stopped its reading ahead (to be reported once those bytes are
// decoded, where a plain decoding would have met it), or 0 to read on.
struct BlockHandBack {
  std::vector<uint8_t> bytes;
  Status readError = 0;
};

// Up to n bytes into out, input read through ReadArchiveData as needed.
// kEnded: the stream is complete. kHandBack: decode on from back.bytes as
// one stream; the block reader is used up.
Status ReadLzma2Blocks(Lzma2BlockReader& blocks, ArchiveReader& reader, uint8_t* out, size_t n, size_t& produced,
                       BlockReadState& state, BlockHandBack& back);

// Whether a stream of this many compressed bytes in its first volume, with
// this property byte, is worth decoding on threads, and on how many (0:
// decode it as one stream).
uint32_t Lzma2DecodeThreads(uint64_t firstVolumeBytes, uint8_t properties);

}  // namespace vel
