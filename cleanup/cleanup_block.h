#pragma once
// Building the environment block that starts VelDel.exe at the end of a
// removal (the helper reads it with cleanup_block_reader.h):
//   "I=" <setup process id> <"B" or "U"> "P=" ["*"] <first path>   NUL
//   "P=" ["*"] <further path>                                     NUL
//   NUL                                                            (the closing empty string)
// "*" asks the helper to retry, for paths held until the setup process ends.
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vel {

// The whole block, every terminator included, fits in this many UTF-16 cells.
inline constexpr std::size_t kCleanupBlockCells = 65536;

class CleanupBlock {
 public:
  // scheduleAtRestart: flag "B" (what cannot be deleted is scheduled for the
  // next restart); otherwise "U" (an update removal, which keeps marked items).
  CleanupBlock(DWORD setupProcessId, bool scheduleAtRestart);

  // Appends one path entry in block order (files before the folders that hold
  // them). ERROR_INSUFFICIENT_BUFFER when the entry does not fit (the block is
  // unchanged and a shorter entry may still fit); ERROR_INVALID_PARAMETER for
  // a path the helper would read as something else: empty, holding a NUL
  // (which would split it into further entries) or beginning with "*".
  DWORD AddPath(std::wstring_view path, bool retry);

  std::size_t entries() const { return entries_; }
  // Cells in use, the closing empty string included.
  std::size_t cells() const { return text_.size(); }
  // The block for CreateProcessW with CREATE_UNICODE_ENVIRONMENT; valid until
  // the next AddPath.
  wchar_t* environment() { return text_.data(); }
  std::wstring_view text() const { return text_; }

 private:
  std::wstring text_;  // always a complete block
  std::size_t headerLength_ = 0;
  std::size_t entries_ = 0;
};

}  // namespace vel
