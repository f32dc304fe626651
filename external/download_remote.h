#pragma once
// The remote side of a download: the address split into its parts, and the
// open remote file (with its size and time) that DownloadFile reads from,
// for each scheme through WinINet.
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/handles.h"

namespace vel {

struct SetupDatabase;

enum class AddressScheme { kOther, kFile, kFtp, kHttp, kHttps };

struct AddressParts {
  std::wstring canonical;  // InternetCanonicalizeUrlW's form, shown to the user
  AddressScheme scheme = AddressScheme::kOther;
  std::wstring host, user, password;
  uint16_t port = 0;       // 0: the scheme's default
  std::wstring object;     // path and query; for a file address the path of the file system
};

// The canonical form and its parts (at most 4096 characters; host, user and
// password at most 256 each): the WinINet error when the address cannot be
// canonicalized or split. An unknown scheme is not an error here.
DWORD SplitAddress(const std::wstring& address, AddressParts& parts);

struct RemoteFile {
  UniqueInternet session, connection, stream;  // stream: the handle the data is read from
  UniqueHandle localFile;  // a file address that the system's client cannot open
  uint64_t size = 0;       // announced size; 0 when none was announced
  FILETIME time{};         // remote last-write time; the current time when unknown
  uint32_t status = 0;     // HTTP status; 200 without a protocol status; 499 unreadable
};

// Opens the internet session with the agent and the system's proxy settings,
// then the remote file by scheme: 87 for another scheme, 1223 when the run
// is cancelled between attempts of an HTTP request, 1612 for an HTTP status
// other than 200 (kept in remote.status), else the system's error.
DWORD OpenRemoteFile(const AddressParts& parts, const std::wstring& agent, uint32_t flags, RemoteFile& remote);

// Closes every handle, the data's first.
void CloseRemoteFile(RemoteFile& remote);

// Up to size bytes into buffer; got 0 at the end of the data.
DWORD ReadRemoteFile(RemoteFile& remote, void* buffer, DWORD size, DWORD& got);

}  // namespace vel
