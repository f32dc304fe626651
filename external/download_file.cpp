// DownloadFile: whether a transfer is needed, the transfer into a temporary
// file beside the target, and the replacement of the target.
#include "external/download_file.h"

#include <vector>

#include "engine/cancel_query.h"
#include "external/download_progress.h"
#include "external/download_remote.h"
#include "external/user_agent.h"
#include "runtime/file_ops.h"
#include "runtime/folder_ops.h"
#include "runtime/handles.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// Brings one remote file onto the disk by way of a temporary file and records the resulting status
// in a setup variable. Transfer sets the order: look at the target, split the address, open the
// remote file, compare times, copy, replace, then wait until the new target can be opened. The
// first error ends that sequence, and the destructors of TemporaryFile and DownloadProgress do the
// tidying up on whichever path is taken.
constexpr DWORD kPieceBytes = 16384;
constexpr size_t kTempPathMaxChars = 259;
constexpr int kOpenAttempts = 20;
constexpr DWORD kOpenRetryMilliseconds = 250;
constexpr DWORD kErrorConnectionAborted = 12030;  // ERROR_INTERNET_CONNECTION_ABORTED

// The partial data: closed and deleted unless it became the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    // The handle goes first: it was opened without sharing, so the file could not be deleted while
    // it is open.
    handle_.reset();
    if (!path_.empty()) DeleteFileChecked(path_);
  }
  DWORD Create() {
    // CREATE_ALWAYS empties a leftover file of the same name, so no old bytes can follow the new
    // ones.
    handle_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle_.valid() ? 0 : GetLastError();
  }
  DWORD Write(const void* data, DWORD count) {
    DWORD written = 0;
    if (!WriteFile(handle_.get(), data, count, &written, nullptr)) return GetLastError();
    return written == count ? 0 : ERROR_WRITE_FAULT;
  }
  DWORD Close() {
    // The flush error is read before the handle is closed, since closing could overwrite the
    // thread's last error.
    const DWORD error = FlushFileBuffers(handle_.get()) ? 0 : GetLastError();
    handle_.reset();
    return error;
  }
  // The target replaced by the complete file.
  DWORD Replace(const std::wstring& target) {
    // MoveFileW does not overwrite an existing file, so the target has to go first. Close must
    // have run before this, because the unshared handle would block the move.
    if (DWORD error = DeleteFileChecked(target)) return error;
    if (!MoveFileW(path_.c_str(), target.c_str())) return GetLastError();
    // An empty path tells the destructor that there is nothing left to delete.
    path_.clear();
    return 0;
  }

 private:
  std::wstring path_;
  UniqueHandle handle_;
};

// Lets messages run for a while (the user interface stays alive).
void WaitWithMessages(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    // With no handles to wait for, WAIT_OBJECT_0 means that input has arrived. The timeout is
    // recomputed on each pass, so messages do not lengthen the wait.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT) == WAIT_OBJECT_0)
      PollCancel(false);
  }
}

// The new target may still be held by a scanner or the like for a moment.
DWORD WaitUntilReadable(const std::wstring& target) {
  DWORD error = 0;
  // The wait comes before each attempt, so even an immediate success takes about 250 ms; 20
  // failures take about 5 seconds, and the last error is returned.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    WaitWithMessages(kOpenRetryMilliseconds);
    // Share mode 0 makes the open fail while another handle still reads or writes the file.
    UniqueHandle file(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return 0;
    error = GetLastError();
  }
  return error;
}

