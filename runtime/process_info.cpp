#include "runtime/process_info.h"

#include <winternl.h>

#include "runtime/system_library.h"
#include "runtime/version_info.h"

namespace vel {
namespace {

constexpr DWORD kQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr DWORD kPathCells = 32768;

using GetProcessIdFn = DWORD(WINAPI*)(HANDLE);
using NtQueryInformationProcessFn = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using QueryFullProcessImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

// Entry points bound once per process; a missing one stays null.
struct ProcessFunctions {
  GetProcessIdFn getProcessId = nullptr;
  NtQueryInformationProcessFn ntQueryInformationProcess = nullptr;
  QueryFullProcessImageNameFn queryFullProcessImageName = nullptr;
  GetModuleFileNameExFn getModuleFileNameEx = nullptr;
};

const ProcessFunctions& Functions() {
  static const ProcessFunctions fns = [] {
    ProcessFunctions f;
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    f.getProcessId = ResolveExportAs<GetProcessIdFn>(kernel32, "GetProcessId");
    f.queryFullProcessImageName =
        ResolveExportAs<QueryFullProcessImageNameFn>(kernel32, "QueryFullProcessImageNameW");
    if (HMODULE ntdll = LoadSystemLibrary(L"ntdll.dll", kLibInSystemFolder, nullptr))
      f.ntQueryInformationProcess =
          ResolveExportAs<NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
    if (HMODULE psapi = LoadSystemLibrary(L"psapi.dll", kLibInSystemFolder, nullptr))
      f.getModuleFileNameEx = ResolveExportAs<GetModuleFileNameExFn>(psapi, "GetModuleFileNameExW");
    return f;
  }();
  return fns;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:\..." or "\\server\...".
bool HasRoot(const std::wstring& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
  return path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]) &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

DWORD IdFromHandle(HANDLE process) {
  const ProcessFunctions& f = Functions();
  if (f.getProcessId)
    if (DWORD id = f.getProcessId(process)) return id;
  if (f.ntQueryInformationProcess) {
    PROCESS_BASIC_INFORMATION basic{};
    ULONG size = 0;
    if (f.ntQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), &size) >= 0)
      return static_cast<DWORD>(basic.UniqueProcessId);
  }
  return 0;
}

std::wstring FullImagePath(HANDLE process) {
  if (!process) return {};
  const ProcessFunctions& f = Functions();
  std::wstring buffer(kPathCells, L'\0');
  if (f.queryFullProcessImageName) {
    DWORD size = kPathCells;
    if (f.queryFullProcessImageName(process, 0, buffer.data(), &size) && size > 0) return buffer.substr(0, size);
  }
  if (f.getModuleFileNameEx) {
    DWORD n = f.getModuleFileNameEx(process, nullptr, buffer.data(), kPathCells);
    if (n > 0 && n < kPathCells) return buffer.substr(0, n);
  }
  return {};
}

std::wstring WindowTitle(HWND window) {
  if (!window) return {};
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int n = GetWindowTextW(window, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::wstring DescriptionOf(const std::wstring& imagePath) {
  VersionInfo version;
  if (!HasRoot(imagePath) || OpenVersionInfo(imagePath.c_str(), version) != 0) return {};
  for (const wchar_t* name : {L"FileDescription", L"ProductName"})
    if (const wchar_t* text = VersionString(version, name)) return text;
  return {};
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

struct WindowSearch {
  DWORD processId;
  HWND chosen;
  HWND firstPopup;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  RECT rect{};
  if (!GetWindowRect(window, &rect) || IsRectEmpty(&rect)) return TRUE;
  LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (exStyle & WS_EX_TOOLWINDOW) return TRUE;
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if ((exStyle & WS_EX_APPWINDOW) || !(style & WS_POPUP)) {
    search->chosen = window;
    return FALSE;
  }
  if (!search->firstPopup) search->firstPopup = window;
  return TRUE;
}

}  // namespace

void ReleaseProcessInfo(ProcessInfo& info) { info = ProcessInfo{}; }

UniqueHandle OpenProcessForQuery(DWORD processId) {
  return UniqueHandle(processId ? OpenProcess(kQueryAccess, FALSE, processId) : nullptr);
}

HWND FindMainWindow(DWORD processId) {
  if (!processId) return nullptr;
  WindowSearch search{processId, nullptr, nullptr};
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search.chosen ? search.chosen : search.firstPopup;
}

DWORD CompleteProcessInfo(ProcessInfo& info, unsigned flags) {
  DWORD result = 0;
  auto missing = [&result] { result = ERROR_NOT_SUPPORTED; };

  if ((flags & kProcessId) && info.processId == 0) {
    if (info.process) info.processId = IdFromHandle(info.process.get());
    if (info.processId == 0 && info.mainWindow) GetWindowThreadProcessId(info.mainWindow, &info.processId);
    if (info.processId == 0) missing();
  }
  if ((flags & kProcessHandle) && !info.process) {
    info.process = OpenProcessForQuery(info.processId);
    if (!info.process) missing();
  }
  if ((flags & kProcessMainWindow) && !info.mainWindow) {
    info.mainWindow = FindMainWindow(info.processId);
    if (!info.mainWindow) missing();
  }
  if ((flags & kProcessImagePath) && !HasRoot(info.imagePath)) {
    std::wstring path = FullImagePath(info.process.get());
    if (!path.empty())
      info.imagePath = std::move(path);
    else
      missing();
  }
  if ((flags & kProcessDisplayName) && info.displayName.empty()) {
    info.displayName = WindowTitle(info.mainWindow ? info.mainWindow : FindMainWindow(info.processId));
    if (info.displayName.empty()) {
      std::wstring image = HasRoot(info.imagePath) ? info.imagePath : FullImagePath(info.process.get());
      if (image.empty()) image = info.imagePath;
      info.displayName = DescriptionOf(image);
      if (info.displayName.empty()) info.displayName = FileNameOf(image);
    }
    if (info.displayName.empty()) missing();
  }
  return result;
}

}  // namespace vel
