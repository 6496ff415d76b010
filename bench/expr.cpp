// Formula compile time for a worst-case text, and the evaluation work of one
// sample: 24 channel programs of 30 instructions each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "expr/expr.h"

namespace {

// 80 characters without blanks: every function, a 7-digit constant with an
// exponent, and the full 30 instructions from the text.
const char* const WORST_FORMULA =
    "-(X1*X2-SQRT(X13)/LN(X14)+EXP(X15))*(X10-X11)/(X12+X23)-X24*--LN(X9)/1234567E-12";

void compileWorstCase(benchmark::State& state) {
  ChannelProgram program;
  if (std::strlen(WORST_FORMULA) != 80 || compileExpression(WORST_FORMULA, program) != 0 ||
      program.code[30].op == EXPR_END || program.code[31].op != EXPR_END) {
    state.SkipWithError("formula is not the worst case");
    return;
  }
  for (auto _ : state) {
    ExpressionStatus status = compileExpression(WORST_FORMULA, program);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(program);
  }
}
BENCHMARK(compileWorstCase);

// 8 operands in a sum-and-product chain: 15 instructions; two of them make 30.
const char* const SAMPLE_FORMULA = "X1*X2+X3/X4-X5*X6+X7/X8-X9*X10+X11/X12-X13*X14+X15";

void evaluateOneSample(benchmark::State& state) {
  ChannelProgram programs[EXPR_VALUE_COUNT];
  ExprInstruction* code = programs[0].code;
  ExpressionStatus status = compileExpression(SAMPLE_FORMULA, programs[0]);
  int length = 0;
  while (code[length].op != EXPR_END) ++length;
  if (status != 0 || length != 30) {
    state.SkipWithError("formula does not give 30 instructions");
    return;
  }
  for (ChannelProgram& p : programs) p = programs[0];
  float values[EXPR_VALUE_COUNT];
  for (int i = 0; i < EXPR_VALUE_COUNT; ++i) values[i] = 1.0f + static_cast<float>(i) * 0.37f;
  for (auto _ : state) {
    for (int c = 0; c < EXPR_VALUE_COUNT; ++c) {
      float result;
      int16_t r = evaluateExpression(programs[c], values, static_cast<int16_t>(c), result);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(result);
    }
  }
}
BENCHMARK(evaluateOneSample);

}  // namespace

BENCHMARK_MAIN();
