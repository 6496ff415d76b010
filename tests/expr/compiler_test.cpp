/*
 * Compiles formula texts and checks either the error code with its position or the exact postfix
 * program that results. Programs are filled with a byte pattern before most compilations, so the
 * checks also show that each slot was written. A nonempty formula starts with a push of 0.0 and is
 * padded with end marks, and a failed one leaves end marks throughout. The limits on text length
 * and instruction count are tested on both sides of the border.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace {

// Plain copy of an instruction, used for expected and actual programs alike.
struct Op {
  int16_t op;
  float value;
};

// Copies up to the first end mark. The value is kept for constants only and set to 0 otherwise, so
// comparisons do not depend on what the compiler leaves in that field for other instructions.
std::vector<Op> compiled(const ChannelProgram& p) {
  std::vector<Op> out;
  for (const ExprInstruction& i : p.code) {
    if (i.op == EXPR_END) break;
    out.push_back({i.op, i.op == EXPR_PUSH_CONST ? i.value : 0.0f});
  }
  return out;
}

// Checks the slots from the given index up to capacity; starting at 0 it means an empty program.
bool allEnd(const ExprInstruction* code, int from, int capacity) {
  for (int i = from; i < capacity; ++i)
    if (code[i].op != EXPR_END) return false;
  return true;
}

// Channels count from 0 in the code and from 1 in the text, so X24 is CH(23).
constexpr int16_t CH(int n) {
  return static_cast<int16_t>(EXPR_PUSH_CHANNEL + n);
}

// Position is a character index from 0. An error found at the end of the text has the text's
// length, as 2 for "X+".
struct ErrorCase {
  const char* text;
  uint16_t code;
  int position;
};

// Test names show the formula, not the case's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class CompilerErrors : public testing::TestWithParam<ErrorCase> {};

// The status packs code and position into one value, which the two helper functions take apart.
TEST_P(CompilerErrors, ReportsCodeAtPositionAndLeavesEmptyProgram) {
  const ErrorCase& c = GetParam();
  ChannelProgram p;
  // With the pattern in place, a slot that the compiler did not touch would not pass as an end
  // mark.
  std::memset(&p, 0x55, sizeof p);
  ExpressionStatus s = compileExpression(c.text, p);
  EXPECT_EQ(expressionErrorCode(s), c.code) << c.text;
  EXPECT_EQ(expressionErrorPosition(s), c.position) << c.text;
  EXPECT_TRUE(allEnd(p.code, 0, EXPR_CHANNEL_CAPACITY)) << c.text;
}

// Positions point at the character that breaks the rule: in "12345678" the eighth digit at index
// 7, in "1E123" the third exponent digit at index 4. An unknown function is reported at the start
// of its name, so "2*foo(X)" gives 2. A function name needs its parenthesis at once, hence index 4
// for "SQRT (X)".
INSTANTIATE_TEST_SUITE_P(
    Table, CompilerErrors,
    testing::Values(ErrorCase{"X33", 3, 2}, ErrorCase{"X0", 3, 2}, ErrorCase{"X00+1", 3, 3},
                    ErrorCase{"X99", 3, 2}, ErrorCase{"12345678", 2, 7},
                    ErrorCase{"0.123456789", 2, 9}, ErrorCase{"1E123", 2, 4}, ErrorCase{"5.", 1, 2},
                    ErrorCase{"5.+1", 1, 2}, ErrorCase{".", 1, 1}, ErrorCase{"1E", 1, 2},
                    ErrorCase{"1E+", 1, 3}, ErrorCase{"1Ex", 1, 2}, ErrorCase{"SQRT (X)", 1, 4},
                    ErrorCase{"SIN(X)", 4, 0}, ErrorCase{"2*foo(X)", 4, 2}, ErrorCase{"SQRT", 6, 4},
                    ErrorCase{"(X", 5, 2}, ErrorCase{"X)", 5, 2}, ErrorCase{"(X))+1", 5, 4},
                    ErrorCase{"((", 5, 2}, ErrorCase{"X+", 6, 2}, ErrorCase{"-", 6, 1},
                    ErrorCase{"   ", 6, 3}, ErrorCase{"X X", 1, 2}, ErrorCase{"X 1", 1, 2},
                    ErrorCase{"X1X2", 1, 2}, ErrorCase{"X*/2", 1, 2}, ErrorCase{"#", 1, 0},
                    ErrorCase{"X^2", 1, 1}, ErrorCase{"()", 1, 1}, ErrorCase{"2(X)", 1, 1},
                    ErrorCase{"\x80", 1, 0}));

