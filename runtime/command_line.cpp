/*
 * Turns a command line into an argument list and joins arguments back into one string.
 * SplitCommandLine clears the list and hands the text to a Splitter, which takes tokens one at a
 * time from NextCommandLineToken and adds or expands them. A response file is decoded to UTF-16
 * and fed line by line into the same SplitText, so its arguments land in the shared list at the
 * place of its at-sign token. JoinCommandLine quotes by doubling, which the tokenizer undoes.
 */
#include "runtime/command_line.h"

#include <string_view>

#include "runtime/file_mapping.h"
#include "runtime/handles.h"

namespace vel {
namespace {

constexpr std::wstring_view kCharsNeedingQuotes = L"*?&<>[]{}^=;!'+,`~\" \t";

bool IsBlank(wchar_t c) { return c >= 1 && c <= 32; }
bool IsQuote(wchar_t c) { return c == L'"' || c == L'\'' || c == L'`'; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// A quote character opens a part that runs to the same character, which
// written twice inside stands for itself; the quotes are removed and the token
// goes on after the closing one.
bool NextCommandLineToken(const wchar_t*& cursor, std::wstring& token, wchar_t& first) {
  const wchar_t* p = cursor;
  while (IsBlank(*p)) ++p;
  if (*p == L'\0') {
    cursor = p;
    return false;
  }
  // Kept because the quotes are removed from token: the splitter needs to know whether a single
  // quote or backquote opened it.
  first = *p;
  token.clear();
  // Quoted parts and plain text join into one token: a"b c"d gives ab cd, and "" gives an empty
  // token that still counts. A quote left open runs to the end of the text.
  while (*p != L'\0' && !IsBlank(*p)) {
    if (!IsQuote(*p)) {
      token.push_back(*p++);
      continue;
    }
    const wchar_t quote = *p++;
    while (*p != L'\0') {
      if (*p == quote) {
        if (p[1] != quote) {
          ++p;
          break;
        }
        ++p;  // doubled quote: one stands for itself
      }
      token.push_back(*p++);
    }
  }
  cursor = p;
  return true;
}

namespace {

// Text of a response file by its byte order mark: UTF-8, UTF-16 little- or
// big-endian, else the ANSI code page.
std::wstring DecodeText(const unsigned char* bytes, size_t size) {
  std::wstring text;
  if (size >= 2 && (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
    // The mark's 2 bytes are left out and an odd last byte is ignored: 7 bytes give 2 units.
    text.resize((size - 2) / 2);
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<wchar_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    return text;
  }
  if (size >= 2 && (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
    text.resize((size - 2) / 2);
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<wchar_t>((bytes[2 + 2 * i] << 8) | bytes[3 + 2 * i]);
    return text;
  }
  UINT codePage = CP_ACP;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    codePage = CP_UTF8;
    bytes += 3;
    size -= 3;
  }
  if (size == 0) return text;
  const char* source = reinterpret_cast<const char*>(bytes);
  int n = MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return text;
  text.resize(static_cast<size_t>(n));
  MultiByteToWideChar(codePage, 0, source, static_cast<int>(size), text.data(), n);
  return text;
}

class Splitter {
 public:
  explicit Splitter(ArgumentList& out) : out_(out) {}

  void SplitText(const wchar_t* text, unsigned flags, unsigned depth) {
    std::wstring token;
    wchar_t first = 0;
    while (!out_.full() && NextCommandLineToken(text, token, first)) {
      // Added without expansion: tokens begun with a single quote or backquote, argument 0, and
      // options. The option test reads the unquoted text, so "-a*" in double quotes stays as it is
      // too.
      if (first == L'\'' || first == L'`' || out_.empty() ||
          (!token.empty() && (token[0] == L'-' || token[0] == L'/'))) {
        out_.Add(std::move(token));
        continue;
      }
      if (flags & kSplitEnvironment) token = ExpandEnvironment(token);
      // The at-sign is tested after environment expansion, so a variable may supply it. When the
      // file is not read, the token goes on to the wildcard step like any other.
      if ((flags & kSplitResponseFiles) && !token.empty() && token[0] == L'@' &&
          depth < kMaxResponseFileDepth && ReadResponseFile(token.c_str() + 1, flags, depth + 1))
        continue;
      if (flags & kSplitWildcards)
        AddMatches(token);
      else
        out_.Add(std::move(token));
    }
  }

 private:
  static std::wstring ExpandEnvironment(const std::wstring& token) {
    std::wstring buffer(token.size() + 1024, L'\0');
    for (;;) {
      DWORD needed = ExpandEnvironmentStringsW(token.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (needed == 0) return token;
      if (needed <= buffer.size()) {
        // On success needed counts the closing NUL, which the string must not hold as a character.
        buffer.resize(needed - 1);
        return buffer;
      }
      // Too small: needed is the size required. The loop checks again, since the variables can
      // change between two calls.
      buffer.assign(static_cast<size_t>(needed) + 1024, L'\0');
    }
  }

  // Every name that the pattern matches, prefixed with the pattern's folder;
  // the pattern itself when nothing matches.
  void AddMatches(const std::wstring& pattern) {
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileW(pattern.c_str(), &data));
    if (!find) {
      out_.Add(pattern);
      return;
    }
    size_t folderEnd = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
      if (IsSeparator(pattern[i]) || (i == 1 && pattern[i] == L':')) folderEnd = i + 1;
    const std::wstring folder = pattern.substr(0, folderEnd);
    bool matched = false;
    do {
      std::wstring_view name = data.cFileName;
      // In a do loop, continue goes to the condition, so the next name is still fetched.
      if (name == L"." || name == L"..") continue;
      out_.Add(folder + data.cFileName);
      matched = true;
    } while (!out_.full() && FindNextFileW(find.get(), &data));
    if (!matched) out_.Add(pattern);
  }

  // False when the file cannot be opened or read: the caller keeps the token.
  bool ReadResponseFile(const wchar_t* path, unsigned flags, unsigned depth) {
    MappedFile file;
    if (MapFile(path, PAGE_READONLY, 0, 0, file) != 0 || file.size > 0x7FFFFFFF) return false;
    // An empty file counts as read: its at-sign token disappears and adds nothing.
    if (file.size == 0) return true;

    std::wstring text = DecodeText(file.data, file.size);
    UnmapFile(file);  // nested files are read while this one is being split
    size_t start = 0;
    while (start < text.size() && !out_.full()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      // The line ends before CR LF or a lone LF; the last line needs neither.
      size_t lineEnd = (end > start && text[end - 1] == L'\r') ? end - 1 : end;
      // Only a # in the very first column makes a comment line. The other lines are tokenized one
      // by one, so a quote cannot run on into the next, and environment references are expanded
      // whatever the caller's flags.
      if (text[start] != L'#') {
        std::wstring line = text.substr(start, lineEnd - start);
        SplitText(line.c_str(), flags | kSplitEnvironment, depth);
      }
      start = end + 1;
    }
    return true;
  }

  ArgumentList& out_;
};

void AppendQuoted(std::wstring& out, std::wstring_view argument) {
  // An empty argument must fail this test, or it would vanish between two spaces.
  if (!argument.empty() && argument.find_first_of(kCharsNeedingQuotes) == std::wstring_view::npos) {
    out.append(argument);
    return;
  }
  out.push_back(L'"');
  for (wchar_t c : argument) {
    // The argument a"b is written as "a""b".
    if (c == L'"') out.push_back(L'"');
    out.push_back(c);
  }
  out.push_back(L'"');
}

}  // namespace

void ArgumentList::Add(std::wstring argument) {
  if (!full()) items_.push_back(std::move(argument));
}

DWORD SplitCommandLine(const wchar_t* text, unsigned flags, ArgumentList& out) {
  out.Clear();
  Splitter(out).SplitText(text ? text : L"", flags, 0);
  return 0;
}

std::wstring JoinCommandLine(size_t count, const wchar_t* const* arguments) {
  std::wstring out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out.push_back(L' ');
    AppendQuoted(out, arguments[i] ? arguments[i] : L"");
  }
  return out;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) out.push_back(L' ');
    AppendQuoted(out, arguments[i]);
  }
  return out;
}

}  // namespace vel
