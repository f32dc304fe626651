/*
 * Turns a wrapper or a bare container in memory into one heap block owned by the caller. The outer
 * header and checksum are checked first, then the tag selects decompression, a copy of the payload
 * or a copy of the whole input. A container taken out of a wrapper is verified again, because the
 * outer check says nothing about the inner header. The output receives a block only on success.
 */
#include "containers/resource_load.h"

#include <cstring>

#include "containers/lzma_raw.h"
#include "containers/resource_container.h"
#include "containers/resource_layout.h"

namespace vel {

namespace L = resource_layout;

namespace {

ResourceContainerBlock CopyBlock(const uint8_t* data, size_t size) {
  ResourceContainerBlock block(static_cast<uint8_t*>(MemAlloc(size, 0)));
  if (block) std::memcpy(block.get(), data, size);
  return block;
}

Status LoadLzma(const uint8_t* data, size_t size, ResourceContainerBlock* out) {
  const uint32_t uncompressed = L::Get(data, L::kLzmaUncompressedSize);
  // Too small for a container header, or more than any container needs: the
  // field is outside the checksum, so this is a corrupt header.
  if (uncompressed < L::kContainerHeaderSize || uncompressed > L::kMaxUnpackedSize) return status::kInvalidData;
  ResourceContainerBlock block(static_cast<uint8_t*>(MemAlloc(uncompressed, kMemZero)));
  if (!block) return status::kOutofmemory;
  uint8_t properties[5];
  std::memcpy(properties, data + L::kLzmaProperties.offset, sizeof properties);
  size_t produced = 0;
  // The subtraction cannot wrap: VerifyWrapper accepts this tag only with header size 28, and only
  // if that fits in size.
  Status error = LzmaRawDecode(properties, data + L::kLzmaHeaderSize, size - L::kLzmaHeaderSize, block.get(),
                               uncompressed, &produced);
  if (error) return error;
  // Uses the number of bytes decoded, not the size promised, so the inner header must match what
  // was really produced.
  error = VerifyContainer(block.get(), produced);
  if (error) return error;
  *out = std::move(block);
  return 0;
}

}  // namespace

Status LoadResourceContainerFromMemory(const uint8_t* data, size_t size, ResourceContainerBlock* out) {
  // Frees any earlier block at once, so data must not point into it.
  out->reset();
  uint32_t tag = 0;
  Status error = VerifyWrapper(data, size, &tag);
  if (error) return error;
  const uint32_t headerSize = L::Get(data, L::kHeaderSize);
  if (tag == L::kTagLzma) return LoadLzma(data, size, out);
  if (tag == L::kTagPlain) {
    ResourceContainerBlock block = CopyBlock(data + headerSize, size - headerSize);
    if (!block) return status::kOutofmemory;
    error = VerifyContainer(block.get(), size - headerSize);
    if (error) return error;
    *out = std::move(block);
    return 0;
  }
  if (tag == L::kTagContainer) {
    // Needs no second check: VerifyWrapper has already accepted these same bytes as a container.
    ResourceContainerBlock block = CopyBlock(data, size);  // header and payload
    if (!block) return status::kOutofmemory;
    *out = std::move(block);
    return 0;
  }
  return status::kBadFormat;  // "rzip" is recognised but has no decoder here
}

}  // namespace vel
