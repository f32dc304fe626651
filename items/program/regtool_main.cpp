// The registration tool a package carries in its resource container and the
// setup extracts into the product cache folder. It registers one file:
//
//   regX64.exe "FILE" [/c] [/i:`COMMAND`] [/r | /u | /t | /x]
//
//   /r  load the DLL and call its DllRegisterServer
//   /u  call its DllUnregisterServer
//   /t  register the type library the file holds (a .tlb, or a module with
//       a TYPELIB resource)
//   /x  unregister that type library
//   /i: call the DLL's DllInstall with the text between the backquotes
//       (TRUE, after /r or alone; FALSE, before /u)
//   /c  per user: the classes go to HKEY_CURRENT_USER\Software\Classes
//
// The exit code is 0 on success, otherwise the failing HRESULT or Windows
// error; the setup looks at nothing else.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace {

constexpr DWORD kUsage = ERROR_INVALID_PARAMETER;

struct Request {
  std::wstring file;
  bool perUser = false;
  bool install = false;
  std::wstring installCommand;
  wchar_t action = 0;  // r, u, t, x; 0 with /i: alone
};

// The text after position up to the closing character; false when missing.
bool TakeQuoted(const std::wstring& line, size_t& at, wchar_t close, std::wstring& out) {
  const size_t end = line.find(close, at);
  if (end == std::wstring::npos) return false;
  out = line.substr(at, end - at);
  at = end + 1;
  return true;
}

// The program's own name first (quoted or up to a blank), then the request.
bool Parse(const std::wstring& line, Request& request) {
  size_t at = 0;
  std::wstring skipped;
  if (line.empty()) return false;
  if (line[0] == L'"') {
    at = 1;
    if (!TakeQuoted(line, at, L'"', skipped)) return false;
  } else {
    at = line.find(L' ');
    if (at == std::wstring::npos) return false;
  }
  while (at < line.size()) {
    if (line[at] == L' ' || line[at] == L'\t') {
      ++at;
    } else if (line[at] == L'"') {
      ++at;
      if (!request.file.empty() || !TakeQuoted(line, at, L'"', request.file)) return false;
    } else if (line.compare(at, 4, L"/i:`") == 0) {
      at += 4;
      if (request.install || !TakeQuoted(line, at, L'`', request.installCommand)) return false;
      request.install = true;
    } else if (line[at] == L'/' && at + 1 < line.size() &&
               (at + 2 == line.size() || line[at + 2] == L' ' || line[at + 2] == L'\t')) {
      const wchar_t option = static_cast<wchar_t>(towlower(line[at + 1]));
      if (option == L'c') {
        request.perUser = true;
      } else if (request.action == 0 && wcschr(L"rutx", option)) {
        request.action = option;
      } else {
        return false;
      }
      at += 2;
    } else {
      return false;
    }
  }
  return !request.file.empty() && (request.action != 0 || request.install);
}

DWORD PerUserClasses() {
  HKEY classes = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &classes, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  status = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
  RegCloseKey(classes);
  return static_cast<DWORD>(status);
}

DWORD Result(HRESULT result) { return FAILED(result) ? static_cast<DWORD>(result) : 0; }

using ServerEntry = HRESULT(STDAPICALLTYPE*)();
using InstallEntry = HRESULT(STDAPICALLTYPE*)(BOOL, PCWSTR);

template <typename Entry>
Entry Find(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

DWORD RunServerEntry(HMODULE module, const char* name) {
  ServerEntry entry = Find<ServerEntry>(module, name);
  return entry ? Result(entry()) : GetLastError();
}

DWORD RunInstallEntry(HMODULE module, bool install, const std::wstring& command) {
  InstallEntry entry = Find<InstallEntry>(module, "DllInstall");
  return entry ? Result(entry(install ? TRUE : FALSE, command.c_str())) : GetLastError();
}

// The DLL is loaded with its own folder first in the search, so that the
// libraries beside it are the ones it registers against.
DWORD RegisterModule(const Request& request) {
  HMODULE module = LoadLibraryExW(request.file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return GetLastError();
  DWORD error = 0;
  if (request.action == L'u') {
    if (request.install) error = RunInstallEntry(module, false, request.installCommand);
    if (!error) error = RunServerEntry(module, "DllUnregisterServer");
  } else {
    if (request.action == L'r') error = RunServerEntry(module, "DllRegisterServer");
    if (!error && request.install) error = RunInstallEntry(module, true, request.installCommand);
  }
  FreeLibrary(module);
  return error;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The per-user forms come from oleaut32 by name (the headers do not declare
// them everywhere).
using RegisterForUser = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUser = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

HRESULT Register(ITypeLib* library, const Request& request) {
  std::wstring folder = FolderOf(request.file);
  std::wstring path = request.file;
  if (!request.perUser) return RegisterTypeLib(library, path.data(), folder.data());
  auto forUser = Find<RegisterForUser>(GetModuleHandleW(L"oleaut32.dll"), "RegisterTypeLibForUser");
  return forUser ? forUser(library, path.data(), folder.data()) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

HRESULT Unregister(ITypeLib* library, const Request& request) {
  TLIBATTR* attributes = nullptr;
  HRESULT result = library->GetLibAttr(&attributes);
  if (FAILED(result)) return result;
  const TLIBATTR a = *attributes;
  library->ReleaseTLibAttr(attributes);
  if (!request.perUser) return UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  auto forUser = Find<UnregisterForUser>(GetModuleHandleW(L"oleaut32.dll"), "UnRegisterTypeLibForUser");
  return forUser ? forUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind)
                 : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

DWORD RegisterTypeLibrary(const Request& request) {
  ITypeLib* library = nullptr;
  HRESULT result = LoadTypeLibEx(request.file.c_str(), REGKIND_NONE, &library);
  if (FAILED(result)) return Result(result);
  result = request.action == L't' ? Register(library, request) : Unregister(library, request);
  library->Release();
  return Result(result);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Request request;
  if (!Parse(GetCommandLineW(), request)) return static_cast<int>(kUsage);
  if (request.perUser)
    if (DWORD error = PerUserClasses()) return static_cast<int>(error);
  const HRESULT initialized = OleInitialize(nullptr);
  const DWORD error =
      request.action == L't' || request.action == L'x' ? RegisterTypeLibrary(request) : RegisterModule(request);
  if (SUCCEEDED(initialized)) OleUninitialize();
  return static_cast<int>(error);
}
