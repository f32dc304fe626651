/*
 * Evaluates a condition in one pass without building a tree. Level and Primary recurse by
 * precedence, Advance keeps one token of lookahead in token_, and each operator pops its operands
 * and pushes 1 or 0. The first error stays in error_, the steps after it return early, and the
 * result is then 0. An Evaluator serves one condition, and Run must load the first token before
 * the descent starts. EvaluateCondition adds the standard resolver and the tracing.
 */
#include "variables/condition.h"

#include <array>
#include <utility>

#include "runtime/trace_log.h"
#include "variables/condition_tokens.h"
#include "variables/condition_values.h"

namespace vel {
namespace {

// One evaluation: recursive descent over the token stream, computing on the
// value stack as it goes. Operands are pushed as written and resolved when
// an operator or the final truth test uses them.
class Evaluator {
 public:
  // The condition is kept by pointer, so its text must outlive the evaluator.
  Evaluator(const wchar_t* condition, OperandSource source) : start_(condition), position_(condition), source_(source) {}

  int Run() {
    Advance();
    if (error_ == 0 && token_.kind == TokenKind::kEnd) {
      Fail(kConditionUnderflow);  // nothing to evaluate: no value left
      return 0;
    }
    Level(kLowestLogicalLevel);
    // In "a b" the descent stops at b, which is neither a logical keyword nor the end, and the
    // error is -3.
    if (error_ == 0 && token_.kind != TokenKind::kEnd) Fail(kConditionUnderflow);  // not fully consumed
    if (error_ != 0) return 0;
    ConditionValue value;
    if (!Pop(value)) return 0;
    return ConditionTruth(value, source_) ? 1 : 0;
  }

  int error() const { return error_; }
  size_t position() const { return static_cast<size_t>(tokenStart_ - start_); }

 private:
  void Fail(int code) {
    // The first error is kept; later ones would only be its consequences.
    if (error_ == 0) error_ = code;
  }

  void Advance() {
    // After an error the token and its start stay put, so position() still names the place.
    if (error_) return;
    const wchar_t* p = position_;
    int status = NextConditionToken(&p, token_);
    tokenStart_ = position_;
    while (*tokenStart_ == L' ' || *tokenStart_ == L'\t' || *tokenStart_ == L'\r' || *tokenStart_ == L'\n') ++tokenStart_;
    position_ = p;
    if (status) Fail(status);
  }

  bool Push(ConditionValue value) {
    // Left operands wait here while their right sides are read, so "a AND (a AND (a ..." takes one
    // slot per level.
    if (count_ == kConditionStackDepth) {
      Fail(kConditionOverflow);
      return false;
    }
    stack_[count_++] = std::move(value);
    return true;
  }

  bool Pop(ConditionValue& value) {
    if (count_ == 0) {
      Fail(kConditionUnderflow);
      return false;
    }
    value = std::move(stack_[--count_]);
    return true;
  }

  bool TokenIsOperand() const {
    switch (token_.kind) {
      case TokenKind::kQuoted:
      case TokenKind::kReference:
      case TokenKind::kWord:
      case TokenKind::kNumber:
      case TokenKind::kVersion:
        return true;
      default:
        return false;
    }
  }

  ConditionValue OperandValue() const {
    ConditionValue value;
    switch (token_.kind) {
      case TokenKind::kNumber:
        value.type = ConditionValueType::kInteger;
        value.number = token_.number;
        return value;
      case TokenKind::kQuoted: value.type = ConditionValueType::kText; break;
      case TokenKind::kReference: value.type = ConditionValueType::kReference; break;
      case TokenKind::kWord: value.type = ConditionValueType::kWord; break;
      default: value.type = ConditionValueType::kVersion; break;
    }
    value.text = token_.text;
    return value;
  }

  // An operand was expected: an operator or the end stands there instead.
  void MissingOperand() {
    // "a AND )" gives -4, "a AND" at the end of the text -5.
    Fail(token_.kind == TokenKind::kCloseParen || token_.kind == TokenKind::kOpenParen ? kConditionSyntax
                                                                                         : kConditionMissingOperand);
  }

  void PushInteger(bool value) {
    ConditionValue result;
    result.number = value ? 1 : 0;
    Push(std::move(result));
  }

