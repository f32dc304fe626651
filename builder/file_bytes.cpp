/*
 * Reads a file into memory in one go, checking its size against the limit before allocating.
 */
#include "builder/file_bytes.h"

#include "builder/source_file.h"

namespace vel::builder {

Status ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, uint64_t limit) {
  bytes.clear();
  SourceFile file;
  if (Status error = file.Open(path, false)) return error;
  uint64_t size = 0;
  if (Status error = file.Size(size)) return error;
  if (size > limit) return status::kFileTooLarge;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (Status error = file.ReadFull(bytes.data(), bytes.size(), got)) return error;
  // A file that shrank after its size was taken ends early and is reported here.
  return got == bytes.size() ? 0 : status::kReadFault;
}

}  // namespace vel::builder
