/*
 * Implements SourceFile on a POSIX descriptor, turning errno into the status codes the builder
 * shares across platforms.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/posix_io.h"
#include "builder/source_file.h"

namespace vel::builder {

SourceFile::~SourceFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Status SourceFile::Open(const std::wstring& path, bool sequential) {
  const std::string bytes = NativePath(path);
  const int fd = open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  struct stat facts{};
  // open with O_RDONLY succeeds on a directory, and only a later read would fail.
  if (fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode)) {
    close(fd);
    return status::kAccessDenied;  // what opening a folder as a file gives on Windows
  }
  if (sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The former file is closed only now, so a failed Open leaves it open and usable.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = fd;
  return 0;
}

Status SourceFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  for (;;) {
    // Capped at 1 GiB a call; a larger request comes back short, which ReadFull makes up for.
    const ssize_t n = read(static_cast<int>(handle_), buffer, size > (1u << 30) ? (1u << 30) : size);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    // A signal that interrupts the read is no error; the call is repeated.
    if (errno != EINTR) return StatusFromErrno(errno);
  }
}

Status SourceFile::Size(uint64_t& size) {
  struct stat facts{};
  if (fstat(static_cast<int>(handle_), &facts) != 0) return StatusFromErrno(errno);
  size = static_cast<uint64_t>(facts.st_size);
  return 0;
}

}  // namespace vel::builder
