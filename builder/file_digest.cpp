#include "builder/file_digest.h"

#include <bcrypt.h>

#include <vector>

namespace vel::builder {
namespace {

DWORD FromStatus(NTSTATUS status) { return BCRYPT_SUCCESS(status) ? 0 : ERROR_GEN_FAILURE; }

}  // namespace

Sha1::Sha1() {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  error_ = FromStatus(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0));
  if (!error_) error_ = FromStatus(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  algorithm_ = algorithm;
  hash_ = hash;
}

Sha1::~Sha1() {
  if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
  if (algorithm_) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

DWORD Sha1::Add(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (!error_ && size > 0) {
    ULONG chunk = static_cast<ULONG>(size > (1u << 30) ? (1u << 30) : size);
    error_ = FromStatus(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_), const_cast<PUCHAR>(p), chunk, 0));
    p += chunk;
    size -= chunk;
  }
  return error_;
}

DWORD Sha1::Finish(Sha1Digest& digest) {
  if (!error_) error_ = FromStatus(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest.data(), 20, 0));
  return error_;
}

DWORD DigestOfBytes(const void* data, size_t size, Sha1Digest& digest) {
  Sha1 sha;
  sha.Add(data, size);
  return sha.Finish(digest);
}

DWORD DigestOfFile(HANDLE file, Sha1Digest& digest, uint64_t* size) {
  Sha1 sha;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return GetLastError();
    if (got == 0) break;
    if (DWORD error = sha.Add(buffer.data(), got)) return error;
    total += got;
  }
  if (size) *size = total;
  return sha.Finish(digest);
}

DWORD DigestOfPath(const std::wstring& path, Sha1Digest& digest, uint64_t* size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = DigestOfFile(file, digest, size);
  CloseHandle(file);
  return error;
}

}  // namespace vel::builder