// The data into the temporary file, piece by piece; the size announced must
// be the size that arrives.
DWORD Copy(RemoteFile& remote, TemporaryFile& temp, DownloadProgress& progress) {
  std::vector<uint8_t> piece(kPieceBytes);
  uint64_t total = 0;
  for (;;) {
    if (PollCancel(true) || progress.CancelPressed()) return ERROR_CANCELLED;
    DWORD got = 0;
    if (DWORD error = ReadRemoteFile(remote, piece.data(), kPieceBytes, got)) return error;
    // A successful read of 0 bytes is the end of the data; a short piece is not.
    if (got == 0) break;
    if (DWORD error = temp.Write(piece.data(), got)) return error;
    total += got;
    progress.Advance(got);
  }
  // A size of 0 means that none was announced, so any length is accepted. With 20000 announced,
  // pieces of 16384 and 3616 bytes pass, while an end after the first gives 12030.
  if (remote.size != 0 && total < remote.size) return kErrorConnectionAborted;
  if (remote.size != 0 && total > remote.size) return ERROR_INVALID_DATA;
  return temp.Close();
}

// The expansion of 533 VlsUserAgent (empty: the built-in default).
std::wstring AgentFormat(SetupDatabase& db) {
  const Record* symbol = FindSymbolByNumber(db, kSymbolUserAgent);
  return symbol ? ExpandToString(db, GetSymbolText(*symbol)) : std::wstring();
}

struct ExistingTarget {
  bool exists = false;
  bool readOnly = false;
  FILETIME lastWrite{};  // 0 when there is none
};

ExistingTarget InspectTarget(const std::wstring& target) {
  ExistingTarget existing;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Any failure to read the attributes counts as no target, and the zero time then makes every
  // real remote time newer.
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) return existing;
  existing.exists = true;
  existing.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  existing.lastWrite = data.ftLastWriteTime;
  return existing;
}

DWORD Transfer(SetupDatabase& db, const std::wstring& address, const std::wstring& target, uint32_t flags,
               DownloadOutcome& outcome, DownloadProgress& progress) {
  const ExistingTarget existing = InspectTarget(target);
  if (existing.exists && !(flags & (kDownloadNewer | kDownloadAlways))) {
    outcome.status = kStatusNoProtocol;
    return 0;
  }
  // Checked before the address is opened, so a refused target costs no connection.
  if (existing.exists && existing.readOnly && !(flags & kDownloadReplaceReadOnly)) return ERROR_ACCESS_DENIED;
  AddressParts parts;
  if (DWORD error = SplitAddress(address, parts)) return error;
  progress.ShowAddress(parts.canonical);
  RemoteFile remote;
  const DWORD opened = OpenRemoteFile(parts, BuildUserAgent(AgentFormat(db)), flags, remote);
  // Copied before the error check, so that a failed request still reports its status, such as 404.
  outcome.status = remote.status;
  if (opened) return opened;
  // Equal times count as not newer. This test applies even when kDownloadAlways is set as well.
  if ((flags & kDownloadNewer) && CompareFileTime(&remote.time, &existing.lastWrite) <= 0) {
    outcome.status = kStatusNoProtocol;
    return 0;
  }
  // The suffix adds 4 characters: a target of 255 gives 259 and passes, one of 256 gives 260 and
  // is refused.
  if (target.size() + 4 > kTempPathMaxChars) return ERROR_FILENAME_EXCED_RANGE;
  if (DWORD error = CreateParentFolder(target)) return error;
  TemporaryFile temp(target + L".tmp");
  if (DWORD error = temp.Create()) return error;
  progress.Begin(remote.size);
  if (DWORD error = Copy(remote, temp, progress)) return error;
  CloseRemoteFile(remote);  // before the target is replaced
  if (DWORD error = temp.Replace(target)) return error;
  // Set before the wait, so an error from WaitUntilReadable can come together with written being
  // true.
  outcome.written = true;
  return WaitUntilReadable(target);
}

}  // namespace

DWORD DownloadFile(SetupDatabase& db, const std::wstring& address, const std::wstring& target, uint32_t flags,
                   DownloadOutcome& outcome) {
  outcome = DownloadOutcome{};
  DWORD error = 0;
  {
    // The inner block ends the progress display before the status variable is set.
    DownloadProgress progress(address);
    error = Transfer(db, address, target, flags, outcome, progress);
  }
  SetSymbolUnsigned(db, kSymbolLastStatusCode, outcome.status);
  return error;
}

}  // namespace vel
