// LZMA2 written in blocks on several threads: the stream is the same for any
// number of threads, a plain single-threaded raw decoder reads it back, and
// every block opens with a dictionary reset that a reader can find from the
// chunk headers alone.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "containers/archive_encoder.h"
#include "containers/archive_entry.h"
#include "containers/archive_layout.h"
#include "containers/lzma2_blocks.h"
#include "runtime/runtime_context.h"
#include "tests/containers/archive_test_support.h"
#include "tests/runtime/scratch_folder.h"

namespace vel {
namespace {

// Text, runs and noise mixed, so that chunks of every kind appear.
std::vector<uint8_t> Payload(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    switch ((i >> 14) % 3) {
      case 0: data[i] = static_cast<uint8_t>("installer block text "[i % 21]); break;
      case 1: data[i] = static_cast<uint8_t>(seed >> 24); break;
      default: data[i] = static_cast<uint8_t>(i / 4096); break;
    }
  }
  return data;
}

DWORD Collect(void* context, const uint8_t* data, size_t count) {
  auto& out = *static_cast<std::vector<uint8_t>*>(context);
  out.insert(out.end(), data, data + count);
  return 0;
}

// The stream as the archive writer hands it out: property byte, then chunks.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, uint32_t dictionary, uint32_t threads,
                            size_t piece = 100000) {
  std::vector<uint8_t> out;
  ArchiveEncoderPtr encoder;
  EXPECT_EQ(CreateArchiveEncoder(kTagLzma2, 6, dictionary, threads, Collect, &out, encoder), 0u);
  for (size_t at = 0; at < input.size(); at += piece)
    EXPECT_EQ(EncodeArchiveData(*encoder, input.data() + at, std::min(piece, input.size() - at)), 0u);
  EXPECT_EQ(FinishArchiveEncoder(*encoder), 0u);
  return out;
}

std::vector<uint8_t> DecodePlain(const std::vector<uint8_t>& stream, size_t expected) {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  EXPECT_EQ(lzma_properties_decode(&filters[0], nullptr, stream.data(), 1), LZMA_OK);
  std::vector<uint8_t> out(expected + 1);
  size_t inPos = 1, outPos = 0;
  lzma_ret rc = lzma_raw_buffer_decode(filters, nullptr, stream.data(), &inPos, stream.size(), out.data(), &outPos,
                                       out.size());
  free(filters[0].options);
  EXPECT_EQ(rc, LZMA_OK);
  EXPECT_EQ(inPos, stream.size()) << "bytes after the end marker";
  out.resize(outPos);
  return out;
}

// Offsets (in the uncompressed stream) at which a chunk resets the dictionary.
std::vector<size_t> ResetOffsets(const std::vector<uint8_t>& stream) {
  std::vector<size_t> resets;
  size_t at = 1, unpacked = 0;
  for (;;) {
    Lzma2Chunk chunk;
    bool invalid = false;
    EXPECT_TRUE(ReadLzma2ChunkHeader(stream.data() + at, stream.size() - at, chunk, invalid)) << at;
    EXPECT_FALSE(invalid);
    if (invalid || chunk.headerSize == 0 || chunk.end) break;
    if (chunk.dictionaryReset) resets.push_back(unpacked);
    at += chunk.headerSize + chunk.packedSize;
    unpacked += chunk.unpackedSize;
  }
  EXPECT_EQ(at + 1, stream.size()) << "the end marker closes the stream";
  return resets;
}

TEST(Lzma2Blocks, SameStreamForAnyThreadCountAndReadableByAPlainDecoder) {
  const uint32_t dictionary = 256 * 1024;
  const size_t block = Lzma2BlockSize(dictionary);
  const std::vector<uint8_t> input = Payload(block * 3 + block / 2);
  const std::vector<uint8_t> one = Encode(input, dictionary, 1);
  for (uint32_t threads : {2u, 4u, 0u}) EXPECT_EQ(Encode(input, dictionary, threads, 7777), one) << threads;
  EXPECT_EQ(DecodePlain(one, input.size()), input);
  EXPECT_EQ(ResetOffsets(one), (std::vector<size_t>{0, block, 2 * block, 3 * block}));
}

