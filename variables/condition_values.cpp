/*
 * Gives condition operands their meaning at the moment of use. ValueText turns an operand into
 * text, and what that text looks like, not the token it came from, selects the rule. Truth and
 * comparison both look for a version first, then for an integer, and treat the rest as plain text.
 * A "~" comparison skips this choice and stays with text, and the truth of a stack integer needs
 * no text at all.
 */
#include "variables/condition_values.h"

#include <memory>

#include "runtime/number_text.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/version_text.h"
#include "variables/number_rules.h"

namespace vel {
namespace {

bool HasVersionGroups(const wchar_t* text) { return CountVersionParts(text) >= 2; }

uint64_t PackedVersionOf(const wchar_t* text) {
  uint32_t ms = 0;
  uint32_t ls = 0;
  ParseVersion(text, VersionSyntax::Lenient, &ms, &ls);
  return PackVersion(ms, ls);
}

// The operand's text in (first, last): words and references through the
// resolver, integers as signed decimal, the others as written.
void ValueText(const ConditionValue& value, const OperandSource& source, wchar_t* first, wchar_t* last) {
  *first = 0;
  switch (value.type) {
    case ConditionValueType::kInteger:
      Int64ToText(first, last, value.number);
      break;
    case ConditionValueType::kWord:
    case ConditionValueType::kReference:
      // The resolver's return value is not used: what it leaves in the buffer counts, and with no
      // resolver the text stays empty.
      if (source.resolver) source.resolver(value.text.c_str(), source.db, first, last);
      break;
    case ConditionValueType::kText:
    case ConditionValueType::kVersion:
      CopyText(first, last, value.text);
      break;
  }
}

// Orders two values of one type; operators that are not orderings give false.
template <class T>
bool Ordered(T a, T b, ConditionOp op) {
  switch (op) {
    case ConditionOp::kLess: return a < b;
    case ConditionOp::kLessEqual: return a <= b;
    case ConditionOp::kEqual: return a == b;
    case ConditionOp::kGreaterEqual: return a >= b;
    case ConditionOp::kGreater: return a > b;
    case ConditionOp::kNotEqual: return a != b;
    default: return false;
  }
}

bool CompareNumbers(int64_t a, int64_t b, ConditionOp op) {
  switch (op) {
    // 6 >< 3 is true, as 6 & 3 is 2.
    case ConditionOp::kContains: return (a & b) != 0;
    // For 327682, which is 0x00050002, "<< 5" and ">> 2" are true. The unsigned cast shifts
    // negative numbers as bit patterns, and a right side outside 0 to 65535 never matches.
    case ConditionOp::kStartsWith: return static_cast<int64_t>((static_cast<uint64_t>(a) >> 16) & 0xFFFF) == b;
    case ConditionOp::kEndsWith: return (a & 0xFFFF) == b;
    default: return Ordered(a, b, op);
  }
}

bool CompareTexts(std::wstring_view a, std::wstring_view b, ConditionOp op, bool ignoreCase) {
  switch (op) {
    case ConditionOp::kContains:
    case ConditionOp::kStartsWith:
    case ConditionOp::kEndsWith: {
      if (b.empty()) return true;
      // Without this test a.size() - b.size() below could wrap around.
      if (b.size() > a.size()) return false;
      std::wstring_view part = op == ConditionOp::kStartsWith ? a.substr(0, b.size())
                               : op == ConditionOp::kEndsWith ? a.substr(a.size() - b.size())
                                                              : a;
      if (op == ConditionOp::kContains) {
        return ignoreCase ? FindIgnoreCase(a, b) != std::wstring_view::npos : a.find(b) != std::wstring_view::npos;
      }
      return ignoreCase ? EqualIgnoreCase(part, b) : part == b;
    }
    default: {
      int order = ignoreCase ? CompareIgnoreCase(a, b) : a.compare(b);
      return Ordered(order, 0, op);
    }
  }
}

}  // namespace

bool ConditionTruth(const ConditionValue& value, const OperandSource& source) {
  if (value.type == ConditionValueType::kInteger) return value.number != 0;
  wchar_t text[kConditionTruthCells];
  ValueText(value, source, text, BufferLast(text));
  if (!text[0]) return false;
  // The version test comes first, so "0.0" is false instead of true as a non-empty text.
  if (HasVersionGroups(text)) return PackedVersionOf(text) != 0;
  if (IsIntegerText(text)) return TextToInt64(text) != 0;
  return true;
}

bool CompareConditionTexts(const wchar_t* left, const wchar_t* right, ConditionOp op, bool ignoreCase) {
  // As text "10 ~< 9" is true, because 1 sorts before 9.
  if (ignoreCase) return CompareTexts(left, right, op, true);
  // One version is enough: "1.10 > 1.9" is true here, though false as text.
  if (HasVersionGroups(left) || HasVersionGroups(right)) {
    switch (op) {
      case ConditionOp::kContains:
      case ConditionOp::kStartsWith:
      case ConditionOp::kEndsWith:
        // "1.2.3 << 1.2" is false, while "~<<" compares text and gives true.
        return false;
      default:
        return Ordered(PackedVersionOf(left), PackedVersionOf(right), op);
    }
  }
  // One integer makes the comparison numeric; for text, both sides must be something else.
  if (!IsIntegerText(left) && !IsIntegerText(right)) return CompareTexts(left, right, op, false);
  // Signed 32-bit conversions widened to 64 bits; a text that is no number
  // gives its leading number or 0.
  int64_t a = TextToInt32(left, nullptr, 0);
  int64_t b = TextToInt32(right, nullptr, 0);
  return CompareNumbers(a, b, op);
}

bool CompareConditionValues(const ConditionValue& left, const ConditionValue& right, ConditionOp op, bool ignoreCase,
                            const OperandSource& source) {
  // One allocation holds both texts, with room for 16383 characters and the terminator each.
  std::unique_ptr<wchar_t[]> texts(new wchar_t[2 * kConditionCompareCells]);
  wchar_t* a = texts.get();
  wchar_t* b = a + kConditionCompareCells;
  ValueText(left, source, a, a + kConditionCompareCells - 1);
  ValueText(right, source, b, b + kConditionCompareCells - 1);
  return CompareConditionTexts(a, b, op, ignoreCase);
}

}  // namespace vel
