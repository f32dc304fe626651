#include "containers/archive_decoder.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "containers/lzma2_block_reader.h"

namespace vel {

// One decoder: the operations of its format and the state of either library.
struct DecoderOps {
  uint32_t tag;
  Status (*init)(ArchiveReader& reader, ArchiveDecoder& decoder);
  // One call of the library on the input at hand; produced and consumed bytes
  // are accounted in decoder; ended is set at the end of the stream.
  Status (*step)(ArchiveDecoder& decoder, uint8_t* out, size_t n, size_t& produced);
  void (*end)(ArchiveDecoder& decoder);
  Status stalled;  // the library neither took input nor gave output although it had both
};

struct ArchiveDecoder {
  const DecoderOps* ops = nullptr;
  const uint8_t* in = nullptr;  // input at hand, inside the volume stream's buffer
  size_t inCount = 0;
  bool ended = false;
  bool live = false;        // the library's stream was initialised
  uint32_t trailerLeft = 0;  // zlib: bytes of the Adler-32 still to read
  z_stream z{};
  lzma_stream lz = LZMA_STREAM_INIT;
  // LZMA2 on threads while the stream allows it; then the bytes it handed
  // back, as the input of one stream.
  Lzma2BlockReaderPtr blocks;
  uint8_t properties = 0;
  BlockHandBack tail;
};

namespace {

constexpr size_t kInputChunk = 64 * 1024;

// Reads exactly n leading bytes through the volume data (they may cross volumes).
Status ReadLeadingBytes(ArchiveReader& reader, uint8_t* out, size_t n) {
  while (n > 0) {
    const uint8_t* data = nullptr;
    size_t count = 0;
    if (Status error = ReadArchiveData(reader, n, data, count)) return error;
    std::copy(data, data + count, out);
    out += count;
    n -= count;
  }
  return 0;
}

// zlib: the two-byte header is checked here and the Deflate data decoded raw,
// so that the Adler-32 at the end is read but not compared.
Status ZlibInit(ArchiveReader& reader, ArchiveDecoder& d) {
  uint8_t header[2];
  if (Status error = ReadLeadingBytes(reader, header, 2)) return error;
  unsigned cmf = header[0], flg = header[1];
  if ((cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
    return status::kUnsupportedCompression;
  if (inflateInit2(&d.z, -static_cast<int>((cmf >> 4) + 8)) != Z_OK) return status::kUnsupportedCompression;
  d.live = true;
  return 0;
}

Status ZlibStep(ArchiveDecoder& d, uint8_t* out, size_t n, size_t& produced) {
  produced = 0;
  if (d.trailerLeft) {
    size_t take = std::min<size_t>(d.trailerLeft, d.inCount);
    d.in += take;
    d.inCount -= take;
    d.trailerLeft -= static_cast<uint32_t>(take);
    d.ended = d.trailerLeft == 0;
    return 0;
  }
  // zlib counts in 32 bits on Windows.
  d.z.next_in = const_cast<Bytef*>(d.in);
  d.z.avail_in = static_cast<uInt>(std::min<size_t>(d.inCount, UINT_MAX));
  d.z.next_out = out;
  d.z.avail_out = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
  uInt inBefore = d.z.avail_in, outBefore = d.z.avail_out;
  int rc = inflate(&d.z, Z_NO_FLUSH);
  size_t consumed = inBefore - d.z.avail_in;
  d.in += consumed;
  d.inCount -= consumed;
  produced = outBefore - d.z.avail_out;
  switch (rc) {
    case Z_OK:
    case Z_BUF_ERROR:  // no progress without more input
      return 0;
    case Z_STREAM_END:
      d.trailerLeft = 4;
      return 0;
    case Z_MEM_ERROR:
      return status::kNotEnoughMemory;
    default:
      return status::kReadFault;  // any corrupt data
  }
}

void ZlibEnd(ArchiveDecoder& d) { inflateEnd(&d.z); }

// LZMA1 and LZMA2: the property bytes open the stream.
Status StartLzma(ArchiveDecoder& d, lzma_vli filterId, const uint8_t* properties, size_t propertySize) {
  if (filterId == LZMA_FILTER_LZMA2 && properties[0] > 40) return status::kUnsupportedCompression;
  lzma_filter filters[2] = {{filterId, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, propertySize) != LZMA_OK)
    return status::kUnsupportedCompression;
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  bool accepted = options->dict_size <= kMaxLzmaDictionary;
  lzma_ret rc = accepted ? lzma_raw_decoder(&d.lz, filters) : LZMA_OPTIONS_ERROR;
  free(options);  // allocated by liblzma with malloc
  if (rc != LZMA_OK) return status::kUnsupportedCompression;
  d.live = true;
  return 0;
}

Status Lzma1Init(ArchiveReader& reader, ArchiveDecoder& d) {
  uint8_t properties[5];
  if (Status error = ReadLeadingBytes(reader, properties, sizeof(properties))) return error;
  return StartLzma(d, LZMA_FILTER_LZMA1, properties, sizeof(properties));
}

Status Lzma2Init(ArchiveReader& reader, ArchiveDecoder& d) {
  if (Status error = ReadLeadingBytes(reader, &d.properties, 1)) return error;
  // Dictionaries too big to decode on threads within their budget (and
  // those refused) take the plain path.
  uint32_t threads = Lzma2DecodeThreads(reader.volumeRemaining, d.properties);
  if (threads == 0) return StartLzma(d, LZMA_FILTER_LZMA2, &d.properties, 1);
  return CreateLzma2BlockReader(d.properties, threads, d.blocks);
}

Status LzmaStep(ArchiveDecoder& d, uint8_t* out, size_t n, size_t& produced) {
  d.lz.next_in = d.in;
  d.lz.avail_in = d.inCount;
  d.lz.next_out = out;
  d.lz.avail_out = n;
  lzma_ret rc = lzma_code(&d.lz, LZMA_RUN);
  d.in = d.lz.next_in;
  d.inCount = d.lz.avail_in;
  produced = n - d.lz.avail_out;
  if (rc == LZMA_STREAM_END) {
    d.ended = true;
    return 0;
  }
  return rc == LZMA_OK ? 0 : LzmaErrorCode(rc);
}

void LzmaEnd(ArchiveDecoder& d) { lzma_end(&d.lz); }

constexpr DecoderOps kDecoders[] = {
    {kTagZlib, ZlibInit, ZlibStep, ZlibEnd, status::kReadFault},
    {kTagLzma, Lzma1Init, LzmaStep, LzmaEnd, status::kHandleEof},
    {kTagLzma2, Lzma2Init, LzmaStep, LzmaEnd, status::kHandleEof},
};

}  // namespace

void ArchiveDecoderDeleter::operator()(ArchiveDecoder* decoder) const {
  if (decoder && decoder->live) decoder->ops->end(*decoder);
  delete decoder;
}

Status LzmaErrorCode(int lzmaResult) {
  switch (lzmaResult) {
    case LZMA_OK:
    case LZMA_STREAM_END:
      return 0;
    case LZMA_DATA_ERROR:
    case LZMA_FORMAT_ERROR:
      return status::kInvalidData;
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
      return status::kNotEnoughMemory;
    case LZMA_OPTIONS_ERROR:
      return status::kCallNotImplemented;
    case LZMA_PROG_ERROR:
      return status::kInvalidParameter;
    case LZMA_BUF_ERROR:
      return status::kHandleEof;
    default:
      return status::kGenFailure;
  }
}

Status CreateArchiveDecoder(ArchiveReader& reader, uint32_t tag, ArchiveDecoderPtr& out) {
  out.reset();
  const DecoderOps* ops = nullptr;
  for (const DecoderOps& candidate : kDecoders)
    if (candidate.tag == tag) ops = &candidate;
  if (!ops) return status::kUnsupportedCompression;
  ArchiveDecoderPtr decoder(new (std::nothrow) ArchiveDecoder);
  if (!decoder) return status::kNotEnoughMemory;
  decoder->ops = ops;
  if (Status error = ops->init(reader, *decoder)) return error;
  out = std::move(decoder);
  return 0;
}

namespace {

// The stream on threads; when the block reader hands back, the plain decoder
// takes its bytes as input and carries on.
Status DecodeBlocks(ArchiveReader& reader, ArchiveDecoder& d, uint8_t* out, size_t n, size_t& produced) {
  BlockReadState state = BlockReadState::kMore;
  if (Status error = ReadLzma2Blocks(*d.blocks, reader, out, n, produced, state, d.tail)) return error;
  if (state == BlockReadState::kEnded) d.ended = true;
  if (state != BlockReadState::kHandBack) return 0;
  d.blocks.reset();
  if (Status error = StartLzma(d, LZMA_FILTER_LZMA2, &d.properties, 1)) return error;
  d.in = d.tail.bytes.data();
  d.inCount = d.tail.bytes.size();
  return 0;
}

}  // namespace

Status DecodeArchiveData(ArchiveReader& reader, ArchiveDecoder& d, uint8_t* out, size_t n, size_t& produced) {
  produced = 0;
  if (d.blocks) {
    if (Status error = DecodeBlocks(reader, d, out, n, produced)) return error;
    if (produced == n) return 0;
  }
  while (produced < n) {
    if (d.ended) return status::kHandleEof;
    size_t made = 0, held = d.inCount;
    // The library runs first on what it holds, so that a stream that ends in
    // the decoder's own state never asks for a volume beyond the last one.
    if (Status error = d.ops->step(d, out + produced, n - produced, made)) {
      produced += made;
      return error;
    }
    produced += made;
    if (made == 0 && !d.ended) {
      if (held > 0 && d.inCount == held) return d.ops->stalled;
      if (d.inCount == 0) {
        if (Status error = d.tail.readError) return error;
        if (Status error = ReadArchiveData(reader, kInputChunk, d.in, d.inCount)) return error;
      }
    }
  }
  return 0;
}

}  // namespace vel
