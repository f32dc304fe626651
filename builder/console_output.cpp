#include "builder/console_output.h"

#include <windows.h>

#include "builder/text_convert.h"

namespace vel::builder {
namespace {

void WriteTo(DWORD which, std::wstring_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  std::string bytes = WideToUtf8(text);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr) || put == 0) return;
    done += put;
  }
}

}  // namespace

void WriteOut(std::wstring_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteErr(std::wstring_view text) { WriteTo(STD_ERROR_HANDLE, text); }

bool ErrIsTerminal() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

}  // namespace vel::builder
