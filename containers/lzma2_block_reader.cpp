#include "containers/lzma2_block_reader.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "containers/archive_decoder.h"
#include "containers/lzma2_blocks.h"
#include "runtime/ordered_work.h"

namespace vel {

namespace {

constexpr size_t kInputPiece = 64 * 1024;
// Below this a stream decodes in a moment on one thread, and its pieces
// would cost more memory than they save time.
constexpr uint64_t kParallelFrom = 48u << 20;
// What the pieces in flight may hold, decoded and compressed, with the
// decoders' dictionaries.
constexpr uint64_t kPieceBudget = 192u << 20;
constexpr uint32_t kMaxDecodeThreads = 8;

// A piece is held whole; one much bigger than the writer's blocks (another
// writer's stream, reset rarely or never) goes on as one stream.
size_t MaxPieceBytes(uint32_t dictionarySize) { return 3 * Lzma2BlockSize(dictionarySize); }

struct Piece {
  std::vector<uint8_t> packed;  // its chunks; the end marker is appended when it is cut
  size_t unpacked = 0;
  std::vector<uint8_t> out;
  bool decoded = false;  // out holds all of it
};

void DecodePiece(const lzma_filter* filters, Piece& piece) {
  piece.out.resize(piece.unpacked);
  size_t inPos = 0, outPos = 0;
  lzma_ret rc = lzma_raw_buffer_decode(filters, nullptr, piece.packed.data(), &inPos, piece.packed.size(),
                                       piece.out.data(), &outPos, piece.out.size());
  piece.decoded = rc == LZMA_OK && outPos == piece.unpacked && inPos == piece.packed.size();
  if (!piece.decoded) std::vector<uint8_t>().swap(piece.out);
}

}  // namespace

struct Lzma2BlockReader {
  lzma_options_lzma options{};
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  size_t maxPiece = 0;
  Piece filling;        // the piece being cut
  size_t parseAt = 0;   // offset in filling.packed of the next chunk header
  bool streamEnd = false;  // the end marker was seen
  bool giveUp = false;     // the stream cannot be cut further
  Status readError = 0;     // what stopped the reading ahead
  std::deque<std::unique_ptr<Piece>> pieces;  // cut, with the pool, not handed on completely
  bool frontCollected = false;
  size_t frontAt = 0;  // bytes of the front piece handed on
  std::unique_ptr<OrderedWork> pool;  // last: its threads stop before the pieces go
};

namespace {

void SubmitFilling(Lzma2BlockReader& b) {
  auto piece = std::make_unique<Piece>(std::move(b.filling));
  b.filling = Piece{};
  piece->packed.push_back(0);  // the end marker a piece's own decoder needs
  Piece* job = piece.get();
  const lzma_filter* filters = b.filters;
  b.pieces.push_back(std::move(piece));
  b.pool->Submit([filters, job] { DecodePiece(filters, *job); });
}

// One step of cutting: a chunk header looked at, or more input read;
// progressed stays false when nothing could be done (input not to be read now).
void CutStep(Lzma2BlockReader& b, ArchiveReader& reader, bool mayOpenVolume, bool& progressed) {
  progressed = false;
  Piece& f = b.filling;
  Lzma2Chunk chunk;
  bool invalid = false;
  bool known = f.packed.size() > b.parseAt &&
               ReadLzma2ChunkHeader(f.packed.data() + b.parseAt, f.packed.size() - b.parseAt, chunk, invalid);
  if (invalid) {
    b.giveUp = true;  // a plain decoding reports it where it is
    return;
  }
  if (!known) {
    if (!mayOpenVolume && reader.volumeRemaining == 0) return;
    const uint8_t* data = nullptr;
    size_t count = 0;
    if (Status error = ReadArchiveData(reader, kInputPiece, data, count)) {
      // Met later, where the data needs it: the pieces before decode first.
      b.readError = error;
      b.giveUp = true;
      return;
    }
    f.packed.insert(f.packed.end(), data, data + count);
    progressed = true;
    return;
  }
  progressed = true;
  if (chunk.end) {
    f.packed.resize(b.parseAt);
    b.streamEnd = true;
    SubmitFilling(b);
    return;
  }
  if (chunk.dictionaryReset && b.parseAt > 0) {
    Piece next;
    next.packed.assign(f.packed.begin() + static_cast<ptrdiff_t>(b.parseAt), f.packed.end());
    f.packed.resize(b.parseAt);
    SubmitFilling(b);
    b.filling = std::move(next);
    b.parseAt = 0;
    return;
  }
  b.parseAt += chunk.headerSize + chunk.packedSize;
  f.unpacked += chunk.unpackedSize;
  if (f.unpacked > b.maxPiece) b.giveUp = true;
  return;
}

// Cuts until the pool has a piece more than threads, or until input would
// have to come from a volume not open yet while something is still queued.
void Cut(Lzma2BlockReader& b, ArchiveReader& reader) {
  while (!b.streamEnd && !b.giveUp && b.pieces.size() <= b.pool->Threads()) {
    bool progressed = false;
    CutStep(b, reader, b.pieces.empty(), progressed);
    if (!progressed) break;
  }
}

// Everything held, from the front piece on, as the one stream it came from.
void HandBack(Lzma2BlockReader& b, BlockHandBack& back) {
  while (b.pool->CollectOldest()) {
  }
  std::vector<uint8_t>& tail = back.bytes;
  tail.clear();
  back.readError = b.readError;
  for (auto& piece : b.pieces) {
    bool realEnd = b.streamEnd && piece == b.pieces.back();
    tail.insert(tail.end(), piece->packed.begin(), piece->packed.end() - (realEnd ? 0 : 1));
  }
  tail.insert(tail.end(), b.filling.packed.begin(), b.filling.packed.end());
  b.pieces.clear();
  b.filling = Piece{};
}

}  // namespace

void Lzma2BlockReaderDeleter::operator()(Lzma2BlockReader* reader) const { delete reader; }

Status CreateLzma2BlockReader(uint8_t properties, uint32_t threads, Lzma2BlockReaderPtr& out) {
  out.reset();
  lzma_filter filter{LZMA_FILTER_LZMA2, nullptr};
  if (properties > 40 || lzma_properties_decode(&filter, nullptr, &properties, 1) != LZMA_OK)
    return status::kUnsupportedCompression;
  Lzma2BlockReaderPtr b(new (std::nothrow) Lzma2BlockReader);
  if (b) b->options = *static_cast<lzma_options_lzma*>(filter.options);
  free(filter.options);  // allocated by liblzma with malloc
  if (!b) return status::kNotEnoughMemory;
  b->maxPiece = MaxPieceBytes(b->options.dict_size);
  b->pool = std::make_unique<OrderedWork>(std::max(1u, threads));
  out = std::move(b);
  return 0;
}

Status ReadLzma2Blocks(Lzma2BlockReader& b, ArchiveReader& reader, uint8_t* out, size_t n, size_t& produced,
                       BlockReadState& state, BlockHandBack& back) {
  produced = 0;
  state = BlockReadState::kMore;
  while (produced < n) {
    Cut(b, reader);
    if (b.pieces.empty()) {
      if (b.streamEnd) {
        state = BlockReadState::kEnded;
        return 0;
      }
      state = BlockReadState::kHandBack;
      HandBack(b, back);
      return 0;
    }
    Piece& front = *b.pieces.front();
    if (!b.frontCollected) {
      b.pool->CollectOldest();
      b.frontCollected = true;
    }
    if (!front.decoded) {
      state = BlockReadState::kHandBack;
      HandBack(b, back);
      return 0;
    }
    size_t take = std::min(n - produced, front.out.size() - b.frontAt);
    std::copy_n(front.out.data() + b.frontAt, take, out + produced);
    produced += take;
    b.frontAt += take;
    if (b.frontAt == front.out.size()) {
      b.pieces.pop_front();
      b.frontCollected = false;
      b.frontAt = 0;
    }
  }
  return 0;
}

uint32_t Lzma2DecodeThreads(uint64_t firstVolumeBytes, uint8_t properties) {
  if (properties > 40) return 0;
  // The dictionary size the property byte stands for; one the plain decoder
  // refuses is refused there.
  uint64_t dictionary = (2ull | (properties & 1u)) << (properties / 2 + 11);
  if (dictionary > kMaxLzmaDictionary) return 0;
  uint32_t forced = 0;
  if (ForcedThreads(forced)) return forced > 1 ? forced : 0;
  if (firstVolumeBytes < kParallelFrom) return 0;
  uint64_t perThread = 3 * Lzma2BlockSize(static_cast<uint32_t>(std::min<uint64_t>(dictionary, UINT32_MAX)));
  uint64_t fits = kPieceBudget / perThread;
  uint32_t threads = std::min({ProcessorCount(), kMaxDecodeThreads, static_cast<uint32_t>(fits)});
  return threads > 1 ? threads : 0;
}

}  // namespace vel
