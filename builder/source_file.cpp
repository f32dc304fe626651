/*
 * Repeats Read until the buffer is full or a read yields nothing, so a short chunk is not mistaken
 * for the end.
 */
#include "builder/source_file.h"

namespace vel::builder {

Status SourceFile::ReadFull(void* buffer, size_t size, size_t& got) {
  got = 0;
  auto* at = static_cast<uint8_t*>(buffer);
  while (got < size) {
    size_t n = 0;
    if (Status error = Read(at + got, size - got, n)) return error;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

}  // namespace vel::builder
