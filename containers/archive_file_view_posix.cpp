/*
 * Implements the mapped file view on POSIX with open, fstat and mmap, and turns errno into the
 * Status codes that callers share with Windows. The view carries its own length, because munmap
 * needs it at release, and outlives the descriptor, which closes when MapFileStart returns.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "containers/archive_file_view.h"
#include "runtime/handles.h"
#include "runtime/posix_io.h"

namespace vel {

void FileViewRelease::operator()(uint8_t* base) const {
  if (base) munmap(base, length);
}

Status MapFileStart(const wchar_t* path, bool writable, size_t maximum, FileView& out) {
  out = FileView{};
  UniqueFd file(open(NativePath(path).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!file) return StatusFromErrno(errno);
  struct stat facts {};
  if (fstat(file.get(), &facts) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(facts.st_mode)) return status::kAccessDenied;  // a folder or a device, as CreateFileW refuses it
  const uint64_t fileSize = static_cast<uint64_t>(facts.st_size);
  // mmap refuses a length of 0 with EINVAL, so an empty file gets its own error first.
  if (fileSize == 0) return status::kFileInvalid;
  const uint64_t wanted = maximum ? std::min<uint64_t>(fileSize, maximum) : fileSize;
  if (wanted > SIZE_MAX) return status::kNotEnoughMemory;
  const size_t length = static_cast<size_t>(wanted);
  // MAP_SHARED carries changes in a writable view through to the file, which FlushFileView relies
  // on; a private mapping would keep them in memory.
  void* base = mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, file.get(), 0);
  if (base == MAP_FAILED) return StatusFromErrno(errno);
  out.view = MappedView(static_cast<uint8_t*>(base), FileViewRelease{length});
  out.data = out.view.get();
  out.size = length;
  out.fileSize = fileSize;
  return 0;
}

Status FlushFileView(const FileView& file) {
  if (file.data && msync(file.data, file.size, MS_SYNC) != 0) return StatusFromErrno(errno);
  return 0;
}

Status FileIsReadOnly(const wchar_t* path, bool& readOnly) {
  struct stat facts {};
  if (stat(NativePath(path).c_str(), &facts) != 0) return StatusFromErrno(errno);
  readOnly = (facts.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return 0;
}

Status DeleteArchiveFile(const wchar_t* path) {
  if (unlink(NativePath(path).c_str()) != 0) return StatusFromErrno(errno);
  return 0;
}

}  // namespace vel
