#pragma once
// SHA-1 digests of payload files, as the file records carry them (the
// side-by-side store writes them as the "SHA1" values of an assembly's files).
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vel::builder {

using Sha1Digest = std::array<uint8_t, 20>;

// The system's SHA-1 (CNG); one object per digest.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  DWORD Add(const void* data, size_t size);
  DWORD Finish(Sha1Digest& digest);

 private:
  void* algorithm_ = nullptr;
  void* hash_ = nullptr;
  DWORD error_ = 0;
};

DWORD DigestOfBytes(const void* data, size_t size, Sha1Digest& digest);
// Reads the file from an open handle's current position to its end.
DWORD DigestOfFile(HANDLE file, Sha1Digest& digest, uint64_t* size);
// The digest of the whole file at path; size receives the bytes read.
DWORD DigestOfPath(const std::wstring& path, Sha1Digest& digest, uint64_t* size);

}  // namespace vel::builder
