/*
 * Implements the digest class over an OpenSSL context held in hash_. The constructor cannot return
 * a failure, so it stores one in error_, and Add and Finish then skip their work and return it.
 */
#include <openssl/evp.h>

#include "builder/file_digest.h"

namespace vel::builder {
namespace {

EVP_MD_CTX* Context(void* hash) { return static_cast<EVP_MD_CTX*>(hash); }

}  // namespace

Sha1::Sha1() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  hash_ = context;
  error_ = context && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 ? 0 : status::kGenFailure;
}

Sha1::~Sha1() { EVP_MD_CTX_free(Context(hash_)); }

Status Sha1::Add(const void* data, size_t size) {
  // An empty block is skipped, so data may be null when size is 0.
  if (!error_ && size > 0 && EVP_DigestUpdate(Context(hash_), data, size) != 1) error_ = status::kGenFailure;
  return error_;
}

Status Sha1::Finish(Sha1Digest& digest) {
  unsigned int length = 0;
  if (!error_ && (EVP_DigestFinal_ex(Context(hash_), digest.data(), &length) != 1 || length != digest.size()))
    error_ = status::kGenFailure;
  return error_;
}

}  // namespace vel::builder
