// The schemes of a download through WinINet. A file address goes through
// the same client where it can open it; where it cannot (the scheme is not
// recognized), the local or network path is read directly.
#include "external/download_remote.h"

#include <wininet.h>

#include "engine/cancel_query.h"
#include "engine/action_host.h"
#include "external/download_file.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Turns an address into its parts and opens it for reading through WinINet, with direct file
// access as the fallback for file addresses. SplitAddress must come first, as OpenRemoteFile
// chooses the file, FTP or HTTP path by the scheme it found. Each path fills the same RemoteFile
// with handles, size, time and status, so ReadRemoteFile needs to know only whether a local file
// handle is in use. For HTTP, OpenHttp repeats RequestOnce for each redirection and reads the
// announced size and time from the final answer alone.
constexpr DWORD kAddressCells = 4096;
// 256 characters and the terminator.
constexpr DWORD kPartCells = 257;
constexpr DWORD kConnectFlags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_PASSIVE;
constexpr int kMaxRedirects = 10;

AddressScheme SchemeOf(INTERNET_SCHEME scheme) {
  switch (scheme) {
    case INTERNET_SCHEME_FILE: return AddressScheme::kFile;
    case INTERNET_SCHEME_FTP: return AddressScheme::kFtp;
    case INTERNET_SCHEME_HTTP: return AddressScheme::kHttp;
    case INTERNET_SCHEME_HTTPS: return AddressScheme::kHttps;
    // Not an error yet: OpenRemoteFile turns kOther into error 87.
    default: return AddressScheme::kOther;
  }
}

// A file address's path as the file system names it: "/C:/dir/name" is
// "C:\dir\name", a host other than "localhost" makes a network path.
std::wstring LocalPathOf(const std::wstring& host, std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // Tested after the slashes were turned, so "/C:/dir" is now "\C:\dir", with the colon at index
  // 2; dropping the first character leaves "C:\dir".
  if (path.size() >= 3 && path[0] == L'\\' && path[2] == L':') path.erase(0, 1);
  // The path still begins with its backslash, so host "server" and "\share\a.txt" give
  // "\\server\share\a.txt".
  if (!host.empty() && _wcsicmp(host.c_str(), L"localhost") != 0) path = L"\\\\" + host + path;
  return path;
}

// Has WinINet copy each component into a buffer supplied here, which ICU_DECODE requires. On
// return the length fields hold the characters written rather than the buffer sizes, and the parts
// are cut to them.
DWORD Crack(const std::wstring& canonical, DWORD flags, AddressParts& parts) {
  std::wstring host(kPartCells, L'\0'), user(kPartCells, L'\0'), password(kPartCells, L'\0');
  std::wstring path(kAddressCells, L'\0'), extra(kAddressCells, L'\0');
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof(c);
  c.lpszHostName = host.data(), c.dwHostNameLength = kPartCells;
  c.lpszUserName = user.data(), c.dwUserNameLength = kPartCells;
  c.lpszPassword = password.data(), c.dwPasswordLength = kPartCells;
  c.lpszUrlPath = path.data(), c.dwUrlPathLength = kAddressCells;
  c.lpszExtraInfo = extra.data(), c.dwExtraInfoLength = kAddressCells;
  if (!InternetCrackUrlW(canonical.c_str(), 0, flags, &c)) return GetLastError();
  parts.scheme = SchemeOf(c.nScheme);
  parts.host.assign(host.c_str(), c.dwHostNameLength);
  parts.user.assign(user.c_str(), c.dwUserNameLength);
  parts.password.assign(password.c_str(), c.dwPasswordLength);
  parts.port = c.nPort;
  // WinINet splits off the query as extra information; it is joined again because the server needs
  // both: "/a.exe" and "?v=2" become "/a.exe?v=2".
  parts.object = std::wstring(path.c_str(), c.dwUrlPathLength) + std::wstring(extra.c_str(), c.dwExtraInfoLength);
  SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
  return 0;
}

