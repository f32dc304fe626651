#include "cleanup/cleanup_block.h"

namespace vel {

CleanupBlock::CleanupBlock(DWORD setupProcessId, bool scheduleAtRestart) {
  text_ = L"I=" + std::to_wstring(setupProcessId);
  text_.push_back(scheduleAtRestart ? L'B' : L'U');
  headerLength_ = text_.size();
  // With no entry yet the header is a string of its own, so the block stays
  // one the helper can read (it would delete nothing).
  text_.append(2, L'\0');
}

DWORD CleanupBlock::AddPath(std::wstring_view path, bool retry) {
  if (path.empty() || path.front() == L'*' || path.find(L'\0') != std::wstring_view::npos)
    return ERROR_INVALID_PARAMETER;
  // The first entry continues the header's string; later ones follow the
  // previous entry's NUL. Either way the closing NUL pair is rewritten.
  const std::size_t base = entries_ == 0 ? headerLength_ : text_.size() - 1;
  const std::size_t entry = 2 + (retry ? 1 : 0) + path.size();
  if (entry + 2 > kCleanupBlockCells - base) return ERROR_INSUFFICIENT_BUFFER;
  text_.resize(base);
  text_.append(L"P=");
  if (retry) text_.push_back(L'*');
  text_.append(path);
  text_.append(2, L'\0');
  ++entries_;
  return 0;
}

}  // namespace vel
