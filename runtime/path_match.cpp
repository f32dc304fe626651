#include "runtime/path_match.h"

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/char_class.h"
#include "runtime/string_parts.h"

namespace vel {
namespace {

std::wstring Lowered(std::wstring_view text) {
  std::wstring lowered(text);
  if (!lowered.empty()) CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
  return lowered;
}

// Backtracking over "*" with a record of the (name, pattern) positions that
// already failed, so that no pattern costs more than name x pattern steps. The
// record is left out for inputs of absurd length, where it would cost more
// memory than the search costs time.
constexpr size_t kMaxRecordedStates = size_t{1} << 24;

class Matcher {
 public:
  Matcher(std::wstring_view name, std::wstring_view pattern) : name_(name), pattern_(pattern) {
    size_t states = (name.size() + 1) * (pattern.size() + 1);
    if (states <= kMaxRecordedStates) failed_.assign(states, false);
  }

  bool Match(size_t n, size_t p) {
    while (p < pattern_.size()) {
      wchar_t c = pattern_[p];
      if (c == L'*') {
        while (p < pattern_.size() && pattern_[p] == L'*') ++p;
        for (size_t s = n;; ++s) {
          if (Try(s, p)) return true;
          if (s == name_.size() || IsPathSeparator(name_[s])) return false;
        }
      }
      if (c == L'?') {
        if (n == name_.size()) return p + 1 == pattern_.size();
        if (!IsPathSeparator(name_[n])) ++n;  // at a separator "?" matches nothing
        ++p;
        continue;
      }
      if (n == name_.size()) return false;
      bool same = IsPathSeparator(c) ? IsPathSeparator(name_[n]) : c == name_[n];
      if (!same) return false;
      ++n;
      ++p;
    }
    return n == name_.size();
  }

 private:
  bool Try(size_t n, size_t p) {
    if (failed_.empty()) return Match(n, p);
    size_t slot = n * (pattern_.size() + 1) + p;
    if (failed_[slot]) return false;
    if (Match(n, p)) return true;
    failed_[slot] = true;
    return false;
  }

  std::wstring_view name_;
  std::wstring_view pattern_;
  std::vector<bool> failed_;
};

}  // namespace

bool MatchPath(TextView name, TextView pattern, bool cutStarDotStar) {
  std::wstring_view used = pattern;
  if (cutStarDotStar) {
    std::wstring_view extension = FileExtension(pattern);
    size_t cut = pattern.size() - extension.size();
    if (extension == L".*" && cut > 0 && pattern[cut - 1] == L'*') used = pattern.substr(0, cut);
  }
  std::wstring lowName = Lowered(name);
  std::wstring lowPattern = Lowered(used);
  return Matcher(lowName, lowPattern).Match(0, 0);
}

}  // namespace vel
