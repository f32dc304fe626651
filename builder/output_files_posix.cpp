/*
 * Does the file system work for the outputs with POSIX calls on paths converted by NativePath.
 * Failures come back through StatusFromErrno, except in the removal of a folder, which reports
 * nothing.
 */
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "builder/output_files.h"
#include "builder/source_file.h"
#include "runtime/handles.h"
#include "runtime/posix_io.h"

namespace vel::builder {
namespace {

// One write may take only part of the bytes, so the loop advances by what was taken and repeats an
// interrupted call. A result of 0 with bytes left becomes an error, since repeating it could go on
// forever.
Status WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? StatusFromErrno(errno) : status::kWriteFault;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

Status MakeFolder(const std::wstring& path) {
  return mkdir(NativePath(path).c_str(), 0777) == 0 ? 0 : StatusFromErrno(errno);
}

void RemoveFolderAndFiles(const std::wstring& path) {
  const std::string folder = NativePath(path);
  if (DIR* dir = opendir(folder.c_str())) {
    // The names are collected first, so that nothing is deleted while readdir still walks the
    // folder.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) unlink((folder + "/" + name).c_str());
  }
  // Fails on a folder that is not empty, so anything unlink left behind keeps the folder too.
  rmdir(folder.c_str());
}

Status CopyFileForEditing(const std::wstring& from, const std::wstring& to) {
  SourceFile source;
  if (Status error = source.Open(from)) return error;
  // The mode the user's umask allows a new file; no execute bits: the copy
  // is a Windows program that this system does not run.
  UniqueFd target(open(NativePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!target) return StatusFromErrno(errno);
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    size_t got = 0;
    if (Status error = source.Read(buffer.data(), buffer.size(), got)) return error;
    if (got == 0) break;
    if (Status error = WriteAll(target.get(), buffer.data(), got)) return error;
  }
  // Closed by hand because close can still report a failed write, which a destructor could not
  // pass on.
  const int fd = target.release();
  return close(fd) == 0 ? 0 : StatusFromErrno(errno);
}

Status MoveReplacing(const std::wstring& from, const std::wstring& to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : StatusFromErrno(errno);
}

uint32_t ProcessNumber() { return static_cast<uint32_t>(getpid()); }

}  // namespace vel::builder
