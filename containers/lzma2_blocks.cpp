#include "containers/lzma2_blocks.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "containers/archive_decoder.h"
#include "containers/available_memory.h"
#include "runtime/ordered_work.h"

namespace vel {

namespace {

// One block on its way: filled by the caller, compressed by a worker, handed
// out by the caller in the order the blocks were cut.
struct Block {
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t outSize = 0;
  Status error = 0;
};

// What a block costs while it is compressed: the encoder's own memory, its
// input and its output.
uint64_t BlockMemory(const lzma_filter* filters, size_t blockSize) {
  uint64_t encoder = lzma_raw_encoder_memusage(filters);
  if (encoder == UINT64_MAX) encoder = 0;
  return encoder + 2ull * blockSize;
}

uint32_t ChooseThreads(uint32_t wanted, const lzma_filter* filters, size_t blockSize) {
  if (wanted || ForcedThreads(wanted)) return wanted;
  uint32_t threads = ProcessorCount();
  uint64_t available = 0;
  if (AvailablePhysicalMemory(available)) {
    // At most half of the memory still free goes to the compressors.
    uint64_t fits = available / 2 / std::max<uint64_t>(1, BlockMemory(filters, blockSize));
    threads = static_cast<uint32_t>(std::clamp<uint64_t>(fits, 1, threads));
  }
  return threads;
}

void Compress(const lzma_filter* filters, Block& block) {
  block.out.resize(lzma_block_buffer_bound(block.in.size()));
  size_t at = 0;
  lzma_ret rc = lzma_raw_buffer_encode(filters, nullptr, block.in.data(), block.in.size(), block.out.data(), &at,
                                       block.out.size());
  block.error = LzmaErrorCode(rc);
  block.outSize = at;
  std::vector<uint8_t>().swap(block.in);
}

}  // namespace

struct Lzma2BlockWriter {
  lzma_options_lzma options{};
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  size_t blockSize = 0;
  BlockSink sink = nullptr;
  void* context = nullptr;
  std::vector<uint8_t> filling;              // the block being cut
  std::deque<std::unique_ptr<Block>> blocks;  // cut and not handed out yet, in order
  Status failure = 0;
  std::unique_ptr<OrderedWork> pool;  // last: its threads stop before the blocks go
};

namespace {

// Hands out the oldest block once it is compressed. Every block but the
// stream's last loses its end marker, so that the next one's dictionary reset
// follows straight on.
Status HandOutOldest(Lzma2BlockWriter& w, bool last) {
  w.pool->CollectOldest();
  std::unique_ptr<Block> block = std::move(w.blocks.front());
  w.blocks.pop_front();
  if (block->error) return block->error;
  size_t size = block->outSize;
  if (!last) {
    if (size == 0 || block->out[size - 1] != 0) return status::kInvalidData;
    --size;
  }
  return w.sink(w.context, block->out.data(), size);
}

void Submit(Lzma2BlockWriter& w) {
  auto block = std::make_unique<Block>();
  block->in.swap(w.filling);
  Block* job = block.get();
  w.blocks.push_back(std::move(block));
  const lzma_filter* filters = w.filters;
  w.pool->Submit([filters, job] { Compress(filters, *job); });
}

Status CutBlock(Lzma2BlockWriter& w) {
  Submit(w);
  w.filling.reserve(w.blockSize);
  // One block more than there are workers keeps every worker busy while the
  // caller cuts the next; memory stays bounded by that count.
  if (w.blocks.size() > w.pool->Threads()) return HandOutOldest(w, false);
  return 0;
}

Status Fail(Lzma2BlockWriter& w, Status error) {
  if (error && !w.failure) w.failure = error;
  return w.failure;
}

}  // namespace

void Lzma2BlockWriterDeleter::operator()(Lzma2BlockWriter* writer) const { delete writer; }

size_t Lzma2BlockSize(uint32_t dictionarySize) {
  // Twice the dictionary keeps the ratio close to one stream's; below 1 MiB
  // the chunk headers and the cold start of each block start to count.
  return std::max<size_t>(size_t{2} * dictionarySize, size_t{1} << 20);
}

Status CreateLzma2BlockWriter(const void* lzmaOptions, uint32_t threads, BlockSink sink, void* context,
                              Lzma2BlockWriterPtr& out) {
  out.reset();
  if (!sink) return status::kInvalidParameter;
  Lzma2BlockWriterPtr w(new (std::nothrow) Lzma2BlockWriter);
  if (!w) return status::kNotEnoughMemory;
  std::memcpy(&w->options, lzmaOptions, sizeof(w->options));
  w->blockSize = Lzma2BlockSize(w->options.dict_size);
  w->sink = sink;
  w->context = context;
  w->filling.reserve(w->blockSize);
  w->pool = std::make_unique<OrderedWork>(ChooseThreads(threads, w->filters, w->blockSize));
  out = std::move(w);
  return 0;
}

Status WriteLzma2Blocks(Lzma2BlockWriter& w, const uint8_t* data, size_t count) {
  if (w.failure) return w.failure;
  while (count > 0) {
    size_t take = std::min(count, w.blockSize - w.filling.size());
    w.filling.insert(w.filling.end(), data, data + take);
    data += take;
    count -= take;
    if (w.filling.size() == w.blockSize) {
      if (Status error = Fail(w, CutBlock(w))) return error;
    }
  }
  return 0;
}

Status FinishLzma2Blocks(Lzma2BlockWriter& w) {
  if (w.failure) return w.failure;
  // An empty stream still needs its end marker: one empty block gives it.
  if (!w.filling.empty() || w.blocks.empty()) Submit(w);
  while (!w.blocks.empty()) {
    if (Status error = Fail(w, HandOutOldest(w, w.blocks.size() == 1))) return error;
  }
  return 0;
}

bool ReadLzma2ChunkHeader(const uint8_t* data, size_t count, Lzma2Chunk& chunk, bool& invalid) {
  invalid = false;
  chunk = Lzma2Chunk{};
  if (count < 1) return false;
  const uint8_t control = data[0];
  if (control == 0x00) {
    chunk.headerSize = 1;
    chunk.end = true;
    return true;
  }
  if (control == 0x01 || control == 0x02) {
    if (count < 3) return false;
    chunk.headerSize = 3;
    chunk.unpackedSize = chunk.packedSize = ((size_t{data[1]} << 8) | data[2]) + 1;
    chunk.dictionaryReset = control == 0x01;
    return true;
  }
  if (control < 0x80) {
    invalid = true;
    return false;
  }
  chunk.headerSize = control >= 0xC0 ? 6 : 5;
  if (count < chunk.headerSize) return false;
  chunk.unpackedSize = ((size_t{control & 0x1Fu} << 16) | (size_t{data[1]} << 8) | data[2]) + 1;
  chunk.packedSize = ((size_t{data[3]} << 8) | data[4]) + 1;
  chunk.dictionaryReset = control >= 0xE0;
  return true;
}

}  // namespace vel
