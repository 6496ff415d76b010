/*
 * Evaluates compiled formulas over a table of channel values and checks status and result, then
 * feeds hand-made instruction arrays to the guards. Status 0 means a usable result; 1 and -1
 * report a stop in the arithmetic, and another code reports a malformed program. Tests give the
 * result a nonzero value beforehand, so a zero after a stop shows that the evaluator wrote it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "expr/expr.h"

namespace {

// Filled by the example tests; the guard tests pass it on without depending on its contents.
float values[EXPR_VALUE_COUNT];

struct EvalCase {
  const char* text;
  int16_t status;
  float result;
};

// Test names show the formula, not the case's bytes.
void PrintTo(const EvalCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class EvaluatorExamples : public testing::TestWithParam<EvalCase> {};

// Channels hold 10, 20, 30 and so on. The own index is 5, so X reads the same 60 as X6, and
// X1-X2-X3 gives 10 - 20 - 30 = -40.
TEST_P(EvaluatorExamples, GivesStatusAndResult) {
  const EvalCase& c = GetParam();
  for (int i = 0; i < EXPR_VALUE_COUNT; ++i) values[i] = static_cast<float>(i + 1) * 10.0f;
  ChannelProgram p;
  ASSERT_EQ(compileExpression(c.text, p), 0) << c.text;
  float result = 123.0f;
  EXPECT_EQ(evaluateExpression(p, values, 5, result), c.status) << c.text;
  EXPECT_FLOAT_EQ(result, c.result) << c.text;
}

// Evaluation ends at the first bad step: 1/0*0+5 never reaches the addition. EXP(88) still fits a
// float32 and EXP(89) does not. Both 9E99 constants are already stored as the largest float, so
// their difference is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluatorExamples,
    testing::Values(EvalCase{"", 0, 0}, EvalCase{"X", 0, 60}, EvalCase{"X6", 0, 60},
                    EvalCase{"X24", 0, 240}, EvalCase{"1/0", 1, 0}, EvalCase{"-1/0", -1, 0},
                    EvalCase{"0/0", 1, 0}, EvalCase{"SQRT(-4)", -1, 0}, EvalCase{"SQRT(0)", 0, 0},
                    EvalCase{"SQRT(16)", 0, 4}, EvalCase{"LN(0)", 1, 0}, EvalCase{"LN(-1)", -1, 0},
                    EvalCase{"LN(EXP(2))", 0, 2}, EvalCase{"EXP(226)", 1, 0},
                    EvalCase{"EXP(-226)", -1, 0}, EvalCase{"EXP(-225)", 0, 0},
                    EvalCase{"EXP(0)", 0, 1}, EvalCase{"2-3*4", 0, -10}, EvalCase{"-2*-3", 0, 6},
                    EvalCase{"X1-X2-X3", 0, -40}, EvalCase{"X4/X2/X1", 0, 0.2f},
                    EvalCase{"-X*2", 0, -120}, EvalCase{"(X1+X2)*2", 0, 60},
                    EvalCase{"1/0*0+5", 1, 0},
                    // Out of the float32 range: stopped like the guarded cases.
                    EvalCase{"EXP(89)", 1, 0}, EvalCase{"EXP(88)", 0, 1.6516363e38f},
                    EvalCase{"1E30*1E30", 1, 0}, EvalCase{"-1E30*1E30", -1, 0},
                    EvalCase{"1E30/1E-30", 1, 0}, EvalCase{"9E99-9E99", 0, 0}));

// 16777216 + 1 rounds back to 16777216, so subtracting X1 gives 0; an intermediate in double would
// give 1.
TEST(Evaluator, ResultsAreRoundedToFloat32AfterEveryInstruction) {
  ChannelProgram p;
  ASSERT_EQ(compileExpression("X1+1-X1", p), 0);
  float v[EXPR_VALUE_COUNT] = {16777216.0f};
  float result = 5;
  ASSERT_EQ(evaluateExpression(p, v, 0, result), 0);
  EXPECT_EQ(result, 0.0f);  // 2^24 + 1 is not a float32
}

TEST(Evaluator, NonFiniteInputStopsEvaluation) {
  ChannelProgram p;
  ASSERT_EQ(compileExpression("X1*0", p), 0);
  float v[EXPR_VALUE_COUNT] = {};
  float result = 5;
  v[0] = INFINITY;
  EXPECT_EQ(evaluateExpression(p, v, 0, result), 1);
  EXPECT_EQ(result, 0.0f);
  v[0] = -INFINITY;
  // Infinity times zero is NaN whatever the sign, so -1 can come only from checking the channel
  // value before the multiplication.
  EXPECT_EQ(evaluateExpression(p, v, 0, result), -1);
  v[0] = NAN;
  EXPECT_EQ(evaluateExpression(p, v, 0, result), 1);
}

// Programs that the compiler never makes, as a damaged file may hold them.
class EvaluatorGuard : public testing::Test {
 protected:
  // Zeroed slots act as end marks. The eight extra slots let a test run past the instruction limit
  // without leaving the array.
  ExprInstruction code[EXPR_INSTRUCTION_LIMIT + 8] = {};
  float result = 7.0f;
  int16_t run(int capacity, int16_t own = 0) {
    return evaluateExpression(code, capacity, values, own, result);
  }
};

TEST_F(EvaluatorGuard, BinaryOperatorOnEmptyStack) {
  code[0] = {EXPR_ADD, 0};
  EXPECT_EQ(run(32), EVAL_STACK_GUARD);
  EXPECT_EQ(result, 0.0f);
}

TEST_F(EvaluatorGuard, StackOverflow) {
  // No end mark is left anywhere, so the run can stop only at a guard.
  for (int i = 0; i < EXPR_INSTRUCTION_LIMIT + 8; ++i) code[i] = {EXPR_PUSH_CONST, 1.0f};
  EXPECT_EQ(run(EXPR_INSTRUCTION_LIMIT + 8), EVAL_STACK_GUARD);
  EXPECT_EQ(result, 0.0f);
}

TEST_F(EvaluatorGuard, InstructionLimit) {
  // NEG leaves the stack depth unchanged, so it is the number of instructions alone that decides
  // here.
  for (int i = 0; i < 127; ++i) code[i] = {EXPR_NEG, 0};
  EXPECT_EQ(run(EXPR_INSTRUCTION_LIMIT), EVAL_OK);  // 127 instructions run
  code[127] = {EXPR_NEG, 0};
  EXPECT_EQ(run(EXPR_INSTRUCTION_LIMIT + 8), EVAL_STACK_GUARD);
}

// Unknown codes neither stop the run nor disturb the stack, so the 3.0 pushed before them is the
// result.
TEST_F(EvaluatorGuard, UnknownCodesAreSkipped) {
  code[0] = {EXPR_PUSH_CONST, 3.0f};
  code[1] = {0x0100, 0};
  code[2] = {0x7F00, 0};
  EXPECT_EQ(run(16), EVAL_OK);
  EXPECT_EQ(result, 3.0f);
}

TEST_F(EvaluatorGuard, ProgramWithoutEndMarkInsideCapacity) {
  // The slot after the capacity is zero and would pass as an end mark, so reading too far would
  // return EVAL_OK.
  for (int i = 0; i < 16; ++i) code[i] = {EXPR_NEG, 0};
  EXPECT_EQ(run(16), EVAL_STACK_GUARD);
}

// Valid indices are 0 to 23, both for a numbered channel and for the own index passed by the
// caller.
TEST_F(EvaluatorGuard, ChannelOutsideTheTable) {
  code[0] = {static_cast<int16_t>(EXPR_PUSH_CHANNEL + 24), 0};
  EXPECT_EQ(run(16), EVAL_STACK_GUARD);
  code[0] = {EXPR_PUSH_OWN, 0};
  EXPECT_EQ(run(16, 24), EVAL_STACK_GUARD);
  EXPECT_EQ(run(16, -1), EVAL_STACK_GUARD);
  EXPECT_EQ(run(16, 23), EVAL_OK);
}

}  // namespace
