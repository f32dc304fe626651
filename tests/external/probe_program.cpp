// The program the tests of the program runner start. Its arguments are
// steps, done in order:
//   out TEXT      TEXT and a line end to standard output
//   err TEXT      TEXT and a line end to standard error
//   stdin         standard input copied to standard output
//   cwd           the working folder to standard output
//   write PATH T  a file PATH holding T (shows that a start through the shell ran)
//   sleep MS      waits MS milliseconds
//   forever       never ends
//   exit N        ends at once with exit code N
// Without "exit" it ends with 0 after the last step.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

void WriteTo(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_OEMCP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_OEMCP, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void CopyInput() {
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    WriteTo(STD_OUTPUT_HANDLE, std::string(buffer, read));
}

bool WriteFileText(const wchar_t* path, const wchar_t* text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes = Narrow(text);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring step = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : L"";
    if (step == L"out") {
      WriteTo(STD_OUTPUT_HANDLE, Narrow(value) + "\r\n"), ++i;
    } else if (step == L"err") {
      WriteTo(STD_ERROR_HANDLE, Narrow(value) + "\r\n"), ++i;
    } else if (step == L"stdin") {
      CopyInput();
    } else if (step == L"cwd") {
      wchar_t folder[MAX_PATH];
      GetCurrentDirectoryW(MAX_PATH, folder);
      WriteTo(STD_OUTPUT_HANDLE, Narrow(folder) + "\r\n");
    } else if (step == L"write" && i + 2 < argc) {
      if (!WriteFileText(argv[i + 1], argv[i + 2])) return 90;
      i += 2;
    } else if (step == L"sleep") {
      Sleep(static_cast<DWORD>(std::wcstoul(value, nullptr, 10))), ++i;
    } else if (step == L"forever") {
      Sleep(INFINITE);
    } else if (step == L"exit") {
      return static_cast<int>(std::wcstoul(value, nullptr, 10));
    } else {
      WriteTo(STD_ERROR_HANDLE, "unknown step " + Narrow(step.c_str()) + "\r\n");
      return 99;
    }
  }
  return 0;
}
