/*
 * Sends bytes through the file descriptor of the chosen stream, resuming after a short write or a
 * signal and giving up without a report on other failures.
 */
#include <cerrno>
#include <unistd.h>

#include "builder/console_output.h"

namespace vel::builder {

void WriteBytes(OutputStream stream, std::string_view bytes) {
  const int fd = stream == OutputStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

bool ErrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vel::builder
