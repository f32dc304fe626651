#pragma once
// Downloads: the one operation that fetches a file over HTTP, HTTPS, FTP or
// a file address with the system's internet client (WinINet), and the
// fetching of a web package's installation packages on top of it.
//
// DownloadFile decides whether a transfer is needed at all (an existing
// target, a remote file that is not newer), connects with the system's proxy
// settings, leaves authentication and certificate questions to the system,
// writes into "<target>.tmp" beside the target and replaces the target only
// when the whole file has arrived; on any failure or cancellation the
// temporary file is deleted and the old target stays as it was. It shows its
// own progress (the progress model, and the progress window with its Cancel
// button when no wizard page is open and the run is not silent) and polls
// the run's cancellation between pieces.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

struct SetupDatabase;

// DownloadFile flags. Without kDownloadNewer and kDownloadAlways an existing
// target stays untouched and nothing is transferred.
inline constexpr uint32_t kDownloadNewer = 1;            // transfer when the remote file is newer than the target
inline constexpr uint32_t kDownloadAlways = 2;           // transfer even when the target exists
inline constexpr uint32_t kDownloadReplaceReadOnly = 4;  // an existing read-only target may be replaced
inline constexpr uint32_t kDownloadReload = 8;           // bypass the internet cache

inline constexpr uint32_t kSymbolLastStatusCode = 498;  // LastStatusCode
inline constexpr uint32_t kSymbolUserAgent = 533;       // VlsUserAgent

// The status of a transfer without one (file and FTP addresses, targets that
// needed no download) and of a server whose status cannot be read.
inline constexpr uint32_t kStatusNoProtocol = 200;
inline constexpr uint32_t kStatusUnreadable = 499;

struct DownloadOutcome {
  // The HTTP status; 200 without one (see above), 499 when the server's
  // status cannot be read, 0 when no request was made.
  uint32_t status = 0;
  // True only when this call replaced the target with transferred data.
  bool written = false;
};

// Fetches address into target. Returns 0 or the Windows or WinINet error:
// 5 for an existing read-only target without kDownloadReplaceReadOnly, 87
// for a scheme other than file, ftp, http and https, 1612 for an HTTP status
// other than 200, 1223 when cancelled, 12030 when fewer bytes arrived than
// announced, 13 when more did, 12156 after more than 10 redirections (or
// one to another scheme than http and https). Symbol 498 LastStatusCode receives the
// status at the end of every call.
DWORD DownloadFile(SetupDatabase& db, const std::wstring& address, const std::wstring& target, uint32_t flags,
                   DownloadOutcome& outcome);

// One package of a web package: download base (ending in "/") followed by the
// target's file name, into target. An installed copy that has the target
// already keeps it (trace 0x72059). Success records the target as owned by
// the installation (removed on rollback and uninstall); failure deletes it
// and reports failure class 0x80008000 with message 292 (exit code 6).
bool DownloadPackage(SetupDatabase& db, const std::wstring& base, const std::wstring& target);

}  // namespace vel
