// Compiles arbitrary texts with both capacities and runs what compiles on
// arbitrary channel values. The programs sit in exactly-sized heap blocks so
// that a write or read past them is caught.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "expr/expr.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void compileAndRun(const char* text, int capacity, const float* values, int16_t own) {
  auto program = std::make_unique<ExprInstruction[]>(capacity);
  ExpressionStatus status = compileExpression(text, capacity, program.get());
  if (status != 0) {
    check(expressionErrorCode(status) >= 1 && expressionErrorCode(status) <= 8);
    check(expressionErrorPosition(status) <= EXPR_MAX_TEXT_LENGTH);
    check(program[0].op == EXPR_END);
    return;
  }
  int end = 0;
  while (end < capacity && program[end].op != EXPR_END) ++end;
  check(end < capacity);
  for (int i = end; i < capacity; ++i) check(program[i].op == EXPR_END);
  if (end > 0) check(program[0].op == EXPR_PUSH_CONST && program[0].value == 0.0f);
  float result = 1.0f;
  int16_t r = evaluateExpression(program.get(), capacity, values, own, result);
  check(r == EVAL_OK || r == EVAL_GUARD_POSITIVE || r == EVAL_GUARD_NEGATIVE ||
        r == EVAL_STACK_GUARD);
  if (r != EVAL_OK) check(result == 0.0f);
  check(std::isfinite(result));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 96 bytes (when present) are the channel values, then the own channel.
  float values[EXPR_VALUE_COUNT] = {};
  size_t used = size < sizeof values ? 0 : sizeof values;
  std::memcpy(values, data, used);
  int16_t own = 0;
  if (size > used) own = static_cast<int16_t>(data[used++] % EXPR_VALUE_COUNT);
  size_t length = size - used;
  auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), data + used, length);
  text[length] = 0;
  compileAndRun(text.get(), EXPR_CHANNEL_CAPACITY, values, own);
  compileAndRun(text.get(), EXPR_RECALC_CAPACITY, values, own);

  // The raw bytes as a stored program, as a damaged file may hold it.
  size_t count = size / sizeof(ExprInstruction);
  if (count > 0) {
    auto raw = std::make_unique<ExprInstruction[]>(count);
    std::memcpy(raw.get(), data, count * sizeof(ExprInstruction));
    float result = 0.0f;
    int16_t r = evaluateExpression(raw.get(), static_cast<int>(count), values, own, result);
    check(r >= -1 && r <= 2);
    check(std::isfinite(result));
  }
  return 0;
}
