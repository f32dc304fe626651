#include <string>

#include "items/self_registration.h"
#include "runtime/handles.h"
#include "runtime/path_parts.h"

namespace vel {
namespace {

using RegisterEntry = HRESULT(STDAPICALLTYPE*)();

// The DLL is loaded with its own folder first in the search, so that the
// libraries beside it are the ones it registers against.
DWORD RunDllEntry(const std::wstring& path, bool install) {
  UniqueLibrary library(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return GetLastError();
  FARPROC entry = GetProcAddress(library.get(), install ? "DllRegisterServer" : "DllUnregisterServer");
  if (!entry) return GetLastError();
  const HRESULT result = reinterpret_cast<RegisterEntry>(reinterpret_cast<void*>(entry))();
  return FAILED(result) ? static_cast<DWORD>(result) : 0;
}

// The server runs in its own folder, without a console: a console host
// started for it would keep that folder as its current one for a while and
// so stop the folder's removal. A server that does not end in time is left
// running and counts as failed (WAIT_TIMEOUT).
DWORD RunServer(const std::wstring& path, bool install) {
  std::wstring command = L"\"" + path + L"\" " + (install ? L"/RegServer" : L"/UnregServer");
  std::wstring folder = path;
  CutToParent(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return GetLastError();
  UniqueHandle owner(process.hProcess);
  UniqueHandle thread(process.hThread);
  const DWORD waited = WaitForSingleObject(owner.get(), kRegistrationWaitMs);
  if (waited != WAIT_OBJECT_0) return waited == WAIT_TIMEOUT ? WAIT_TIMEOUT : GetLastError();
  DWORD code = 0;
  if (!GetExitCodeProcess(owner.get(), &code)) return GetLastError();
  return code;
}

}  // namespace

DWORD RunFileRegistration(const std::wstring& path, int32_t kind, bool install) {
  switch (kind) {
    case kRegisterDll:
      return RunDllEntry(path, install);
    case kRegisterServer:
      return RunServer(path, install);
    default:
      return 0;
  }
}

}  // namespace vel
