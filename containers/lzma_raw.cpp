/*
 * Decodes and encodes headerless LZMA1 streams with the whole input and output in memory. Both
 * directions set up a liblzma filter chain, start a coder held by LzmaStream and drive lzma_code
 * with LZMA_FINISH. The encoder writes no end marker, so the caller has to keep the uncompressed
 * size along with the 5 property bytes and give both to the decoder.
 */
#include "containers/lzma_raw.h"

#include <lzma.h>

#include <cstdlib>
#include <memory>

namespace vel {

namespace {

Status MapLzmaError(lzma_ret ret) {
  switch (ret) {
    case LZMA_OK:
    case LZMA_STREAM_END:
      return 0;
    case LZMA_DATA_ERROR:
      return status::kInvalidData;
    case LZMA_MEM_ERROR:
      return status::kOutofmemory;
    case LZMA_OPTIONS_ERROR:
      return status::kUnsupportedCompression;
    case LZMA_BUF_ERROR:
      return status::kHandleEof;
    default:
      return status::kGenFailure;
  }
}

// lzma_stream that is always ended.
struct LzmaStream {
  lzma_stream stream = LZMA_STREAM_INIT;
  // lzma_end accepts a stream no coder was set up on, so early returns need no special case.
  ~LzmaStream() { lzma_end(&stream); }
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

Status LzmaRawDecode(const uint8_t properties[5], const uint8_t* input, size_t inputSize, uint8_t* output,
                     size_t outputSize, size_t* produced) {
  *produced = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = lzma_properties_decode(&filters[0], nullptr, properties, 5);
  if (ret != LZMA_OK) return MapLzmaError(ret);
  // liblzma allocated the options with malloc. filters[0] still points at them, so the changes
  // below reach the decoder.
  std::unique_ptr<lzma_options_lzma, FreeDeleter> options(static_cast<lzma_options_lzma*>(filters[0].options));
  // The stream cannot refer further back than the bytes it produced, so a
  // dictionary larger than the output only costs memory; the property bytes
  // are untrusted and may name up to 4 GiB.
  const size_t dictionaryCap = outputSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : outputSize;
  // An output of 100 bytes with a 64 MiB dictionary gets LZMA_DICT_SIZE_MIN. The cast cannot
  // truncate, as the cap is below a 32-bit value here.
  if (options->dict_size > dictionaryCap) options->dict_size = uint32_t(dictionaryCap);
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(*options, uint64_t(outputSize));

  LzmaStream s;
  ret = lzma_raw_decoder(&s.stream, filters);
  if (ret != LZMA_OK) return MapLzmaError(ret);
  s.stream.next_in = input;
  s.stream.avail_in = inputSize;
  s.stream.next_out = output;
  s.stream.avail_out = outputSize;
  do {
    // With truncated input a call that can make no progress ends in LZMA_BUF_ERROR, which leaves
    // the loop and maps to kHandleEof.
    ret = lzma_code(&s.stream, LZMA_FINISH);
  } while (ret == LZMA_OK && s.stream.avail_out > 0);
  *produced = outputSize - s.stream.avail_out;
  if (s.stream.avail_out == 0) return 0;  // a full output buffer ends the stream
  if (ret == LZMA_STREAM_END) return 0;
  return MapLzmaError(ret);
}

Status LzmaRawEncode(const uint8_t* input, size_t inputSize, uint8_t propertyByte, uint32_t dictionarySize,
                     uint8_t properties[5], std::vector<uint8_t>* output) {
  output->clear();
  // The byte is (pb * 5 + lp) * 9 + lc: 93 gives lc 3, lp 0, pb 2.
  const uint32_t lc = propertyByte % 9;
  const uint32_t lp = (propertyByte / 9) % 5;
  const uint32_t pb = propertyByte / 45;
  if (propertyByte >= 9 * 5 * 5 || lc + lp > 4) return status::kUnsupportedCompression;

  lzma_options_lzma options{};
  // The preset fills in the match finder and search settings; it returns true on failure.
  if (lzma_lzma_preset(&options, 6)) return status::kGenFailure;
  options.lc = lc;
  options.lp = lp;
  options.pb = pb;
  options.dict_size = dictionarySize;
  options.ext_flags = 0;  // no end marker
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The property bytes are those of plain LZMA1: lc/lp/pb byte and dictionary size.
  lzma_filter plain{LZMA_FILTER_LZMA1, &options};
  lzma_ret ret = lzma_properties_encode(&plain, properties);
  if (ret != LZMA_OK) return MapLzmaError(ret);

  LzmaStream s;
  ret = lzma_raw_encoder(&s.stream, filters);
  if (ret != LZMA_OK) return MapLzmaError(ret);
  // Only a first guess, since the loop below doubles a full buffer: 1000 input bytes start with
  // 5221.
  output->resize(inputSize + inputSize / 8 + 4096);
  s.stream.next_in = input;
  s.stream.avail_in = inputSize;
  s.stream.next_out = output->data();
  s.stream.avail_out = output->size();
  for (;;) {
    ret = lzma_code(&s.stream, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) {
      output->clear();
      return MapLzmaError(ret);
    }
    if (s.stream.avail_out == 0) {
      const size_t used = output->size();
      output->resize(used * 2);
      // resize may move the buffer, so next_out is taken anew from data(), just past the bytes
      // already written.
      s.stream.next_out = output->data() + used;
      s.stream.avail_out = output->size() - used;
    }
  }
  output->resize(output->size() - s.stream.avail_out);
  return 0;
}

}  // namespace vel
