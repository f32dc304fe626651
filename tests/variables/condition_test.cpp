// The condition language: numbers, versions, texts, operator precedence,
// symbols and component states as operands, malformed input.
#include "variables/condition.h"

#include <string>

#include "tests/variables/variables_fixture.h"
#include "variables/condition_tokens.h"

namespace vel {
namespace {

using testing::LogCapture;
using testing::Utf8;

// Evaluates condition texts against a small database and checks both the truth value and the error
// code. The fixture declares the symbols and components that the operands name, and its Evaluate
// runs the full evaluator with the standard operand resolver. Most tests are tables of conditions
// that a shared helper passes through Evaluate one by one. The later tests cover the limits on
// pending values, nesting and operand length, then the logging wrapper and the operator table
// behind the parser.
class ConditionTest : public testing::VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    Symbol(L"Five", L"5");
    Symbol(L"Empty", L"");
    Symbol(L"Zero", L"0");
    Symbol(L"HexZero", L"0x0");
    Symbol(L"Word", L"yes");
    Symbol(L"Ver", L"1.2");
    Symbol(L"NullVer", L"0.0");
    Symbol(L"Indirect", L"<Five>");
    Symbol(L"Path", L"C:\\Program Files\\App");
    Component(L"Installed", L"", 1);
    Component(L"Absent", L"", 2);
    Component(L"Other", L"", 0);
  }

 public:
  // A false condition and a failed one both give result 0, so the error code is needed to tell
  // them apart.
  struct Outcome {
    int result;
    int error;
  };
  // Public because the free function CheckAll calls it from outside the class. The outcome starts
  // zeroed, so the error reads 0 even if the evaluator were to leave it unwritten.
  Outcome Evaluate(const std::wstring& condition) {
    Outcome o{};
    o.result = EvaluateConditionEx(condition.c_str(), &db(), StandardOperandResolver, &o.error);
    return o;
  }
};

struct Case {
  const wchar_t* condition;
  int result;
  int error;
};

// Uses non-fatal checks, so one wrong row does not hide the rows after it, and prints the group
// and the condition to identify the row.
void CheckAll(ConditionTest& test, std::initializer_list<Case> cases, const char* group) {
  for (const Case& c : cases) {
    auto o = test.Evaluate(c.condition);
    EXPECT_EQ(o.result, c.result) << group << ": " << Utf8(c.condition);
    EXPECT_EQ(o.error, c.error) << group << ": " << Utf8(c.condition);
  }
}

// On numbers three operators work on bits. "><" tests for common bits: 0x10 and 0x30 share 0x10,
// while 0x10 and 0x20 share none. "<<" compares the upper 16 bits and ">>" the lower 16 with the
// right operand, so 0x00050001 matches 5 above and 1 below.
TEST_F(ConditionTest, Numbers) {
  CheckAll(*this,
           {
               {L"0", 0, 0},
               {L"1", 1, 0},
               {L"-3", 1, 0},
               {L"10 > 9", 1, 0},
               {L"9 > 10", 0, 0},
               {L"-1 < 0", 1, 0},
               {L"0x1F = 31", 1, 0},
               {L"0X1f = 31", 1, 0},
               {L"010 = 8", 1, 0},        // a leading 0 is octal
               {L"5 <> 5", 0, 0},
               {L"5 >= 5", 1, 0},
               {L"4 <= 5", 1, 0},
               {L"0x10 >< 0x30", 1, 0},   // bitwise AND not 0
               {L"0x10 >< 0x20", 0, 0},
               {L"0x00050001 << 5", 1, 0},  // bits 16-31
               {L"0x00050001 << 1", 0, 0},
               {L"0x00050001 >> 1", 1, 0},  // bits 0-15
               {L"0x00050001 >> 5", 0, 0},
               {L"\"10\" > \"9\"", 1, 0},  // quoted numbers still compare as numbers
               {L"\"abc\" = 0", 1, 0},     // a text that is no number counts as 0 against one
               {L"1\t=\r\n1", 1, 0},
           },
           "numbers");
}

