/*
 * Gives the PE code its file access on POSIX systems: reads at any offset through a source that
 * shares one open descriptor, and the replacement of a whole file. System errors are translated
 * into the runtime's status codes.
 */
#include "builder/pe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "runtime/handles.h"
#include "runtime/posix_io.h"

namespace vel::builder {
namespace {

// The system's code for the failed call; a failure it has no code for is
// the read or write fault of the step.
Status Failed(Status otherwise) {
  // Reads errno, so it must be called before anything else can change it.
  const Status error = StatusFromErrno(errno);
  return error == status::kGenFailure ? otherwise : error;
}

}  // namespace

Status OpenPeFile(const std::wstring& path, PeFileSource& out) {
  // Closed with the last copy of the source's reader.
  auto file = std::make_shared<UniqueFd>(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!*file) return Failed(status::kReadFault);
  const int fd = file->get();
  struct stat facts {};
  if (fstat(fd, &facts) != 0) return Failed(status::kReadFault);
  // POSIX lets a folder be opened for reading, so it has to be refused here.
  if (S_ISDIR(facts.st_mode)) return status::kAccessDenied;
  out.size = static_cast<uint64_t>(facts.st_size);
  out.read = [file](uint64_t offset, uint8_t* bytes, size_t length) -> Status {
    while (length > 0) {
      // pread leaves the descriptor's position alone, so copies of the source do not disturb each
      // other. It may return fewer bytes than asked, hence the loop.
      const ssize_t got = pread(file->get(), bytes, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failed(status::kReadFault);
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
  // The old content is gone once this succeeds; a later failure leaves a partly written file.
  UniqueFd file(open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return Failed(status::kWriteFault);
  const int fd = file.get();
  Status result = status::kSuccess;
  for (size_t done = 0; done < bytes.size() && !result;) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) result = Failed(status::kWriteFault);
    else done += static_cast<size_t>(wrote);
  }
  // close can report a write error that came late. release hands over the descriptor so that the
  // destructor does not close it again.
  if (close(file.release()) != 0 && !result) result = Failed(status::kWriteFault);
  return result;
}

}  // namespace vel::builder
