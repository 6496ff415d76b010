#include <cfloat>
#include <cmath>

#include "expr/expr.h"

// The top of the stack is kept in `top`; stack[sp] is its home and is written
// back only when a push covers it.
int16_t evaluateExpression(const ExprInstruction* program, int capacity, const float* values,
                           int16_t ownChannel, float& result) {
  float stack[EXPR_STACK_SIZE];
  int sp = 0;
  float top = 0.0f;
  result = 0.0f;
  // Slots past the capacity do not exist: a program without an end mark in
  // them is malformed, and the guard trips as after 128 instructions.
  const int limit = capacity < EXPR_INSTRUCTION_LIMIT ? capacity : EXPR_INSTRUCTION_LIMIT;

  for (int count = 0;; ++count) {
    if (count >= limit) return EVAL_STACK_GUARD;
    const uint16_t op = static_cast<uint16_t>(program[count].op);
    if (op == 0) break;
    switch (op >> 8) {
      case 0x80:
        if (sp + 1 >= EXPR_STACK_SIZE) return EVAL_STACK_GUARD;
        stack[sp++] = top;
        top = program[count].value;
        break;
      case 0x81: {
        int n = (op & 0xFF) == 0xFF ? ownChannel : (op & 0xFF);
        if (n < 0 || n >= EXPR_VALUE_COUNT || sp + 1 >= EXPR_STACK_SIZE) return EVAL_STACK_GUARD;
        stack[sp++] = top;
        top = values[n];
        break;
      }
      case 0x03:
        top = -top;
        break;
      case 0x04:
        if (sp < 1) return EVAL_STACK_GUARD;
        top = stack[--sp] + top;
        break;
      case 0x05:
        if (sp < 1) return EVAL_STACK_GUARD;
        top = stack[--sp] - top;
        break;
      case 0x06:
        if (sp < 1) return EVAL_STACK_GUARD;
        top = stack[--sp] * top;
        break;
      case 0x07: {
        if (sp < 1) return EVAL_STACK_GUARD;
        float a = stack[--sp];
        if (top == 0.0f) return a >= 0.0f ? EVAL_GUARD_POSITIVE : EVAL_GUARD_NEGATIVE;
        top = a / top;
        break;
      }
      case 0x08:
        if (top < 0.0f) return EVAL_GUARD_NEGATIVE;
        top = static_cast<float>(std::sqrt(static_cast<double>(top)));
        break;
      case 0x09:
        if (top == 0.0f) return EVAL_GUARD_POSITIVE;
        if (top < 0.0f) return EVAL_GUARD_NEGATIVE;
        top = static_cast<float>(std::log(static_cast<double>(top)));
        break;
      case 0x0A:
        if (top < -EXPR_EXP_LIMIT) return EVAL_GUARD_NEGATIVE;
        if (top > EXPR_EXP_LIMIT) return EVAL_GUARD_POSITIVE;
        top = static_cast<float>(std::exp(static_cast<double>(top)));
        break;
      default:
        break;
    }
    // A value beyond the float32 range stops the evaluation like a guarded
    // case, so that no stored value is ever infinite or NaN.
    if (!(std::fabs(top) <= FLT_MAX)) return top < 0.0f ? EVAL_GUARD_NEGATIVE : EVAL_GUARD_POSITIVE;
  }
  result = top;
  return EVAL_OK;
}