// Empty text succeeds and yields not even the leading push, whereas text of spaces alone is an
// error.
TEST(Compiler, EmptyTextGivesEmptyProgram) {
  ChannelProgram p;
  std::memset(&p, 0x55, sizeof p);
  EXPECT_EQ(compileExpression("", p), 0);
  EXPECT_TRUE(allEnd(p.code, 0, EXPR_CHANNEL_CAPACITY));
}

struct TranslationCase {
  const char* text;
  std::vector<Op> program;  // after the leading push of 0.0
};

void PrintTo(const TranslationCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class CompilerTranslation : public testing::TestWithParam<TranslationCase> {};

// The size is asserted first because the loop indexes the result one slot ahead of the table, past
// the leading push.
TEST_P(CompilerTranslation, GivesPostfixProgram) {
  const TranslationCase& c = GetParam();
  ChannelProgram p;
  std::memset(&p, 0x55, sizeof p);
  ASSERT_EQ(compileExpression(c.text, p), 0) << c.text;
  std::vector<Op> got = compiled(p);
  ASSERT_EQ(got.size(), c.program.size() + 1) << c.text;
  EXPECT_EQ(got[0].op, EXPR_PUSH_CONST);
  EXPECT_EQ(got[0].value, 0.0f);
  for (size_t i = 0; i < c.program.size(); ++i) {
    EXPECT_EQ(got[i + 1].op, c.program[i].op) << c.text << " at " << i + 1;
    EXPECT_FLOAT_EQ(got[i + 1].value, c.program[i].value) << c.text << " at " << i + 1;
  }
  EXPECT_TRUE(allEnd(p.code, static_cast<int>(got.size()), EXPR_CHANNEL_CAPACITY)) << c.text;
}

constexpr int16_t K8 = EXPR_PUSH_CONST;
// Operators of equal rank group from the left, so X1-X2-X3 subtracts X2 before X3 is pushed. A
// sign binds tighter than multiplication: "-X*2" negates X first. Leading zeros do not count as
// significant digits, so 0.00001234567 is within the limit of seven.
INSTANTIATE_TEST_SUITE_P(
    Table, CompilerTranslation,
    testing::Values(
        TranslationCase{"X", {{EXPR_PUSH_OWN, 0}}}, TranslationCase{"x", {{EXPR_PUSH_OWN, 0}}},
        TranslationCase{"X24", {{CH(23), 0}}}, TranslationCase{"X032", {{CH(31), 0}}},
        TranslationCase{"X1", {{CH(0), 0}}}, TranslationCase{"1234567", {{K8, 1234567.0f}}},
        TranslationCase{"0.00001234567", {{K8, 0.00001234567f}}},
        TranslationCase{"1E5", {{K8, 1e5f}}}, TranslationCase{"2.5e-3", {{K8, 2.5e-3f}}},
        TranslationCase{".5", {{K8, 0.5f}}}, TranslationCase{"1e+2", {{K8, 100.0f}}},
        TranslationCase{"007", {{K8, 7.0f}}},
        TranslationCase{"-X*2", {{EXPR_PUSH_OWN, 0}, {EXPR_NEG, 0}, {K8, 2}, {EXPR_MUL, 0}}},
        TranslationCase{"X1-X2-X3",
                        {{CH(0), 0}, {CH(1), 0}, {EXPR_SUB, 0}, {CH(2), 0}, {EXPR_SUB, 0}}},
        TranslationCase{"X1/X2/X3",
                        {{CH(0), 0}, {CH(1), 0}, {EXPR_DIV, 0}, {CH(2), 0}, {EXPR_DIV, 0}}},
        TranslationCase{"2*-X", {{K8, 2}, {EXPR_PUSH_OWN, 0}, {EXPR_NEG, 0}, {EXPR_MUL, 0}}},
        TranslationCase{"--X", {{EXPR_PUSH_OWN, 0}, {EXPR_NEG, 0}, {EXPR_NEG, 0}}},
        TranslationCase{"+X", {{EXPR_PUSH_OWN, 0}}},
        TranslationCase{"2-3*4", {{K8, 2}, {K8, 3}, {K8, 4}, {EXPR_MUL, 0}, {EXPR_SUB, 0}}},
        TranslationCase{"(2-3)*4", {{K8, 2}, {K8, 3}, {EXPR_SUB, 0}, {K8, 4}, {EXPR_MUL, 0}}},
        TranslationCase{"SQRT(X1)*X2", {{CH(0), 0}, {EXPR_SQRT, 0}, {CH(1), 0}, {EXPR_MUL, 0}}},
        TranslationCase{"sqrt(x)", {{EXPR_PUSH_OWN, 0}, {EXPR_SQRT, 0}}},
        TranslationCase{"LN(SQRT(X))", {{EXPR_PUSH_OWN, 0}, {EXPR_SQRT, 0}, {EXPR_LN, 0}}},
        TranslationCase{"-EXP(X)", {{EXPR_PUSH_OWN, 0}, {EXPR_EXP, 0}, {EXPR_NEG, 0}}},
        TranslationCase{" X1 + 2 ", {{CH(0), 0}, {K8, 2}, {EXPR_ADD, 0}}}));

// "1+1+...": n operands and n-1 additions, 2n-1 instructions from the text.
std::string sumOf(int operands) {
  std::string s = "1";
  for (int i = 1; i < operands; ++i) s += "+1";
  return s;
}

// sumOf(15) gives 15 pushes and 14 additions, 29 instructions. One sign and the leading push make
// 31, which leaves slot 31 for the end mark.
TEST(Compiler, CapacityLimits) {
  ChannelProgram p;
  // Each leading "-" adds one NEG: 30 instructions from the text fit, 31 do not.
  std::string t = std::string(1, '-').append(sumOf(15));
  ExpressionStatus s = compileExpression(t.c_str(), p);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(compiled(p).size(), 31u);
  // The unary plus passes a copy of the field to the macro instead of a reference to it.
  EXPECT_EQ(+p.code[31].op, EXPR_END);
  t = "--" + sumOf(15);
  s = compileExpression(t.c_str(), p);
  EXPECT_EQ(expressionErrorCode(s), EXPR_ERR_TOO_MANY_OPERATIONS);
  // The last addition is the one that no longer fits. It is emitted only after its right operand,
  // so the error is reported at the end of the text.
  EXPECT_EQ(expressionErrorPosition(s), t.size());
  EXPECT_EQ(+p.code[0].op, EXPR_END);

  RecalcProgram r;
  EXPECT_EQ(compileExpression(std::string(1, '-').append(sumOf(7)).c_str(), r), 0);  // 14 + push = 15
  // A second sign would bring this program type to 16 instructions with the push, one more than it
  // accepts.
  s = compileExpression(("--" + sumOf(7)).c_str(), r);
  EXPECT_EQ(expressionErrorCode(s), EXPR_ERR_TOO_MANY_OPERATIONS);
  EXPECT_EQ(+r.code[0].op, EXPR_END);
}

// Eighty characters are accepted and the 81st is refused, even if it is only a space.
TEST(Compiler, TextLengthLimit) {
  ChannelProgram p;
  std::string eighty(79, ' ');
  eighty += "X";
  EXPECT_EQ(compileExpression(eighty.c_str(), p), 0);
  std::string longer = eighty + " ";
  ExpressionStatus s = compileExpression(longer.c_str(), p);
  EXPECT_EQ(expressionErrorCode(s), EXPR_ERR_TOO_LONG);
  EXPECT_EQ(expressionErrorPosition(s), 80);
  std::string digits(78, ' ');
  // The first 80 characters end in "X0". The length error must win over the bad channel number
  // that this cut would suggest.
  digits += "X0001";
  s = compileExpression(digits.c_str(), p);
  EXPECT_EQ(expressionErrorCode(s), EXPR_ERR_TOO_LONG);
  EXPECT_EQ(expressionErrorPosition(s), 80);
}

// The constant is in slot 1, behind the leading push.
TEST(Compiler, HugeConstantIsStoredAsLargestFloat) {
  ChannelProgram p;
  ASSERT_EQ(compileExpression("9E99", p), 0);
  EXPECT_EQ(+p.code[1].value, 3.40282347e38f);
}

}  // namespace
