#include "builder/pe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "runtime/posix_io.h"

namespace vel::builder {
namespace {

Status FromErrno(int error, Status otherwise) {
  switch (error) {
    case ENOENT: return status::kFileNotFound;
    case ENOTDIR: return status::kPathNotFound;
    case EACCES: case EPERM: case EROFS: return status::kAccessDenied;
    case ENOSPC: return status::kDiskFull;
    default: return otherwise;
  }
}

// The open file a source reads from, closed with the last copy of the source.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

Status OpenPeFile(const std::wstring& path, PeFileSource& out) {
  auto file = std::make_shared<Descriptor>();
  file->fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0) return FromErrno(errno, status::kReadFault);
  const int fd = file->fd;
  struct stat facts {};
  if (fstat(fd, &facts) != 0) return FromErrno(errno, status::kReadFault);
  if (S_ISDIR(facts.st_mode)) return status::kAccessDenied;
  out.size = static_cast<uint64_t>(facts.st_size);
  out.read = [file](uint64_t offset, uint8_t* bytes, size_t length) -> Status {
    while (length > 0) {
      const ssize_t got = pread(file->fd, bytes, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return FromErrno(errno, status::kReadFault);
      if (got == 0) return status::kHandleEof;
      offset += static_cast<uint64_t>(got);
      bytes += got;
      length -= static_cast<size_t>(got);
    }
    return status::kSuccess;
  };
  return status::kSuccess;
}

Status WritePeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno, status::kWriteFault);
  Status result = status::kSuccess;
  for (size_t done = 0; done < bytes.size() && !result;) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) result = FromErrno(errno, status::kWriteFault);
    else done += static_cast<size_t>(wrote);
  }
  if (close(fd) != 0 && !result) result = FromErrno(errno, status::kWriteFault);
  return result;
}

}  // namespace vel::builder
