/*
 * Reads the condition text one token per call, keeping no state between calls beyond the caller's
 * position. The branches are tried in a fixed order because several tokens share their first
 * characters: comparisons come before references, keywords before words, versions before integers.
 * One operator table serves keywords and comparisons, told apart by a flag. Tokens point into that
 * table, so their op stays valid and is not owned by them.
 */
#include "variables/condition_tokens.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

#include "runtime/char_class.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/version_text.h"
#include "variables/number_rules.h"

namespace vel {
namespace {

constexpr ConditionOperator kOperators[] = {
    {L"IMP", ConditionOp::kImp, 1, false},
    {L"EQV", ConditionOp::kEqv, 2, false},
    {L"XOR", ConditionOp::kXor, 3, false},
    {L"OR", ConditionOp::kOr, 4, false},
    {L"AND", ConditionOp::kAnd, 5, false},
    {L"NOT", ConditionOp::kNot, 0, false},
    {L"<", ConditionOp::kLess, 0, true},
    {L"<=", ConditionOp::kLessEqual, 0, true},
    {L"=", ConditionOp::kEqual, 0, true},
    {L">=", ConditionOp::kGreaterEqual, 0, true},
    {L">", ConditionOp::kGreater, 0, true},
    {L"<>", ConditionOp::kNotEqual, 0, true},
    {L"><", ConditionOp::kContains, 0, true},
    {L"<<", ConditionOp::kStartsWith, 0, true},
    {L">>", ConditionOp::kEndsWith, 0, true},
};

// Only tab, line feed, carriage return and space separate tokens.
bool IsTokenSpace(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; }
// Where "<" stands alone: the end or white space follows.
bool EndsOperator(wchar_t c) { return c == 0 || IsWhiteSpace(c); }

// Characters from 128 up count when Windows calls them alphabetic; digits and dots are allowed
// after the first character.
bool IsNameStart(wchar_t c) { return IsLetter(c) || c == L'_' || (c >= 128 && IsCharAlphaW(c)); }
bool IsNameCharacter(wchar_t c) { return IsNameStart(c) || IsDecimalDigit(c) || c == L'.'; }
bool IsWordPrefix(wchar_t c) { return c == L'!' || c == L'$' || c == L'%' || c == L'&' || c == L'?'; }

void SetText(ConditionToken& token, const wchar_t* begin, const wchar_t* end) {
  CopyAtMost(token.text, BufferLast(token.text), begin, static_cast<size_t>(end - begin));
}

// The operator starting at p (its length in *length), or null.
const ConditionOperator* ComparisonAt(const wchar_t* p, size_t* length) {
  if (p[0] == L'<') {
    // White space or the end decides what "<" means: "a < b" compares, while "a <b>" holds a
    // reference. "<<" needs it too, since "<<a>b>" is a nested reference; ">" has no such double
    // meaning.
    if (p[1] == L'=' || p[1] == L'>') return *length = 2, FindComparison(p, 2);
    if (p[1] == L'<' && EndsOperator(p[2])) return *length = 2, FindComparison(p, 2);
    if (EndsOperator(p[1])) return *length = 1, FindComparison(p, 1);
    return nullptr;  // a reference
  }
  if (p[0] == L'>') {
    if (p[1] == L'<' || p[1] == L'=' || p[1] == L'>') return *length = 2, FindComparison(p, 2);
    return *length = 1, FindComparison(p, 1);
  }
  if (p[0] == L'=') return *length = 1, FindComparison(p, 1);
  return nullptr;
}

// From "<" to its matching ">", nested pairs counted, backquoted parts skipped.
const wchar_t* ReferenceEnd(const wchar_t* p) {
  // In "<a<b>c>" the depth goes 1, 2, 1, 0 and the last ">" ends the reference. An unclosed
  // backquote hides the rest, which gives null.
  int depth = 0;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == L'`') {
      quoted = !quoted;
    } else if (!quoted && *p == L'<') {
      ++depth;
    } else if (!quoted && *p == L'>' && --depth == 0) {
      return p + 1;
    }
  }
  return nullptr;
}

}  // namespace

