/*
 * Implements the digest class over CNG, with the provider in algorithm_ and the running hash in
 * hash_. The constructor opens both and keeps a failure in error_, which stops later calls from
 * touching a missing handle.
 */
#include <windows.h>

#include <bcrypt.h>

#include "builder/file_digest.h"

namespace vel::builder {
namespace {

Status FromStatus(NTSTATUS status) { return BCRYPT_SUCCESS(status) ? 0 : status::kGenFailure; }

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
  // The hash was created from the provider, so it goes first; either may be null after a failed
  // constructor.
  if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
  if (algorithm_) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

Status Sha1::Add(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (!error_ && size > 0) {
    // CNG takes a 32-bit length, so large blocks go in steps of 1 GiB: 2.5 GiB takes three calls.
    ULONG chunk = static_cast<ULONG>(size > (1u << 30) ? (1u << 30) : size);
    error_ = FromStatus(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_), const_cast<PUCHAR>(p), chunk, 0));
    p += chunk;
    size -= chunk;
  }
  return error_;
}

Status Sha1::Finish(Sha1Digest& digest) {
  if (!error_) error_ = FromStatus(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest.data(), 20, 0));
  return error_;
}

}  // namespace vel::builder