TEST(Lzma2Blocks, EdgesOfTheBlockSize) {
  const uint32_t dictionary = 64 * 1024;
  const size_t block = Lzma2BlockSize(dictionary);
  struct Case {
    size_t size;
    size_t resets;
  } cases[] = {{0, 0}, {1, 1}, {block - 1, 1}, {block, 1}, {block + 1, 2}, {2 * block, 2}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> input = Payload(c.size);
    for (uint32_t threads : {1u, 3u}) {
      const std::vector<uint8_t> stream = Encode(input, dictionary, threads, block);
      EXPECT_EQ(DecodePlain(stream, input.size()), input) << c.size;
      EXPECT_EQ(ResetOffsets(stream).size(), c.resets) << c.size << " threads " << threads;
    }
  }
}

// What a reading of the archive gives, entry by entry: whether the data came
// out whole, and the code the reading ended with.
struct Reading {
  std::vector<bool> whole;
  DWORD end = 0;
  bool operator==(const Reading&) const = default;
};

Reading ReadAll(const std::wstring& first, const std::vector<test::SampleEntry>& entries, const char* threads) {
  SetEnvironmentVariableA("VEL_THREADS", threads);
  test::Callbacks c;
  c.folder = test::FolderOf(first);
  ArchiveReader reader;
  test::InstallCallbacks(reader, c);
  Reading r;
  r.end = OpenArchiveReader(reader, first.c_str(), nullptr, 0, 0);
  for (size_t k = 0; !r.end; ++k) {
    EntryHeader h;
    r.end = NextEntry(reader, h);
    if (r.end) break;
    std::vector<uint8_t> data;
    r.end = test::ReadEntryThroughStream(reader, h, data);
    r.whole.push_back(k < entries.size() && data == entries[k].data);
  }
  SetEnvironmentVariableA("VEL_THREADS", nullptr);
  return r;
}

// Decoded on threads, an archive of many blocks gives what a plain reading
// gives, also when it is damaged: the same entries whole, the same code at
// the same place.
TEST(Lzma2Blocks, ReadingOnThreadsGivesWhatAPlainReadingGives) {
  ASSERT_EQ(RuntimeInit(), 0u);
  ScratchFolder scratch(L"lzma2_blocks");
  std::vector<test::SampleEntry> entries;
  for (uint32_t i = 0; i < 8; ++i) entries.push_back(test::MakeEntry(0x100 + i, 600000 + i * 1111, 40 + i));
  const std::wstring first = scratch / L"a.vez";
  for (uint64_t volumeLimit : {uint64_t{0}, uint64_t{900000}}) {
    ArchiveWriterOptions options;
    options.formatTag = kTagLzma2;
    options.dictionarySize = 64 * 1024;
    options.path = first.c_str();
    options.volumeSizeLimit = volumeLimit;
    std::vector<std::wstring> paths;
    ASSERT_EQ(test::WriteArchive(options, entries, &paths), 0u);
    const std::vector<uint8_t> intact = test::ReadWholeFile(paths[0]);
    const Reading plain = ReadAll(first, entries, "1");
    EXPECT_EQ(plain.whole, std::vector<bool>(entries.size(), true));
    EXPECT_EQ(plain.end, static_cast<DWORD>(ERROR_HANDLE_EOF));
    EXPECT_EQ(ReadAll(first, entries, "4"), plain) << volumeLimit;
    // Damage in the first volume, at the start, in the middle and near the
    // end of the compressed data, and the volume cut short.
    for (double at : {0.05, 0.4, 0.7, 0.97, -0.6}) {
      std::vector<uint8_t> damaged = intact;
      size_t offset = static_cast<size_t>((at < 0 ? -at : at) * static_cast<double>(intact.size()));
      if (at < 0) {
        damaged.resize(offset);
      } else {
        damaged[offset] ^= 0x5A;
      }
      test::WriteWholeFile(paths[0], damaged);
      const Reading expected = ReadAll(first, entries, "1");
      EXPECT_EQ(ReadAll(first, entries, "4"), expected) << "damage at " << at << ", volumes " << volumeLimit;
    }
    test::WriteWholeFile(paths[0], intact);
  }
}

}  // namespace
}  // namespace vel
