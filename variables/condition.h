#pragma once
// The condition language: boolean expressions over symbols, references,
// quoted texts, numbers and versions, used by actions, components, dialog
// controls and the "ifte" function.
//
//   condition = imp-term { IMP imp-term }      (lowest precedence)
//   imp-term  = eqv-term { EQV eqv-term }
//   eqv-term  = xor-term { XOR xor-term }
//   xor-term  = or-term  { OR or-term }
//   or-term   = primary  { AND primary }       (highest)
//   primary   = [NOT] ( "(" condition ")" | operand [ comparison operand ] )
//
// Comparisons: < <= = >= > <> and >< (contains / bitwise AND), << (starts
// with / high word), >> (ends with / low word); "~" before one compares as
// texts ignoring ASCII case. Numbers compare numerically, texts with two or
// more dot-separated digit groups as versions, other texts by code unit.
#include <windows.h>

#include <cstddef>

namespace vel {

struct SetupDatabase;

// The error codes of EvaluateConditionEx.
enum ConditionError : int {
  kConditionOk = 0,
  kConditionBadValue = -1,       // a stack value of unknown type
  kConditionOverflow = -2,       // more than 32 pending values, or nesting too deep
  kConditionUnderflow = -3,      // no value left, or the text not fully consumed
  kConditionSyntax = -4,         // bad character, number, quoted text or reference; "~" without operator
  kConditionMissingOperand = -5, // an operator without enough operands
};

inline constexpr size_t kConditionStackDepth = 32;
inline constexpr size_t kConditionTokenCells = 260;
inline constexpr size_t kConditionTruthCells = 64;
inline constexpr size_t kConditionCompareCells = 16384;
// Parentheses nested deeper than this end the evaluation with -2.
inline constexpr int kConditionNestingLimit = 256;

// Turns an operand (a word or a reference) into its text in (first, last);
// 1 when it produced a text.
using OperandResolver = int (*)(const wchar_t* operand, SetupDatabase* db, wchar_t* first, wchar_t* last);

// The standard resolver: "!" or "?" and a name: the installed state of that
// component ("3" for state 1, "2" for 2, else "-1"); "$" or "&": its requested
// state, mapped the same way; "%": an environment variable; "<": the text
// expanded; anything else: the named symbol, expanded (empty when unknown).
int StandardOperandResolver(const wchar_t* operand, SetupDatabase* db, wchar_t* first, wchar_t* last);

// The core: 1 or 0, and 0 on any error, with the code in *error (0 or one of
// ConditionError). errorPosition, when given, receives the index in the
// condition where the evaluation stopped.
int EvaluateConditionEx(const wchar_t* condition, SetupDatabase* db, OperandResolver resolver, int* error,
                        size_t* errorPosition = nullptr);

// With the standard resolver. An empty or missing condition yields -1, which
// callers treat as true; errors yield 0 and trace 0x7A044 (label, condition,
// error code, position). With a label, traces 0x70019 (label, condition,
// result). db may be null (no symbols).
int EvaluateCondition(SetupDatabase* db, const wchar_t* condition, const wchar_t* label);
inline int EvaluateCondition(SetupDatabase& db, const wchar_t* condition, const wchar_t* label) {
  return EvaluateCondition(&db, condition, label);
}

}  // namespace vel