TEST_F(ConditionTest, Versions) {
  CheckAll(*this,
           {
               {L"1.10 > 1.9", 1, 0},  // versions, not texts
               {L"1.9 < 1.10", 1, 0},
               {L"1.2.3 = 1.2.3.0", 1, 0},
               {L"1.5 > 1", 1, 0},  // one side a version: both are (numerically 1 > 1)
               {L"\"1.10\" > \"1.9\"", 1, 0},
               {L"1.2 >< 1", 0, 0},  // no contains/starts/ends for versions
               {L"1.2 << 1", 0, 0},
               {L"1.2 >> 2", 0, 0},
               {L"0.0", 0, 0},  // truth of a version: not 0.0.0.0
               {L"0.1", 1, 0},
               {L"Ver >= 1.2", 1, 0},
               {L"NullVer", 0, 0},
           },
           "versions");
}

// Comparisons respect case unless "~" precedes the operator. The prefix also switches off the
// numeric reading of quoted digits: "10" > "9" holds as numbers, but with "~" the first characters
// decide and '1' sorts before '9'. Standing alone, a text is false when it is empty or reads as
// zero, otherwise true.
TEST_F(ConditionTest, Texts) {
  CheckAll(*this,
           {
               {L"\"abc\" < \"abd\"", 1, 0},
               {L"\"ABC\" ~= \"abc\"", 1, 0},
               {L"\"ABC\" = \"abc\"", 0, 0},
               {L"\"ABC\" <> \"abc\"", 1, 0},
               {L"\"Hello\" ~>< \"ell\"", 1, 0},
               {L"\"Hello\" >< \"ELL\"", 0, 0},
               {L"\"Hello\" ~<< \"he\"", 1, 0},
               {L"\"Hello\" << \"he\"", 0, 0},
               {L"\"Hello\" >> \"lo\"", 1, 0},
               {L"\"Hello\" ~>> \"LO\"", 1, 0},
               {L"\"x\" >< \"\"", 1, 0},       // an empty right text is contained
               {L"\"\" << \"\"", 1, 0},
               {L"\"lo\" >> \"Hello\"", 0, 0},  // longer right text
               {L"\"10\" ~> \"9\"", 0, 0},      // "~" always compares texts
               {L"\"\"", 0, 0},
               {L"\"text\"", 1, 0},
               {L"\"0\"", 0, 0},
               {L"Path ~<< \"c:\\\"", 1, 0},
           },
           "texts");
}

// The rows are chosen so that a wrong grouping changes the result. "1 XOR 0 OR 1" is 1 XOR 1 = 0,
// while grouping from the left would give 1. "1 IMP 0 IMP 1" is (1 IMP 0) IMP 1 = 0 IMP 1 = 1,
// while grouping from the right would end in 1 IMP 1 = 0. "NOT 1 = 2" negates the false
// comparison; negating the 1 first would leave 0 = 2, which is false.
TEST_F(ConditionTest, PrecedenceAndAssociativity) {
  CheckAll(*this,
           {
               {L"NOT 1 = 2", 1, 0},       // NOT applies to the comparison
               {L"NOT 0", 1, 0},
               {L"1 AND 0 OR 1", 1, 0},
               {L"1 OR 0 AND 0", 1, 0},    // AND binds tighter than OR
               {L"(1 OR 0) AND 0", 0, 0},
               {L"1 XOR 0 OR 1", 0, 0},    // OR binds tighter than XOR
               {L"1 XOR 1", 0, 0},
               {L"0 EQV 0", 1, 0},
               {L"1 EQV 0", 0, 0},
               {L"0 IMP 1", 1, 0},         // left false and right true
               {L"1 IMP 1", 0, 0},
               {L"0 IMP 0", 0, 0},
               {L"1 IMP 1 EQV 0", 0, 0},   // IMP is the lowest
               {L"1 IMP 0 IMP 1", 1, 0},   // left-associative
               {L"NOT (1 AND 0)", 1, 0},
               {L"not 0 and 1", 1, 0},     // keywords ignore case
               {L"((((1))))", 1, 0},
           },
           "precedence");
}

