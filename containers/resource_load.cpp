#include "containers/resource_load.h"

#include <cstring>

#include "containers/lzma_raw.h"
#include "containers/resource_container.h"
#include "containers/resource_layout.h"
#include "containers/resource_modules.h"

namespace vel {

namespace L = resource_layout;

namespace {

ResourceContainerBlock CopyBlock(const uint8_t* data, size_t size) {
  ResourceContainerBlock block(static_cast<uint8_t*>(MemAlloc(size, 0)));
  if (block) std::memcpy(block.get(), data, size);
  return block;
}

DWORD LoadLzma(const uint8_t* data, size_t size, ResourceContainerBlock* out) {
  const uint32_t uncompressed = L::Get(data, L::kLzmaUncompressedSize);
  // Too small for a container header, or more than any container needs: the
  // field is outside the checksum, so this is a corrupt header.
  if (uncompressed < L::kContainerHeaderSize || uncompressed > L::kMaxUnpackedSize) return ERROR_INVALID_DATA;
  ResourceContainerBlock block(static_cast<uint8_t*>(MemAlloc(uncompressed, kMemZero)));
  if (!block) return ERROR_OUTOFMEMORY;
  uint8_t properties[5];
  std::memcpy(properties, data + L::kLzmaProperties.offset, sizeof properties);
  size_t produced = 0;
  DWORD error = LzmaRawDecode(properties, data + L::kLzmaHeaderSize, size - L::kLzmaHeaderSize, block.get(),
                              uncompressed, &produced);
  if (error) return error;
  error = VerifyContainer(block.get(), produced);
  if (error) return error;
  *out = std::move(block);
  return 0;
}

}  // namespace

DWORD LoadResourceContainerFromMemory(const uint8_t* data, size_t size, ResourceContainerBlock* out) {
  out->reset();
  uint32_t tag = 0;
  DWORD error = VerifyWrapper(data, size, &tag);
  if (error) return error;
  const uint32_t headerSize = L::Get(data, L::kHeaderSize);
  if (tag == L::kTagLzma) return LoadLzma(data, size, out);
  if (tag == L::kTagPlain) {
    ResourceContainerBlock block = CopyBlock(data + headerSize, size - headerSize);
    if (!block) return ERROR_OUTOFMEMORY;
    error = VerifyContainer(block.get(), size - headerSize);
    if (error) return error;
    *out = std::move(block);
    return 0;
  }
  if (tag == L::kTagContainer) {
    ResourceContainerBlock block = CopyBlock(data, size);  // header and payload
    if (!block) return ERROR_OUTOFMEMORY;
    *out = std::move(block);
    return 0;
  }
  return ERROR_BAD_FORMAT;  // "rzip" is recognised but has no decoder here
}

DWORD LoadResourceContainer(HMODULE module, uint16_t id, ResourceContainerBlock* out) {
  out->reset();
  ModuleResource resource;
  if (!FindModuleResource(module, MAKEINTRESOURCEW(kResourceContainerType), MAKEINTRESOURCEW(id), &resource))
    return GetLastError();  // 1814 when absent, 13 when its data entry leaves the image
  return LoadResourceContainerFromMemory(resource.data, resource.size, out);
}

}  // namespace vel
