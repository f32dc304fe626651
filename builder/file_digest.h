#pragma once
// SHA-1 digests of payload files, as the file records carry them (the
// side-by-side store writes them as the "SHA1" values of an assembly's files),
// and of the build's inputs. The system's SHA-1: CNG on Windows, OpenSSL's
// EVP interface (Debian's libssl) on POSIX.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/status.h"

namespace vel::builder {

using Sha1Digest = std::array<uint8_t, 20>;

// One object per digest; the first failure sticks.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  Status Add(const void* data, size_t size);
  Status Finish(Sha1Digest& digest);

 private:
  void* algorithm_ = nullptr;  // the provider (CNG) or nothing
  void* hash_ = nullptr;       // the hash object or the digest context
  Status error_ = 0;
};

Status DigestOfBytes(const void* data, size_t size, Sha1Digest& digest);
// The file's bytes; size, when given, hears how many there were.
Status DigestOfPath(const std::wstring& path, Sha1Digest& digest, uint64_t* size);

}  // namespace vel::builder
