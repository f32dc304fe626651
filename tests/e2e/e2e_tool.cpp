// The sample program that the end-to-end packages install, in versions 1 and
// 2 (e2e_tool.rc). "e2e_tool hold PATH" opens PATH without sharing and waits
// until it is ended: a file in use.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"hold") == 0) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    Sleep(INFINITE);
  }
  return 0;
}
