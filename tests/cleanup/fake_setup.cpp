// Stands in for the setup program whose end VelDel.exe waits for, or for any
// other process that holds a file: `fake_setup MILLISECONDS [FILE]` opens FILE
// (when given) without sharing delete access, sleeps, and exits with 0. With
// MILLISECONDS "forever" it sleeps until it is ended.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 87;
  HANDLE held = INVALID_HANDLE_VALUE;
  if (argc > 2) {
    held = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  }
  // Tell the starter that the file is held (it waits for this line).
  std::fputws(L"ready\n", stdout);
  std::fflush(stdout);
  Sleep(std::wcscmp(argv[1], L"forever") == 0 ? INFINITE : static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)));
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return 0;
}
