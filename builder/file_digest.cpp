/*
 * Computes SHA-1 digests of a memory block or of a file, which is streamed through a 1 MiB buffer
 * so that its size does not matter.
 */
#include "builder/file_digest.h"

#include <vector>

#include "builder/source_file.h"

namespace vel::builder {

Status DigestOfBytes(const void* data, size_t size, Sha1Digest& digest) {
  // Add's status can be dropped because Finish returns the same stored error.
  Sha1 sha;
  sha.Add(data, size);
  return sha.Finish(digest);
}

Status DigestOfPath(const std::wstring& path, Sha1Digest& digest, uint64_t* size) {
  SourceFile file;
  if (Status error = file.Open(path)) return error;
  Sha1 sha;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (Status error = file.Read(buffer.data(), buffer.size(), got)) return error;
    if (got == 0) break;
    if (Status error = sha.Add(buffer.data(), got)) return error;
    total += got;
  }
  if (size) *size = total;
  return sha.Finish(digest);
}

}  // namespace vel::builder
