/*
 * Compresses a byte stream in one of three formats and passes the result to a sink. The tag picks
 * a row of operations, and the loops in EncodeArchiveData and FinishArchiveEncoder call its step
 * until the input is used up or the stream has ended. Steps write into one 64 KiB buffer, which
 * Drain empties into the sink; LZMA2 blocks go to the sink directly, and only their property byte
 * passes through the buffer. Create the encoder, encode any number of pieces, then finish once.
 */
#include "containers/archive_encoder.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "containers/archive_decoder.h"
#include "containers/archive_layout.h"
#include "containers/lzma2_blocks.h"

namespace vel {

struct EncoderOps {
  uint32_t tag;
  Status (*init)(ArchiveEncoder& encoder, uint32_t level, uint32_t dictionarySize, uint32_t threads);
  // Runs the library once over the input at hand into the output buffer.
  Status (*step)(ArchiveEncoder& encoder, bool finish, bool& ended);
  void (*end)(ArchiveEncoder& encoder);
};

inline constexpr size_t kEncoderOutput = 64 * 1024;

struct ArchiveEncoder {
  const EncoderOps* ops = nullptr;
  EncoderSink sink = nullptr;
  void* context = nullptr;
  // Set only when init has succeeded, so the deleter never ends a library stream that was not
  // opened.
  bool live = false;
  const uint8_t* in = nullptr;
  size_t inCount = 0;
  uint8_t* out = nullptr;  // free part of buffer
  size_t outRoom = 0;
  z_stream z{};
  lzma_stream lz = LZMA_STREAM_INIT;
  Lzma2BlockWriterPtr blocks;  // LZMA2: the blocks compressed on several threads
  uint8_t buffer[kEncoderOutput];
};

namespace {

// Passes the filled part of the buffer to the sink and makes the whole buffer free again. An empty
// buffer causes no sink call; if the sink fails, the buffer stays as it was.
Status Drain(ArchiveEncoder& e) {
  size_t used = kEncoderOutput - e.outRoom;
  if (used) {
    if (Status error = e.sink(e.context, e.buffer, used)) return error;
  }
  e.out = e.buffer;
  e.outRoom = kEncoderOutput;
  return 0;
}

// 15 window bits make zlib write its own header and Adler-32 around the Deflate data, so no
// leading bytes are put into the buffer here.
Status ZlibInit(ArchiveEncoder& e, uint32_t level, uint32_t, uint32_t) {
  if (deflateInit2(&e.z, static_cast<int>(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return status::kNotEnoughMemory;
  e.live = true;
  return 0;
}

Status ZlibStep(ArchiveEncoder& e, bool finish, bool& ended) {
  e.z.next_in = const_cast<Bytef*>(e.in);
  // zlib counts in 32 bits, so a larger input is capped here and the loop in EncodeArchiveData
  // brings the rest. The output room never exceeds 64 KiB and needs no cap.
  e.z.avail_in = static_cast<uInt>(std::min<size_t>(e.inCount, UINT_MAX));
  e.z.next_out = e.out;
  e.z.avail_out = static_cast<uInt>(e.outRoom);
  uInt inBefore = e.z.avail_in, outBefore = e.z.avail_out;
  int rc = deflate(&e.z, finish ? Z_FINISH : Z_NO_FLUSH);
  e.in += inBefore - e.z.avail_in;
  e.inCount -= inBefore - e.z.avail_in;
  e.out += outBefore - e.z.avail_out;
  e.outRoom -= outBefore - e.z.avail_out;
  if (rc == Z_STREAM_END) ended = true;
  // Z_BUF_ERROR only means that this call could make no progress, so it does not end the encoding.
  return (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) ? 0 : status::kGenFailure;
}

void ZlibEnd(ArchiveEncoder& e) { deflateEnd(&e.z); }

// The options of a preset with the dictionary asked for; the property bytes
// that open the stream go into the output buffer.
Status LzmaOptions(ArchiveEncoder& e, lzma_vli filterId, uint32_t level, uint32_t dictionarySize,
                   lzma_options_lzma& options) {
  if (lzma_lzma_preset(&options, level)) return status::kInvalidParameter;
  if (dictionarySize) {
    // The upper bound is the decoder's own limit, so no archive is written that it would refuse
    // for its dictionary.
    if (dictionarySize < LZMA_DICT_SIZE_MIN || dictionarySize > kMaxLzmaDictionary) return status::kInvalidParameter;
    options.dict_size = dictionarySize;
  }
  lzma_filter filter{filterId, &options};
  uint32_t propertySize = 0;
  // LZMA1 has five property bytes and LZMA2 has one.
  uint8_t properties[5];
  if (lzma_properties_size(&propertySize, &filter) != LZMA_OK || propertySize > sizeof(properties) ||
      lzma_properties_encode(&filter, properties) != LZMA_OK)
    return status::kInvalidParameter;
  std::copy(properties, properties + propertySize, e.out);
  e.out += propertySize;
  e.outRoom -= propertySize;
  return 0;
}

// LZMA1 writes the end marker.
Status Lzma1Init(ArchiveEncoder& e, uint32_t level, uint32_t dictionarySize, uint32_t) {
  lzma_options_lzma options;
  if (Status error = LzmaOptions(e, LZMA_FILTER_LZMA1, level, dictionarySize, options)) return error;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret rc = lzma_raw_encoder(&e.lz, filters);
  if (rc != LZMA_OK) return LzmaErrorCode(rc);
  e.live = true;
  return 0;
}

// Blocks leave the writer only after the property bytes still in the buffer.
Status PutBlock(void* context, const uint8_t* data, size_t count) {
  // The context is the encoder itself, which stays at one heap address for its whole life. The
  // first block's Drain sends the property byte; later ones find the buffer empty.
  auto& e = *static_cast<ArchiveEncoder*>(context);
  if (Status error = Drain(e)) return error;
  return e.sink(e.context, data, count);
}

Status Lzma2Init(ArchiveEncoder& e, uint32_t level, uint32_t dictionarySize, uint32_t threads) {
  lzma_options_lzma options;
  if (Status error = LzmaOptions(e, LZMA_FILTER_LZMA2, level, dictionarySize, options)) return error;
  if (Status error = CreateLzma2BlockWriter(&options, threads, PutBlock, &e, e.blocks)) return error;
  e.live = true;
  return 0;
}

Status Lzma2Step(ArchiveEncoder& e, bool finish, bool& ended) {
  // Earlier steps have taken all input, so one call finishes the stream. If no block ever came
  // out, the property byte is still in the buffer and goes out with the last Drain in
  // FinishArchiveEncoder.
  if (finish) {
    ended = true;
    return FinishLzma2Blocks(*e.blocks);
  }
  Status error = WriteLzma2Blocks(*e.blocks, e.in, e.inCount);
  // The writer is given the whole input at once, so the loop in EncodeArchiveData runs a single
  // time for LZMA2.
  e.in += e.inCount;
  e.inCount = 0;
  return error;
}

void Lzma2End(ArchiveEncoder& e) { e.blocks.reset(); }

Status LzmaStep(ArchiveEncoder& e, bool finish, bool& ended) {
  e.lz.next_in = e.in;
  e.lz.avail_in = e.inCount;
  e.lz.next_out = e.out;
  e.lz.avail_out = e.outRoom;
  lzma_ret rc = lzma_code(&e.lz, finish ? LZMA_FINISH : LZMA_RUN);
  e.in = e.lz.next_in;
  e.inCount = e.lz.avail_in;
  e.out = e.lz.next_out;
  e.outRoom = e.lz.avail_out;
  if (rc == LZMA_STREAM_END) ended = true;
  return (rc == LZMA_OK || rc == LZMA_STREAM_END) ? 0 : LzmaErrorCode(rc);
}

void LzmaEnd(ArchiveEncoder& e) { lzma_end(&e.lz); }

constexpr EncoderOps kEncoders[] = {
    {kTagZlib, ZlibInit, ZlibStep, ZlibEnd},
    {kTagLzma, Lzma1Init, LzmaStep, LzmaEnd},
    {kTagLzma2, Lzma2Init, Lzma2Step, Lzma2End},
};

}  // namespace

void ArchiveEncoderDeleter::operator()(ArchiveEncoder* encoder) const {
  if (encoder && encoder->live) encoder->ops->end(*encoder);
  delete encoder;
}

Status CreateArchiveEncoder(uint32_t tag, uint32_t level, uint32_t dictionarySize, uint32_t threads, EncoderSink sink,
                            void* context, ArchiveEncoderPtr& out) {
  out.reset();
  const EncoderOps* ops = nullptr;
  for (const EncoderOps& candidate : kEncoders)
    if (candidate.tag == tag) ops = &candidate;
  if (!ops) return status::kUnsupportedCompression;
  // For liblzma the bound also keeps out preset flags, which are high bits of the same number.
  if (level > 9 || !sink) return status::kInvalidParameter;
  ArchiveEncoderPtr encoder(new (std::nothrow) ArchiveEncoder);
  if (!encoder) return status::kNotEnoughMemory;
  encoder->ops = ops;
  encoder->sink = sink;
  encoder->context = context;
  // The output position must be set before init, because the LZMA formats write their property
  // bytes there.
  encoder->out = encoder->buffer;
  encoder->outRoom = kEncoderOutput;
  if (Status error = ops->init(*encoder, level, dictionarySize, threads)) return error;
  out = std::move(encoder);
  return 0;
}

// Returns once all of data is consumed, but output that has not filled the buffer, or that the
// library still holds, waits for a later call. A count of 0 does nothing.
Status EncodeArchiveData(ArchiveEncoder& e, const uint8_t* data, size_t count) {
  e.in = data;
  e.inCount = count;
  while (e.inCount > 0) {
    bool ended = false;
    if (Status error = e.ops->step(e, false, ended)) return error;
    if (e.outRoom == 0) {
      if (Status error = Drain(e)) return error;
    }
  }
  return 0;
}

// Repeats the finishing step until the library reports the end, draining whenever the buffer is
// full and once more at the end. With 150000 bytes still to come and an empty buffer, zlib's
// output leaves as 65536, 65536 and 18928 bytes.
Status FinishArchiveEncoder(ArchiveEncoder& e) {
  e.in = nullptr;
  e.inCount = 0;
  for (bool ended = false; !ended;) {
    if (Status error = e.ops->step(e, true, ended)) return error;
    if (e.outRoom == 0 || ended) {
      if (Status error = Drain(e)) return error;
    }
  }
  return 0;
}

}  // namespace vel
