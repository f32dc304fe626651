#pragma once
// LZMA2 in independent blocks. The writer cuts the uncompressed stream into
// blocks of a size that depends on the dictionary alone (never on the number
// of threads, so that a package is the same on every machine), compresses
// each block with a fresh encoder on a pool of threads and joins the results
// into one raw LZMA2 stream: every block opens with a dictionary reset, only
// the last keeps the end marker. A plain single-threaded LZMA2 decoder reads
// the joined stream unchanged; a reader that finds the resets can decode the
// blocks in parallel (FindLzma2Blocks).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/status.h"

namespace vel {

using BlockSink = Status (*)(void* context, const uint8_t* data, size_t count);

struct Lzma2BlockWriter;
struct Lzma2BlockWriterDeleter {
  void operator()(Lzma2BlockWriter* writer) const;
};
using Lzma2BlockWriterPtr = std::unique_ptr<Lzma2BlockWriter, Lzma2BlockWriterDeleter>;

// The block size for a dictionary size.
size_t Lzma2BlockSize(uint32_t dictionarySize);

// threads: 0 for as many as the processors and the memory allow. The
// options are liblzma's lzma_options_lzma (passed opaque to keep liblzma out
// of this header); they are copied.
Status CreateLzma2BlockWriter(const void* lzmaOptions, uint32_t threads, BlockSink sink, void* context,
                              Lzma2BlockWriterPtr& out);
Status WriteLzma2Blocks(Lzma2BlockWriter& writer, const uint8_t* data, size_t count);
// Compresses what is left and hands out every block still held, in order.
Status FinishLzma2Blocks(Lzma2BlockWriter& writer);

// One LZMA2 chunk as its header says.
struct Lzma2Chunk {
  size_t headerSize = 0;   // 1 for the end marker, 3 for an uncompressed chunk, 5 or 6 for an LZMA chunk
  size_t packedSize = 0;   // bytes after the header
  size_t unpackedSize = 0;
  bool end = false;
  bool dictionaryReset = false;
};

// Reads the chunk header at data (count bytes at hand). False when more bytes
// are needed to tell; invalid is set for a control byte LZMA2 does not have.
bool ReadLzma2ChunkHeader(const uint8_t* data, size_t count, Lzma2Chunk& chunk, bool& invalid);

}  // namespace vel