DWORD OpenFileAddress(const AddressParts& parts, RemoteFile& remote) {
  const std::wstring& path = parts.object;
  WIN32_FIND_DATAW data{};
  // The directory entry supplies size and time, whichever of the two ways below then opens the
  // file.
  UniqueFindHandle find(FindFirstFileW(path.c_str(), &data));
  if (!find.valid()) return GetLastError();
  remote.time = data.ftLastWriteTime;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  remote.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  remote.status = kStatusNoProtocol;
  remote.stream.reset(InternetOpenUrlW(remote.session.get(), parts.canonical.c_str(), nullptr, 0, kConnectFlags, 0));
  if (remote.stream.valid()) return 0;
  // Only an unrecognized scheme leads to the direct open; another error is final.
  if (GetLastError() != ERROR_INTERNET_UNRECOGNIZED_SCHEME) return GetLastError();
  remote.localFile.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return remote.localFile.valid() ? 0 : GetLastError();
}

DWORD OpenFtp(const AddressParts& parts, uint32_t flags, RemoteFile& remote) {
  // Port 0 becomes the FTP default. Empty credentials are passed as null, and with both null
  // WinINet logs in anonymously.
  remote.connection.reset(InternetConnectW(remote.session.get(), parts.host.c_str(),
                                           parts.port ? parts.port : INTERNET_DEFAULT_FTP_PORT,
                                           parts.user.empty() ? nullptr : parts.user.c_str(),
                                           parts.password.empty() ? nullptr : parts.password.c_str(),
                                           INTERNET_SERVICE_FTP, kConnectFlags, 0));
  if (!remote.connection.valid()) return GetLastError();
  WIN32_FIND_DATAW data{};
  UniqueInternet find(FtpFindFirstFileW(remote.connection.get(), parts.object.c_str(), &data, INTERNET_FLAG_HYPERLINK, 0));
  // A failed listing does not end the download: the size stays 0 and the time stays the current
  // time, as OpenRemoteFile set them.
  if (find.valid()) {
    remote.time = data.ftLastWriteTime;
    remote.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  // An FTP session carries one operation at a time, so the listing is closed before the file is
  // opened.
  find.reset();
  // Binary mode keeps line ends unconverted, so the byte count can match the listed size.
  const DWORD openFlags = FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_HYPERLINK | ((flags & kDownloadReload) ? INTERNET_FLAG_RELOAD : 0);
  remote.stream.reset(FtpOpenFileW(remote.connection.get(), parts.object.c_str(), GENERIC_READ, openFlags, 0));
  if (!remote.stream.valid()) return GetLastError();
  remote.status = kStatusNoProtocol;
  return 0;
}

uint32_t StatusOf(HINTERNET request) {
  DWORD status = 0, size = sizeof(status);
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return kStatusUnreadable;
  return status;
}

// Sends the request until the system's handling of the outcome (credentials,
// certificate questions) stops asking for another attempt.
DWORD SendRequest(HINTERNET request, RemoteFile& remote) {
  const bool quiet = HostQuietLevel() > 0;
  // The filter flag makes InternetErrorDlg look at the response headers too, so it notices a
  // status such as 401 although the send itself succeeded. A quiet run handles the outcome without
  // windows.
  const DWORD dialogFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                            (quiet ? FLAGS_ERROR_UI_FLAGS_NO_UI : FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS);
  for (;;) {
    // Polled inside the loop, so that repeated retries can still be cancelled.
    if (PollCancel(true)) return ERROR_CANCELLED;
    const DWORD sendError = HttpSendRequestW(request, nullptr, 0, nullptr, 0) ? 0 : GetLastError();
    remote.status = StatusOf(request);
    // A send error takes precedence over the status. Redirections end up as 1612 here as well,
    // which OpenHttp relies on to recognize them.
    const DWORD result = sendError ? sendError : (remote.status != 200 ? ERROR_INSTALL_SOURCE_ABSENT : 0);
    const DWORD answer = InternetErrorDlg(HostMainWindow(), request, sendError, dialogFlags, nullptr);
    // The same request handle is sent again, now with what the dialog function stored for it, such
    // as credentials.
    if (answer == ERROR_INTERNET_FORCE_RETRY) continue;
    // The request's own error is preferred to the dialog's answer; the answer counts only when the
    // request had succeeded.
    if (answer != 0) return result ? result : answer;
    return result;
  }
}

// A missing or unreadable header is no error: the defaults from OpenRemoteFile remain, size 0 for
// unknown and the current time.
void ReadAnnounced(HINTERNET request, RemoteFile& remote) {
  DWORD length = 0, size = sizeof(length);
  if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
    remote.size = length;
  SYSTEMTIME modified{};
  // The previous query may have changed size, and this one needs the room for a SYSTEMTIME.
  size = sizeof(modified);
  FILETIME time{};
  if (HttpQueryInfoW(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &modified, &size, nullptr) &&
      SystemTimeToFileTime(&modified, &time))
    remote.time = time;
}

// One request for the address on a connection of its own: the system's
// handling of the outcome included, redirections not followed.
DWORD RequestOnce(const AddressParts& parts, uint32_t flags, RemoteFile& remote) {
  const bool secure = parts.scheme == AddressScheme::kHttps;
  const INTERNET_PORT port = parts.port ? parts.port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  // On a further hop the old request is closed before the connection it belongs to is replaced.
  remote.stream.reset();
  remote.connection.reset(InternetConnectW(remote.session.get(), parts.host.c_str(), port,
                                           parts.user.empty() ? nullptr : parts.user.c_str(),
                                           parts.password.empty() ? nullptr : parts.password.c_str(),
                                           INTERNET_SERVICE_HTTP, kConnectFlags, 0));
  if (!remote.connection.valid()) return GetLastError();
  const wchar_t* accept[] = {L"*/*", nullptr};
  // INTERNET_FLAG_NO_AUTO_REDIRECT lets a 3xx status reach OpenHttp, which counts and checks the
  // hops.
  const DWORD requestFlags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NO_AUTO_REDIRECT |
                             (secure ? INTERNET_FLAG_SECURE : 0) | ((flags & kDownloadReload) ? INTERNET_FLAG_RELOAD : 0);
  remote.stream.reset(HttpOpenRequestW(remote.connection.get(), L"GET", parts.object.c_str(), nullptr, nullptr, accept,
                                       requestFlags, 0));
  if (!remote.stream.valid()) return GetLastError();
  // Lets the request use the network even if the client is set to work offline. The result is
  // ignored, so a failure here does not stop the request.
  InternetSetOptionW(remote.stream.get(), INTERNET_OPTION_IGNORE_OFFLINE, nullptr, 0);
  return SendRequest(remote.stream.get(), remote);
}

bool IsRedirect(uint32_t status) {
  // Other 3xx statuses, such as 304, are not followed and remain error 1612.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirection names, resolved against the one that answered.
DWORD RedirectTarget(HINTERNET request, const std::wstring& from, std::wstring& to) {
  std::wstring location(kAddressCells, L'\0');
  // HttpQueryInfoW counts this buffer in bytes, while InternetCombineUrlW below counts in
  // characters.
  DWORD size = kAddressCells * sizeof(wchar_t);
  if (!HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr)) return ERROR_HTTP_REDIRECT_FAILED;
  to.assign(kAddressCells, L'\0');
  DWORD length = kAddressCells;
  if (!InternetCombineUrlW(from.c_str(), location.c_str(), to.data(), &length, 0)) return ERROR_HTTP_REDIRECT_FAILED;
  to.resize(length);
  return 0;
}

// The redirections are followed here, at most kMaxRedirects of them and only
// to http and https addresses, rather than by the system's client: a server
// that redirects to itself would otherwise hold the setup for ever on some
// systems.
DWORD OpenHttp(const AddressParts& first, uint32_t flags, RemoteFile& remote) {
  AddressParts parts = first;
  // Hop 0 is the first address, so at most 11 requests are made: the tenth redirection is
  // followed, and another one at hop 10 fails.
  for (int hop = 0;; ++hop) {
    const DWORD error = RequestOnce(parts, flags, remote);
    if (error != ERROR_INSTALL_SOURCE_ABSENT || !IsRedirect(remote.status)) {
      if (error) return error;
      break;
    }
    std::wstring next;
    // The order matters: RedirectTarget needs the canonical address that answered, and
    // SplitAddress then overwrites parts. It also clears user and password, so the next request
    // has only those that the new address contains.
    if (hop == kMaxRedirects || RedirectTarget(remote.stream.get(), parts.canonical, next) != 0 ||
        SplitAddress(next, parts) != 0 ||
        (parts.scheme != AddressScheme::kHttp && parts.scheme != AddressScheme::kHttps))
      return ERROR_HTTP_REDIRECT_FAILED;
  }
  ReadAnnounced(remote.stream.get(), remote);
  return 0;
}

}  // namespace