TEST_F(ConditionTest, SymbolsReferencesAndComponents) {
  // The environment belongs to the whole process, so the variable is removed again at the end of
  // the test.
  SetEnvironmentVariableW(L"VEL_CONDITION_TEST", L"abc");
  // Answers 2 for Other, the value the "&Other" row expects, and 1 for any other component. The
  // "!Other" row expects -1, the same as for the undeclared Nothing, so the two prefixes cannot be
  // reading the same state.
  Host().requestedComponentState = [](SetupDatabase&, const Record& component) -> int32_t {
    return Get(component, rec::cmp9::Name) == L"Other" ? 2 : 1;
  };
  CheckAll(*this,
           {
               {L"Five", 1, 0},
               {L"five = 5", 1, 0},  // names ignore case
               {L"Empty", 0, 0},
               {L"Zero", 0, 0},
               {L"HexZero", 0, 0},
               {L"Word", 1, 0},
               {L"Missing", 0, 0},
               {L"Missing = \"\"", 1, 0},
               {L"Indirect = 5", 1, 0},      // a symbol's value is expanded
               {L"<Five> = 5", 1, 0},
               {L"<$strupper(ab)> = \"AB\"", 1, 0},
               {L"Five AND NOT Zero", 1, 0},
               {L"!Installed = 3", 1, 0},
               {L"?Absent = 2", 1, 0},
               {L"!Other = -1", 1, 0},
               {L"!Nothing = -1", 1, 0},
               {L"$Installed = 3", 1, 0},
               {L"&Other = 2", 1, 0},
               {L"%VEL_CONDITION_TEST = \"abc\"", 1, 0},
               {L"%VEL_CONDITION_MISSING", 0, 0},
           },
           "operands");
  SetEnvironmentVariableW(L"VEL_CONDITION_TEST", nullptr);
}

// The code shows how the parse failed. Text left over after a complete condition, or no text at
// all, is an underflow; an operator without a usable operand is a missing operand; a bad token or
// an unclosed parenthesis is a syntax error. "(1) = 1" counts as left-over text because a
// parenthesised condition cannot be the left side of a comparison, and "NOT NOT 1" fails because
// NOT does not accept another NOT directly after it.
TEST_F(ConditionTest, MalformedInputIsAnErrorAndFalse) {
  CheckAll(*this,
           {
               {L"", 0, kConditionUnderflow},
               {L"1 2", 0, kConditionUnderflow},   // not fully consumed
               {L"1)", 0, kConditionUnderflow},
               {L"(1) = 1", 0, kConditionUnderflow},
               {L"1 =", 0, kConditionMissingOperand},
               {L"= 1", 0, kConditionMissingOperand},
               {L"AND 1", 0, kConditionMissingOperand},
               {L"1 AND", 0, kConditionMissingOperand},
               {L"NOT", 0, kConditionMissingOperand},
               {L"NOT NOT 1", 0, kConditionMissingOperand},
               {L"1 = = 1", 0, kConditionMissingOperand},
               {L"(1", 0, kConditionSyntax},
               {L"()", 0, kConditionSyntax},
               {L"\"abc", 0, kConditionSyntax},
               {L"<abc", 0, kConditionSyntax},
               {L"<a<b>", 0, kConditionSyntax},
               {L"1 ~ 1", 0, kConditionSyntax},
               {L"~x", 0, kConditionSyntax},
               {L"\"a\" ~<b> \"b\"", 0, kConditionSyntax},  // "~" before a reference
               {L"#", 0, kConditionSyntax},
               {L"0x", 0, kConditionSyntax},
               {L"12abc", 0, kConditionSyntax},
               {L"1_", 0, kConditionSyntax},
               {L"- 1", 0, kConditionSyntax},
               {L"1 = 1 AND @", 0, kConditionSyntax},
           },
           "malformed");
}

TEST_F(ConditionTest, ValueStackHoldsThirtyTwoPendingValues) {
  // Each "1 OR (" leaves its left operand pending.
  auto nested = [](int operands) {
    // For 3 operands this builds "1 OR (1 OR (1))": two values wait for their right side while the
    // third is read. So the number of operands equals the number of values held at the deepest
    // point.
    std::wstring text;
    for (int i = 1; i < operands; ++i) text += L"1 OR (";
    text += L"1";
    text.append(static_cast<size_t>(operands - 1), L')');
    return text;
  };
  auto ok = Evaluate(nested(32));
  EXPECT_EQ(ok.result, 1);
  EXPECT_EQ(ok.error, 0);
  // The 33rd value no longer fits, and the whole condition becomes false although each operand in
  // it is true.
  auto overflow = Evaluate(nested(33));
  EXPECT_EQ(overflow.result, 0);
  EXPECT_EQ(overflow.error, kConditionOverflow);
}

