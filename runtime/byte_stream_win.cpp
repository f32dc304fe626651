/*
 * Implements file streams on Windows handles. The portable OpenFileStream translates a FileMode
 * into CreateFileW arguments, the native overload opens the handle, and WrapFileStream builds the
 * stream around it, so handles opened elsewhere take the same last step. After that the shared
 * buffering code works through the operation table here. The access rights given at creation
 * become stream flags, which FileFill and FileFlush check before touching the handle.
 */
#include "runtime/byte_stream_win.h"

#include "runtime/file_io.h"

namespace vel {

// FileSeek hands its method to SetFilePointerEx untranslated, so the portable constants must equal
// the system's.
static_assert(kSeekBegin == FILE_BEGIN && kSeekCurrent == FILE_CURRENT && kSeekEnd == FILE_END);

namespace {

// One matching bit is enough in either mask. GENERIC_ALL is in both, so it makes a stream readable
// and writable, while FILE_APPEND_DATA alone makes it writable.
constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

// File operations.
DWORD FileClose(ByteStream& s) {
  DWORD error = 0;
  if ((s.flags & kStreamCloseHandle) && s.file != kNoFile && !CloseHandle(StreamHandle(s)))
    error = GetLastError();
  s.file = kNoFile;
  return error;
}

DWORD FileFill(ByteStream& s) {
  if (!(s.flags & kStreamReadable)) return ERROR_READ_FAULT;
  DWORD read = 0;
  DWORD room = static_cast<DWORD>(s.bufferEnd - s.bufferStart);
  if (!ReadFile(StreamHandle(s), s.bufferStart, room, &read, nullptr)) {
    // A pipe ends when its writer closes it: that is its end of data.
    DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE ? ERROR_HANDLE_EOF : error;
  }
  // ReadFile signals the end of a file by succeeding with zero bytes, which has to become an error
  // here or StreamRead would go on refilling.
  if (read == 0) return ERROR_HANDLE_EOF;
  s.readPos = s.bufferStart;
  s.limit = s.bufferStart + read;
  return 0;
}

DWORD FileFlush(ByteStream& s) {
  if (!(s.flags & kStreamWritable)) return ERROR_WRITE_FAULT;
  // limit is left alone; StreamFlush resets it after a success.
  return WriteFileFully(StreamHandle(s), s.bufferStart, static_cast<size_t>(s.limit - s.bufferStart));
}

DWORD FileSize(ByteStream& s, uint64_t& size) {
  LARGE_INTEGER v{};
  if (!GetFileSizeEx(StreamHandle(s), &v)) return GetLastError();
  size = static_cast<uint64_t>(v.QuadPart);
  return 0;
}

DWORD FileSeek(ByteStream& s, int64_t offset, uint32_t method, uint64_t& position) {
  LARGE_INTEGER distance{}, result{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(StreamHandle(s), distance, &result, method)) return GetLastError();
  position = static_cast<uint64_t>(result.QuadPart);
  return 0;
}

// Moving by zero from the current position changes nothing and yields that position.
DWORD FileTell(ByteStream& s, uint64_t& position) { return FileSeek(s, 0, FILE_CURRENT, position); }

const StreamOps kFileOps = {FileClose, FileFill, FileFlush, FileSize, FileTell, FileSeek};

// The system's terms for each portable mode.
struct FileModeTerms {
  DWORD access;
  DWORD share;
  DWORD disposition;
  DWORD attributesAndFlags;
};

FileModeTerms TermsOf(FileMode mode) {
  switch (mode) {
    case FileMode::kRead:
      return {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN};
    case FileMode::kCreate:
      return {GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL};
    case FileMode::kWriteExisting:
      return {GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL};
    case FileMode::kUpdate:
      break;
  }
  // Serves kUpdate, which leaves the switch by break so that the function ends in a return.
  return {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL};
}

}  // namespace

DWORD WrapFileStream(HANDLE handle, DWORD access, bool own, StreamPtr& out) {
  uint32_t flags = kStreamFile | (own ? uint32_t{kStreamCloseHandle} : 0u);
  if (access & kReadRights) flags |= kStreamReadable;
  if (access & kWriteRights) flags |= kStreamWritable;
  // The remote bit can be combined with the type, so it is masked off before the comparison with
  // FILE_TYPE_DISK.
  DWORD type = GetFileType(handle) & ~static_cast<DWORD>(FILE_TYPE_REMOTE);
  size_t bufferSize = type == FILE_TYPE_DISK ? kDiskStreamBuffer : kOtherStreamBuffer;
  DWORD error = CreateStream(&kFileOps, bufferSize, flags, nullptr, out);
  if (error) {
    // With own set, the handle is taken over even on failure, so the caller must not close it
    // after this call whatever the result. Without own it stays the caller's in both cases.
    if (own) CloseHandle(handle);
    return error;
  }
  out->file = reinterpret_cast<StreamFile>(handle);
  return 0;
}

DWORD OpenFileStream(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributesAndFlags,
                     StreamPtr& out) {
  // A stream already held in out is closed before the open; otherwise reopening the same path
  // could fail with a sharing violation caused by its own old handle.
  out.reset();
  HANDLE handle = CreateFileW(path, access, share, nullptr, disposition, attributesAndFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  return WrapFileStream(handle, access, true, out);
}

Status OpenFileStream(const wchar_t* path, FileMode mode, StreamPtr& out) {
  FileModeTerms t = TermsOf(mode);
  return OpenFileStream(path, t.access, t.share, t.disposition, t.attributesAndFlags, out);
}

}  // namespace vel
