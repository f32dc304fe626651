// Functions over texts and versions, and the two that evaluate their
// argument again (eval, ifte).
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/char_class.h"
#include "runtime/string_compare.h"
#include "runtime/string_parts.h"
#include "runtime/version_text.h"
#include "variables/condition.h"
#include "variables/function_handlers.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// Copies nothing: the result is a view into text and is valid as long as the characters behind
// text are.
std::wstring_view Trimmed(std::wstring_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Runs of non-white characters, counted from 1 or from -1 at the end.
std::wstring_view NthWord(std::wstring_view text, int n) {
  std::vector<std::wstring_view> words;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && IsWhiteSpace(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && !IsWhiteSpace(text[at])) ++at;
    // White space at the end of the text leaves at == start, which must not be counted as a word.
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  if (n > 0 && static_cast<size_t>(n) <= words.size()) return words[static_cast<size_t>(n) - 1];
  // Widened before the sign is changed, because the smallest int has no positive counterpart. For
  // "a b c", n = -1 picks words[3 - 1], "c", and n = -3 picks "a". Zero or a number beyond the
  // words gives an empty view.
  if (n < 0 && static_cast<size_t>(-static_cast<int64_t>(n)) <= words.size()) {
    return words[words.size() - static_cast<size_t>(-static_cast<int64_t>(n))];
  }
  return {};
}

uint64_t VersionOf(const wchar_t* text) {
  uint32_t ms = 0;
  uint32_t ls = 0;
  ParseVersion(text, VersionSyntax::Lenient, &ms, &ls);
  return PackVersion(ms, ls);
}

enum class Case { kLower, kUpper };

// Copies first and then changes the case in place. The buffer calls convert character by character
// and keep the length, so end stays valid. The test end > first skips an empty result.
wchar_t* WriteCased(const wchar_t* text, Case which, wchar_t* first, wchar_t* last) {
  wchar_t* end = WriteText(first, last, text);
  if (end > first) {
    DWORD length = static_cast<DWORD>(end - first);
    if (which == Case::kLower) {
      CharLowerBuffW(first, length);
    } else {
      CharUpperBuffW(first, length);
    }
  }
  return end;
}

}  // namespace

// The argument has already been expanded once, so this is a second pass over its result.
// Continuing from the ambient depth that CallFunction set, instead of from 0, keeps nested eval
// calls counted.
wchar_t* Function_eval(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  bool abort = false;
  return ExpandText(db, args[0], nullptr, first, last, nullptr, nullptr, AmbientExpandDepth(), &abort);
}

wchar_t* Function_ifte(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // Both alternatives were expanded before the call, so the condition chooses between finished
  // texts and does not prevent either expansion.
  return WriteText(first, last, EvaluateCondition(db, args[0], L"$ifte") != 0 ? args[1] : args[2]);
}

wchar_t* Function_instr(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // Held in 64 bits so that adding it to the text length below can't overflow.
  int64_t start = ArgumentInt(args[0]);
  std::wstring_view text = args[1];
  std::wstring_view search = args[2];
  size_t found = std::wstring_view::npos;
  if (start >= 0) {
    // Positions count from 1, and 0 means the same as 1.
    size_t from = start == 0 ? 0 : static_cast<size_t>(start - 1);
    if (from <= text.size()) found = FindIgnoreCase(text, search, from);
  } else {
    // The last occurrence that starts at or before position length + start + 1.
    int64_t limit = static_cast<int64_t>(text.size()) + start + 1;
    // For "abcabc" and "abc", a start of -1 gives limit 6 and finds the match at index 3, so the
    // result is 4. A start of -4 gives limit 3, and the match at index 0 gives 1. A limit below 1
    // lies before the text, so nothing is searched.
    if (limit >= 1) found = FindLastIgnoreCase(text, search, static_cast<size_t>(limit - 1));
  }
  // Shifts the index to a position from 1, which leaves 0 to mean not found.
  return WriteUnsigned(first, last, found == std::wstring_view::npos ? 0 : found + 1);
}

wchar_t* Function_part(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  int index = ArgumentInt(args[2]);
  // Just the first character of the argument counts. An empty argument yields the terminator,
  // which selects splitting into words, as white space does.
  wchar_t separator = args[1][0];
  if (separator == 0 || IsWhiteSpace(separator)) return WriteText(first, last, NthWord(args[0], index));
  if (index == 0) return WriteEmpty(first, last);
  return WriteText(first, last, Trimmed(NthField(args[0], separator, index)));
}

wchar_t* Function_strlower(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteCased(args[0], Case::kLower, first, last);
}

wchar_t* Function_strupper(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteCased(args[0], Case::kUpper, first, last);
}

wchar_t* Function_strsubst(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  std::wstring_view text = args[0];
  std::wstring_view search = args[1];
  // An empty search text would match without moving at forward, and the loop would not end.
  if (search.empty()) return WriteText(first, last, text);
  std::wstring result;
  size_t at = 0;
  // Continues behind the match in the source text, so inserted text is not searched again:
  // replacing "aa" with "a" in "aaa" gives "aa", not "a".
  for (size_t found; (found = FindIgnoreCase(text, search, at)) != std::wstring_view::npos; at = found + search.size()) {
    result.append(text.substr(at, found - at));
    result.append(args[2]);
  }
  result.append(text.substr(at));
  return WriteText(first, last, result);
}

wchar_t* Function_strtrim(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteText(first, last, Trimmed(args[0]));
}

wchar_t* Function_vercmp(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  uint64_t a = VersionOf(args[0]);
  uint64_t b = VersionOf(args[1]);
  return WriteOrder(first, last, a > b ? 1 : a < b ? -1 : 0);
}

}  // namespace vel
