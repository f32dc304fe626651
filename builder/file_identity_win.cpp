/*
 * Identifies files by volume serial and file index, and offers a name comparison that avoids
 * opening most inputs. The filter keeps the last part of the output's long path once, and MayBe
 * compares each input's last part with it.
 */
#include <windows.h>

#include "builder/file_identity.h"
#include "runtime/handles.h"

namespace vel::builder {
namespace {

std::wstring LongFullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
  // A result as large as the buffer or larger is the size needed, not a length written.
  if (!n || n >= std::size(full)) return path;
  wchar_t longer[MAX_PATH * 4];
  n = GetLongPathNameW(full, longer, DWORD(std::size(longer)));
  // The long form can be had only for a path that exists; an output not yet created keeps its full
  // path.
  return n && n < std::size(longer) ? longer : full;
}

const wchar_t* LastPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

}  // namespace

FileIdentity IdentityOf(const std::wstring& path) {
  FileIdentity id;
  // Access 0 asks for metadata only, with full sharing so that other users of the file are not
  // disturbed; backup semantics let folders open too.
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (file && GetFileInformationByHandle(file.get(), &info))
    id = {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
  return id;
}

OutputNameFilter::OutputNameFilter(const std::wstring& output) : name_(LastPart(LongFullPath(output))) {}

bool OutputNameFilter::MayBe(const std::wstring& input) const {
  // Only a name with a tilde can be a short one, so the others skip the system calls.
  const std::wstring name = input.find(L'~') == std::wstring::npos ? LastPart(input) : LastPart(LongFullPath(input));
  return CompareStringOrdinal(name.c_str(), -1, name_.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace vel::builder
