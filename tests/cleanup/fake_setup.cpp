// Stands in for the setup program whose end VelDel.exe waits for, or for any
// other process that holds a path: `fake_setup MILLISECONDS [PATH]` opens PATH
// (a file or a folder, when given) without sharing delete access, sleeps and
// exits with 0; it exits with the open's error when PATH cannot be opened.
// MILLISECONDS "forever" sleeps until the process is ended.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return ERROR_INVALID_PARAMETER;
  HANDLE held = INVALID_HANDLE_VALUE;
  if (argc > 2) {
    // The starter probes the path with delete access until it is held; such a
    // probe briefly conflicts with this open, which is therefore repeated.
    for (int attempt = 0; held == INVALID_HANDLE_VALUE; ++attempt) {
      held = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (held != INVALID_HANDLE_VALUE) break;
      DWORD error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION || attempt == 1000) return static_cast<int>(error);
      Sleep(5);
    }
  }
  Sleep(std::wcscmp(argv[1], L"forever") == 0 ? INFINITE : static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)));
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return 0;
}