TEST_F(ConditionTest, DeepParenthesesEndWithAnErrorNotACrash) {
  // The parentheses are never closed, yet the expected error is the overflow and not the syntax
  // error: the nesting limit has to stop the parser before it reaches the end of the text.
  std::wstring deep(100000, L'(');
  deep += L"1";
  auto o = Evaluate(deep);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.error, kConditionOverflow);
  // Exactly the limit is still accepted, which pins the boundary from the permitted side.
  std::wstring balanced = std::wstring(kConditionNestingLimit, L'(') + L"1" +
                          std::wstring(kConditionNestingLimit, L')');
  EXPECT_EQ(Evaluate(balanced).result, 1);
}

TEST_F(ConditionTest, LongOperandsAreCutNotOverrun) {
  std::wstring quoted(5000, L'a');
  Symbol(L"Long", quoted);
  // The token keeps 259 characters; the symbol's value is resolved in full
  // for comparisons (up to 16383).
  EXPECT_EQ(Evaluate(L"Long = \"" + quoted + L"\"").result, 0);
  // This literal fits the token exactly, so it is a true prefix of the 5000 characters. If the
  // symbol's value were cut in the same way, the equality above would hold instead of failing.
  EXPECT_EQ(Evaluate(L"Long ~<< \"" + quoted.substr(0, 259) + L"\"").result, 1);
  EXPECT_EQ(Evaluate(L"Long").result, 1);
}

TEST_F(ConditionTest, EvaluateConditionTracesResultAndErrors) {
  LogCapture log(L"condition");
  // A null condition returns -1 like an empty one but leaves no trace, which is why four calls
  // produce only three result lines below.
  EXPECT_EQ(EvaluateCondition(db(), nullptr, nullptr), -1);
  EXPECT_EQ(EvaluateCondition(db(), L"", L"empty"), -1);
  EXPECT_EQ(EvaluateCondition(db(), L"Five = 5", L"check"), 1);
  // The wrapper reduces a malformed condition to plain false. The return value alone does not
  // reveal the error; only the separate error line does.
  EXPECT_EQ(EvaluateCondition(db(), L"Five = ", L"broken"), 0);
  auto results = log.Lines(0x70019);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], "empty||-1");
  EXPECT_EQ(results[1], "check|Five = 5|1");
  EXPECT_EQ(results[2], "broken|Five = |0");
  auto errors = log.Lines(0x7A044);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "broken|Five = |-5|7");
}

TEST(ConditionOperators, TableHasEveryOperatorOnceWithItsLevel) {
  size_t count = 0;
  const ConditionOperator* table = ConditionOperators(&count);
  ASSERT_EQ(count, 15u);
  // Levels rise from IMP (lowest) to AND (highest).
  const wchar_t* order[] = {L"IMP", L"EQV", L"XOR", L"OR", L"AND"};
  for (int level = kLowestLogicalLevel; level <= kHighestLogicalLevel; ++level) {
    // The index assumes that levels start at 1 and that there are no more than the five names
    // listed; another logical level needs another entry here.
    const ConditionOperator* op = FindKeyword(order[level - 1], wcslen(order[level - 1]));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->level, level);
  }
  for (size_t i = 0; i < count; ++i) {
    if (table[i].comparison) {
      // Comparing addresses also catches duplicates: of two entries with the same text the lookup
      // can return only one, and the other would fail.
      EXPECT_EQ(FindComparison(table[i].text, wcslen(table[i].text)), &table[i]);
    }
  }
  EXPECT_EQ(FindKeyword(L"and", 3)->op, ConditionOp::kAnd);
  // The whole word has to match, so a name that merely begins with a keyword stays a symbol.
  EXPECT_EQ(FindKeyword(L"ANDY", 4), nullptr);
}

}  // namespace
}  // namespace vel