  // level = one of the logical precedences; above the highest: a primary.
  void Level(int level) {
    if (level > kHighestLogicalLevel) {
      Primary();
      return;
    }
    // The tighter levels are read first: in "a OR b AND c" the AND is computed before the OR. The
    // loop groups equal operators from the left, so "a XOR b XOR c" is (a XOR b) XOR c.
    Level(level + 1);
    while (error_ == 0 && token_.kind == TokenKind::kKeyword && token_.op->level == level) {
      // Advance overwrites token_, so the operator is saved first.
      ConditionOp op = token_.op->op;
      Advance();
      Level(level + 1);
      ConditionValue right;
      ConditionValue left;
      if (error_ || !Pop(right) || !Pop(left)) return;
      // Both sides are resolved even when the left one already decides the result.
      bool a = ConditionTruth(left, source_);
      bool b = ConditionTruth(right, source_);
      bool result = false;
      switch (op) {
        case ConditionOp::kAnd: result = a && b; break;
        case ConditionOp::kOr: result = a || b; break;
        case ConditionOp::kXor: result = a != b; break;
        case ConditionOp::kEqv: result = a == b; break;
        default: result = !a && b; break;  // IMP: left false and right true
      }
      PushInteger(result);
    }
  }

  void Primary() {
    if (error_) return;
    bool negate = false;
    // NOT covers a whole comparison, so "NOT a = b" negates a = b. A second NOT directly after it
    // counts as a missing operand, -5.
    if (token_.kind == TokenKind::kKeyword && token_.op->op == ConditionOp::kNot) {
      negate = true;
      Advance();
    }
    if (error_) return;
    if (token_.kind == TokenKind::kOpenParen) {
      // Each parenthesis recurses through all the levels again, so this limit bounds the call
      // stack.
      if (++nesting_ > kConditionNestingLimit) {
        Fail(kConditionOverflow);
        return;
      }
      Advance();
      Level(kLowestLogicalLevel);
      if (error_) return;
      if (token_.kind != TokenKind::kCloseParen) {
        Fail(kConditionSyntax);  // "(" without its ")"
        return;
      }
      --nesting_;
      Advance();
    } else if (TokenIsOperand()) {
      if (!Push(OperandValue())) return;
      Advance();
      // One comparison per primary: in "a < b < c" the second "<" is left over and Run reports -3.
      if (error_ == 0 && token_.kind == TokenKind::kCompare) Comparison();
    } else {
      MissingOperand();
    }
    if (error_ || !negate) return;
    ConditionValue value;
    if (!Pop(value)) return;
    PushInteger(!ConditionTruth(value, source_));
  }

  void Comparison() {
    ConditionOp op = token_.op->op;
    bool ignoreCase = token_.ignoreCase;
    Advance();
    if (error_) return;
    // The right side is a single operand; "a = (b)" gives -4.
    if (!TokenIsOperand()) {
      MissingOperand();
      return;
    }
    if (!Push(OperandValue())) return;
    Advance();
    ConditionValue right;
    ConditionValue left;
    if (error_ || !Pop(right) || !Pop(left)) return;
    PushInteger(CompareConditionValues(left, right, op, ignoreCase, source_));
  }

  const wchar_t* start_;
  const wchar_t* position_;
  const wchar_t* tokenStart_ = nullptr;
  OperandSource source_;
  ConditionToken token_;
  std::array<ConditionValue, kConditionStackDepth> stack_;
  size_t count_ = 0;
  int nesting_ = 0;
  int error_ = 0;
};

}  // namespace

int EvaluateConditionEx(const wchar_t* condition, SetupDatabase* db, OperandResolver resolver, int* error,
                        size_t* errorPosition) {
  Evaluator evaluator(condition ? condition : L"", OperandSource{db, resolver});
  int result = evaluator.Run();
  if (error) *error = evaluator.error();
  // Success also gives 0 here, so an error at index 0 is told apart by the error code alone.
  if (errorPosition) *errorPosition = evaluator.error() ? evaluator.position() : 0;
  return result;
}

int EvaluateCondition(SetupDatabase* db, const wchar_t* condition, const wchar_t* label) {
  int result = -1;
  if (condition && *condition) {
    int error = 0;
    size_t position = 0;
    result = EvaluateConditionEx(condition, db, StandardOperandResolver, &error, &position);
    if (error) {
      // Errors are traced without a label too, unlike the result below.
      TraceFormat(kTraceConditionError, label ? label : L"", condition, error, static_cast<unsigned>(position));
    }
  }
  if (label) TraceFormat(kTraceConditionResult, label, condition ? condition : L"", result);
  return result;
}

}  // namespace vel
