#include "builder/prepared_stub.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "builder/file_bytes.h"
#include "containers/archive_stub.h"

namespace vel::builder {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

DWORD CheckPreparedStub(const std::wstring& fresh, const std::wstring& prepared, std::wstring& message) {
  std::vector<uint8_t> made, given;
  if (DWORD error = ReadWholeFile(fresh, made)) return error;
  if (DWORD error = ReadWholeFile(prepared, given)) {
    message = prepared + L": cannot read the prepared executable (error " + std::to_wstring(error) + L")";
    return error;
  }
  PeSavedFields fields{};
  bool same = given.size() >= made.size() && FindPeSavedFields(made.data(), made.size(), fields) == 0;
  // After the image only the signer's padding and its certificate table,
  // which must end the file.
  uint64_t offset = same ? U32(given, fields.securityDirectory) : 0;
  uint64_t size = same ? U32(given, fields.securityDirectory + 4) : 0;
  same = same && offset >= made.size() && offset + size == given.size();
  for (uint64_t k = made.size(); same && k < offset; ++k) same = given[k] == 0;
  if (same) {
    // The checksum and the security directory are the signer's to change.
    for (size_t at : {fields.checkSum, fields.securityDirectory, fields.securityDirectory + 4})
      std::memcpy(given.data() + at, made.data() + at, 4);
    same = std::memcmp(given.data(), made.data(), made.size()) == 0;
  }
  if (!same) {
    message = prepared + L": not the executable of this project with a signature added (build it again with --stub-only)";
    return ERROR_INVALID_DATA;
  }
  return 0;
}

}  // namespace vel::builder
