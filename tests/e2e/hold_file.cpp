// e2e_hold_file.exe FILE READY STOP: opens FILE for reading without sharing,
// so that no other program can open, replace or rename it, writes the file
// READY once it holds it, and lets it go when the file STOP appears (or after
// two minutes, so that a test that fails never leaves it running).
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fwprintf(stderr, L"usage: e2e_hold_file FILE READY STOP\n");
    return 2;
  }
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"e2e_hold_file: %ls cannot be opened (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    std::fwprintf(stderr, L"e2e_hold_file: %ls cannot be written (error %lu)\n", argv[2], GetLastError());
    CloseHandle(held);
    return 1;
  }
  CloseHandle(ready);
  for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; waited += 50) {
    Sleep(50);
  }
  CloseHandle(held);
  return 0;
}
