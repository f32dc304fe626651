#pragma once
// The values of the condition evaluator's stack, their truth values and the
// comparison of two of them.
#include <cstdint>
#include <string>

#include "variables/condition.h"
#include "variables/condition_tokens.h"

namespace vel {

enum class ConditionValueType : uint8_t { kInteger, kText, kWord, kReference, kVersion };

struct ConditionValue {
  ConditionValueType type = ConditionValueType::kInteger;
  int64_t number = 0;
  std::wstring text;  // texts, words, references and versions as written
};

// How operands are resolved during one evaluation.
struct OperandSource {
  SetupDatabase* db;
  OperandResolver resolver;
};

// Integers: not 0. Texts (words and references resolved into 64 cells):
// false when empty; with two or more dot-separated digit groups a version,
// true when not 0.0.0.0; a valid integer, true when not 0; else true.
bool ConditionTruth(const ConditionValue& value, const OperandSource& source);

// The comparison (ignoreCase: the operator had "~") of two values.
bool CompareConditionValues(const ConditionValue& left, const ConditionValue& right, ConditionOp op, bool ignoreCase,
                            const OperandSource& source);

// The comparison rules on two texts, after resolving.
bool CompareConditionTexts(const wchar_t* left, const wchar_t* right, ConditionOp op, bool ignoreCase);

}  // namespace vel
