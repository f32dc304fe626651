#pragma once
// The tokens of the condition language and its one operator table.
#include <cstddef>
#include <cstdint>

#include "variables/condition.h"

namespace vel {

enum class ConditionOp : uint8_t {
  kImp, kEqv, kXor, kOr, kAnd, kNot,
  kLess, kLessEqual, kEqual, kGreaterEqual, kGreater, kNotEqual,
  kContains,    // "><": contains / bitwise AND
  kStartsWith,  // "<<": starts with / bits 16-31
  kEndsWith,    // ">>": ends with / bits 0-15
};

// Precedence of the two-operand logical operators, from the lowest (IMP) to
// the highest (AND); 0 for NOT and the comparisons.
inline constexpr int kLowestLogicalLevel = 1;
inline constexpr int kHighestLogicalLevel = 5;

struct ConditionOperator {
  const wchar_t* text;  // the keyword (ASCII case ignored) or the operator's characters
  ConditionOp op;
  uint8_t level;        // logical precedence, 0 when none
  bool comparison;
};

// The whole table; count receives its length.
const ConditionOperator* ConditionOperators(size_t* count);
// The keyword entry for a word (NOT, AND, OR, XOR, EQV, IMP), or null.
const ConditionOperator* FindKeyword(const wchar_t* word, size_t length);
// The comparison entry for its characters ("<", "<=", ...), or null.
const ConditionOperator* FindComparison(const wchar_t* text, size_t length);

enum class TokenKind : uint8_t {
  kEnd,
  kOpenParen,
  kCloseParen,
  kQuoted,     // text: the characters between the double quotes
  kReference,  // text: from "<" to its matching ">"
  kWord,       // text: a name, possibly with a leading "!", "$", "%", "&" or "?"
  kNumber,     // number
  kVersion,    // text: the version's characters
  kKeyword,    // op: a logical keyword
  kCompare,    // op: a comparison operator; ignoreCase after "~"
};

struct ConditionToken {
  TokenKind kind = TokenKind::kEnd;
  const ConditionOperator* op = nullptr;
  bool ignoreCase = false;
  int64_t number = 0;
  wchar_t text[kConditionTokenCells] = {};  // cut at 259 characters
};

// Reads the token at *position (white space before it skipped) and moves
// *position after it. Returns 0 or kConditionSyntax.
int NextConditionToken(const wchar_t** position, ConditionToken& token);

}  // namespace vel
