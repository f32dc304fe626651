#include "builder/output_clash.h"

#include <windows.h>

#include "runtime/handles.h"

namespace vel::builder {

namespace {

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool known = false;
};

FileIdentity IdentityOf(const std::wstring& path) {
  FileIdentity id;
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (file && GetFileInformationByHandle(file.get(), &info)) {
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
  }
  return id;
}

std::wstring LongFullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
  if (!n || n >= std::size(full)) return path;
  wchar_t longer[MAX_PATH * 4];
  n = GetLongPathNameW(full, longer, DWORD(std::size(longer)));
  return n && n < std::size(longer) ? longer : full;
}

const wchar_t* LastPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
}

}  // namespace

const BuildInput* InputAtOutput(const std::wstring& output, const std::vector<BuildInput>& inputs) {
  const FileIdentity target = IdentityOf(output);
  if (!target.known) return nullptr;  // nothing there yet: nothing to overwrite
  const std::wstring name = LastPart(LongFullPath(output));
  for (const BuildInput& input : inputs) {
    // Only a name that matches is opened: a project may list thousands of
    // files. A short name ("SETUP~1.EXE") is made long first.
    const std::wstring inputName =
        input.path.find(L'~') == std::wstring::npos ? LastPart(input.path) : LastPart(LongFullPath(input.path));
    if (CompareStringOrdinal(inputName.c_str(), -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    const FileIdentity id = IdentityOf(input.path);
    if (id.known && id.volume == target.volume && id.high == target.high && id.low == target.low) return &input;
  }
  return nullptr;
}

}  // namespace vel::builder
