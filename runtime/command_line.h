#pragma once
// Splitting a command line into arguments (quotes, response files, environment
// and wildcard expansion) and joining arguments back into a command line.
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vel {

// The argument list holds at most this many arguments; later ones are dropped.
inline constexpr size_t kMaxArguments = 8191;

// How deep response files may name further response files. A file met at a
// deeper level is not opened: its at-sign argument stays in the list as it is,
// like a file that cannot be opened. This ends a file that names itself.
inline constexpr unsigned kMaxResponseFileDepth = 8;

enum SplitFlags : unsigned {
  kSplitWildcards = 1u << 0,      // expand wildcard patterns into the names they match
  kSplitEnvironment = 1u << 1,    // expand %NAME% references
  kSplitResponseFiles = 1u << 2,  // @file names a file of further arguments
};

// Argument 0 is the executable's name. Never more than kMaxArguments entries.
class ArgumentList {
 public:
  ArgumentList() { items_.reserve(32); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  bool full() const { return items_.size() >= kMaxArguments; }
  const std::wstring& operator[](size_t i) const { return items_[i]; }
  const std::vector<std::wstring>& items() const { return items_; }
  // Adds the argument unless the list is full (then it is dropped silently).
  void Add(std::wstring argument);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::wstring> items_;
};

// Tokenizes text (null counts as empty) into out, replacing its contents.
// Returns 0; the only failure (memory) raises the out-of-memory exception.
// A response file that cannot be opened or read, or that lies deeper than
// kMaxResponseFileDepth, leaves its at-sign argument in the list.
DWORD SplitCommandLine(const wchar_t* text, unsigned flags, ArgumentList& out);

// Reads the token at cursor with the splitter's quoting rules and moves the
// cursor past it (leading blanks included); false at the end of the text.
// token gets the unquoted text, first the character the token began with.
bool NextCommandLineToken(const wchar_t*& cursor, std::wstring& token, wchar_t& first);

// Arguments separated by one space; an argument holding a blank or one of
// * ? & < > [ ] { } ^ = ; ! ' + , ` ~ " is enclosed in double quotes, with every
// double quote inside doubled. An empty argument is written as "" so that it
// survives a later split.
std::wstring JoinCommandLine(size_t count, const wchar_t* const* arguments);
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace vel
