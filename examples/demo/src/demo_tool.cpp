// The demo product's program: prints its name and the folder it runs from.
#include <windows.h>

#include <cwchar>

int wmain() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wprintf(L"Vel Demo Tool 2.1 running from %.*ls\n", static_cast<int>(n), path);
  return 0;
}
