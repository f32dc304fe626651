/*
 * Compares a signed executable with the fresh one it should come from. Both are read whole, and
 * the offsets of the signer's fields come from the fresh file's headers alone. What follows the
 * image is checked first; then those fields are overwritten in the memory copy, so that a plain
 * comparison of the rest decides.
 */
#include "builder/prepared_stub.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "builder/pe_file.h"
#include "builder/pe_file_resources.h"
#include "builder/pe_image.h"

namespace vel::builder {
namespace {

Status ReadWhole(const std::wstring& path, std::vector<uint8_t>& bytes) {
  PeFileSource source;
  Status s = OpenPeFile(path, source);
  return s ? s : ReadPeFileWhole(source, bytes);
}

}  // namespace

Status CheckPreparedStub(const std::wstring& fresh, const std::wstring& prepared, std::wstring& message) {
  std::vector<uint8_t> made, given;
  if (Status error = ReadWhole(fresh, made)) return error;
  if (Status error = ReadWhole(prepared, given)) {
    message = prepared + L": cannot read the prepared executable (error " + std::to_wstring(error) + L")";
    return error;
  }
  PeHeaders headers;
  // The size test comes first: offsets found in made's headers are then inside given too.
  bool same = given.size() >= made.size() && ParsePeHeaders(made.data(), made.size(), made.size(), headers) == 0 &&
              headers.directories.size() > kPeSecurityDirectory;
  const size_t checkSum = same ? headers.CheckSumOffset() : 0;
  const size_t security = same ? headers.DirectoryOffset(kPeSecurityDirectory) : 0;
  // After the image only the signer's padding and its certificate table,
  // which must end the file.
  const uint64_t offset = same ? PeU32(&given[security]) : 0;
  const uint64_t size = same ? PeU32(&given[security + 4]) : 0;
  // With 1000 bytes made, a table of 500 bytes at 1008 needs a file of 1508 bytes, with bytes 1000
  // to 1007 zero.
  same = same && offset >= made.size() && offset + size == given.size();
  for (uint64_t k = made.size(); same && k < offset; ++k) same = given[k] == 0;
  if (same) {
    // The checksum and the security directory are the signer's to change.
    for (size_t at : {checkSum, security, security + 4}) std::memcpy(given.data() + at, made.data() + at, 4);
    same = std::memcmp(given.data(), made.data(), made.size()) == 0;
  }
  if (!same) {
    message = prepared + L": not the executable of this project with a signature added (build it again with --stub-only)";
    return status::kInvalidData;
  }
  return status::kSuccess;
}

}  // namespace vel::builder