DWORD SplitAddress(const std::wstring& address, AddressParts& parts) {
  parts = AddressParts{};
  std::wstring canonical(kAddressCells, L'\0');
  DWORD length = kAddressCells;
  if (!InternetCanonicalizeUrlW(address.c_str(), canonical.data(), &length, 0)) return GetLastError();
  parts.canonical.assign(canonical.c_str(), length);
  // The first split keeps the escapes, since FTP and HTTP objects are passed on as they stand in
  // the address.
  if (DWORD error = Crack(parts.canonical, 0, parts)) return error;
  // A file address names a path of the file system: its escapes are undone.
  if (parts.scheme != AddressScheme::kFile) return 0;
  // Splitting again with decoding replaces the parts, so that "%20" becomes the space that the
  // file name really has.
  if (DWORD error = Crack(parts.canonical, ICU_DECODE, parts)) return error;
  parts.object = LocalPathOf(parts.host, parts.object);
  return 0;
}

DWORD OpenRemoteFile(const AddressParts& parts, const std::wstring& agent, uint32_t flags, RemoteFile& remote) {
  // With no better time found, the remote file counts as modified now and so normally passes the
  // newer test in Transfer.
  GetSystemTimeAsFileTime(&remote.time);
  remote.size = 0;
  if (parts.scheme == AddressScheme::kOther) return ERROR_INVALID_PARAMETER;
  remote.session.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!remote.session.valid()) return GetLastError();
  switch (parts.scheme) {
    case AddressScheme::kFile: return OpenFileAddress(parts, remote);
    case AddressScheme::kFtp: return OpenFtp(parts, flags, remote);
    // Only http and https get here, as kOther has already returned.
    default: return OpenHttp(parts, flags, remote);
  }
}

void CloseRemoteFile(RemoteFile& remote) {
  // Requests are closed before their connection, and the connection before its session, because
  // each handle was made from the next one.
  remote.localFile.reset();
  remote.stream.reset();
  remote.connection.reset();
  remote.session.reset();
}

DWORD ReadRemoteFile(RemoteFile& remote, void* buffer, DWORD size, DWORD& got) {
  got = 0;
  // A valid local handle exists only after the fallback in OpenFileAddress; otherwise the data
  // comes from the WinINet stream. In both cases success with got 0 marks the end.
  if (remote.localFile.valid()) return ReadFile(remote.localFile.get(), buffer, size, &got, nullptr) ? 0 : GetLastError();
  return InternetReadFile(remote.stream.get(), buffer, size, &got) ? 0 : GetLastError();
}

}  // namespace vel