const ConditionOperator* ConditionOperators(size_t* count) {
  if (count) *count = std::size(kOperators);
  return kOperators;
}

const ConditionOperator* FindKeyword(const wchar_t* word, size_t length) {
  for (const ConditionOperator& entry : kOperators) {
    if (!entry.comparison && EqualIgnoreCase(TextView(word, length), entry.text)) return &entry;
  }
  return nullptr;
}

const ConditionOperator* FindComparison(const wchar_t* text, size_t length) {
  for (const ConditionOperator& entry : kOperators) {
    // The whole length must match, so "<" does not find "<=".
    if (entry.comparison && TextView(text, length) == TextView(entry.text)) return &entry;
  }
  return nullptr;
}

int NextConditionToken(const wchar_t** position, ConditionToken& token) {
  const wchar_t* p = *position;
  while (IsTokenSpace(*p)) ++p;
  // On failure the kind stays kEnd and *position rests on the first character of the offending
  // token.
  token.kind = TokenKind::kEnd;
  token.op = nullptr;
  token.ignoreCase = false;
  token.number = 0;
  token.text[0] = 0;
  *position = p;

  // The position does not move past the terminator, so further calls give kEnd again.
  if (*p == 0) return 0;
  if (*p == L'(' || *p == L')') {
    token.kind = *p == L'(' ? TokenKind::kOpenParen : TokenKind::kCloseParen;
    *position = p + 1;
    return 0;
  }
  if (*p == L'"') {
    // A quoted text has no escape: the next double quote ends it.
    const wchar_t* close = wcschr(p + 1, L'"');
    if (!close) return kConditionSyntax;
    token.kind = TokenKind::kQuoted;
    SetText(token, p + 1, close);
    *position = close + 1;
    return 0;
  }
  bool ignoreCase = false;
  if (*p == L'~') {
    ++p;
    // "~" must touch its operator: "~ =" is an error.
    if (*p != L'<' && *p != L'=' && *p != L'>') return kConditionSyntax;
    ignoreCase = true;
  }
  size_t length = 0;
  // This precedes the reference test, because ComparisonAt gives null for a "<" that opens a
  // reference.
  if (const ConditionOperator* op = ComparisonAt(p, &length)) {
    token.kind = TokenKind::kCompare;
    token.op = op;
    token.ignoreCase = ignoreCase;
    *position = p + length;
    return 0;
  }
  if (ignoreCase) return kConditionSyntax;  // "~" before a reference
  if (*p == L'<') {
    const wchar_t* end = ReferenceEnd(p);
    if (!end) return kConditionSyntax;
    token.kind = TokenKind::kReference;
    SetText(token, p, end);
    *position = end;
    return 0;
  }
  if (IsNameStart(*p) || IsWordPrefix(*p)) {
    const wchar_t* end = p + 1;
    while (IsNameCharacter(*end)) ++end;
    // A prefixed name is not looked up as a keyword, so "$AND" is a word.
    if (!IsWordPrefix(*p)) {
      if (const ConditionOperator* keyword = FindKeyword(p, static_cast<size_t>(end - p))) {
        token.kind = TokenKind::kKeyword;
        token.op = keyword;
        *position = end;
        return 0;
      }
    }
    token.kind = TokenKind::kWord;
    SetText(token, p, end);
    *position = end;
    return 0;
  }
  const wchar_t* versionEnd = p;
  // "1.2" has two parts and becomes a version, "12" has one and goes on to the integer scan.
  if (CountVersionParts(p, &versionEnd) >= 2) {
    token.kind = TokenKind::kVersion;
    SetText(token, p, versionEnd);
    *position = versionEnd;
    return 0;
  }
  const wchar_t* end = p;
  if (!ScanInteger(p, &token.number, &end)) return kConditionSyntax;
  token.kind = TokenKind::kNumber;
  *position = end;
  return 0;
}

}  // namespace vel
