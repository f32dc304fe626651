/*
 * Implements file streams on POSIX descriptors. OpenFileStream opens and checks the path, then
 * creates a stream whose operation table points at the functions here, so the shared buffering
 * code drives read, write, lseek and close. System errors are turned into the Status values used
 * by the callers. The stream's flags decide whether filling, flushing and closing the descriptor
 * are allowed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/byte_stream.h"
#include "runtime/handles.h"
#include "runtime/posix_io.h"

namespace vel {
namespace {

int Descriptor(const ByteStream& s) { return static_cast<int>(s.file); }

Status LastStatus() { return StatusFromErrno(errno); }

Status FileClose(ByteStream& s) {
  Status error = 0;
  if ((s.flags & kStreamCloseHandle) && s.file != kNoFile && close(Descriptor(s)) != 0) error = LastStatus();
  // Cleared even when close fails, so the same descriptor is not closed twice.
  s.file = kNoFile;
  return error;
}

Status FileFill(ByteStream& s) {
  if (!(s.flags & kStreamReadable)) return status::kReadFault;
  ssize_t got;
  do {
    got = read(Descriptor(s), s.bufferStart, static_cast<size_t>(s.bufferEnd - s.bufferStart));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return LastStatus();
  if (got == 0) return status::kHandleEof;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + got;
  return 0;
}

Status FileFlush(ByteStream& s) {
  if (!(s.flags & kStreamWritable)) return status::kWriteFault;
  const uint8_t* next = s.bufferStart;
  while (next < s.limit) {
    // write may take only part of the data: if 1000 of 4096 bytes go out, the next pass continues
    // with the remaining 3096.
    ssize_t put = write(Descriptor(s), next, static_cast<size_t>(s.limit - next));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return LastStatus();
    // A write that takes nothing without an error would otherwise keep this loop running forever.
    if (put == 0) return status::kDiskFull;
    next += put;
  }
  return 0;
}

Status FileSize(ByteStream& s, uint64_t& size) {
  struct stat info {};
  if (fstat(Descriptor(s), &info) != 0) return LastStatus();
  size = static_cast<uint64_t>(info.st_size);
  return 0;
}

Status FileSeek(ByteStream& s, int64_t offset, uint32_t method, uint64_t& position) {
  int whence = method == kSeekBegin ? SEEK_SET : method == kSeekCurrent ? SEEK_CUR : method == kSeekEnd ? SEEK_END : -1;
  if (whence < 0) return status::kInvalidParameter;
  // Unlike a memory stream's seek, lseek accepts a target past the end of a regular file without
  // clamping it.
  off_t result = lseek(Descriptor(s), static_cast<off_t>(offset), whence);
  if (result < 0) {
    // A target before the start is the one invalid argument left.
    return errno == EINVAL ? status::kNegativeSeek : LastStatus();
  }
  position = static_cast<uint64_t>(result);
  return 0;
}

Status FileTell(ByteStream& s, uint64_t& position) { return FileSeek(s, 0, kSeekCurrent, position); }

const StreamOps kFileOps = {FileClose, FileFill, FileFlush, FileSize, FileTell, FileSeek};

int OpenFlagsOf(FileMode mode) {
  switch (mode) {
    case FileMode::kRead:
      return O_RDONLY;
    case FileMode::kCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case FileMode::kWriteExisting:
      return O_WRONLY;
    case FileMode::kUpdate:
      break;
  }
  return O_RDWR;
}

}  // namespace

// The system does not lock the file against other writers as the Windows
// form does; the builder is the only writer of what it opens.
Status OpenFileStream(const wchar_t* path, FileMode mode, StreamPtr& out) {
  out.reset();
  if (!path || !*path) return status::kPathNotFound;
  const std::string native = NativePath(path);
  UniqueFd fd;
  do {
    // O_CLOEXEC keeps the descriptor from programs started with exec. The 0666 matters only when
    // O_CREAT makes a new file, and the process's umask reduces it.
    fd.reset(open(native.c_str(), OpenFlagsOf(mode) | O_CLOEXEC, 0666));
  } while (!fd && errno == EINTR);
  if (!fd) return errno == ENOENT ? MissingPathStatus(native) : LastStatus();
  struct stat info {};
  // The open descriptor is examined rather than the path, so the answer concerns the very file
  // that was opened.
  if (fstat(fd.get(), &info) != 0) return LastStatus();
  // A folder is not a file: Windows refuses to open one as a file with 5.
  if (S_ISDIR(info.st_mode)) return status::kAccessDenied;
  uint32_t flags = kStreamFile | kStreamCloseHandle;
  if (mode == FileMode::kRead || mode == FileMode::kUpdate) flags |= kStreamReadable;
  if (mode != FileMode::kRead) flags |= kStreamWritable;
  const size_t bufferSize = S_ISREG(info.st_mode) ? kDiskStreamBuffer : kOtherStreamBuffer;
  if (Status error = CreateStream(&kFileOps, bufferSize, flags, nullptr, out)) return error;
  // Ownership passes to the stream only once it exists; on each earlier return UniqueFd closes the
  // descriptor.
  out->file = fd.release();
  return 0;
}

}  // namespace vel
