/*
 * Sends bytes through the Win32 handle of the chosen stream in pieces of at most 1 MiB, and drops
 * the output when there is no such handle.
 */
#include <windows.h>

#include <algorithm>

#include "builder/console_output.h"

namespace vel::builder {

void WriteBytes(OutputStream stream, std::string_view bytes) {
  HANDLE h = GetStdHandle(stream == OutputStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr) || put == 0) return;
    done += put;
  }
}

bool ErrIsTerminal() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // FILE_TYPE_CHAR also covers devices such as NUL; GetConsoleMode fails for those.
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

}  // namespace vel::builder
