#pragma once
// Channel formulas: the compiler turns a typed text into a postfix program,
// the evaluator runs a program on one set of channel values.

#include <cstdint>

#include "expr/program.h"

/// 0 = compiled; else error code in the high byte, 0-based text position in
/// the low byte.
using ExpressionStatus = uint16_t;

constexpr uint16_t EXPR_ERR_UNEXPECTED_CHAR = 1;
constexpr uint16_t EXPR_ERR_CONSTANT_RANGE = 2;
constexpr uint16_t EXPR_ERR_CHANNEL_NUMBER = 3;
constexpr uint16_t EXPR_ERR_UNKNOWN_FUNCTION = 4;
constexpr uint16_t EXPR_ERR_PARENTHESES = 5;
constexpr uint16_t EXPR_ERR_UNEXPECTED_END = 6;
constexpr uint16_t EXPR_ERR_TOO_LONG = 7;
constexpr uint16_t EXPR_ERR_TOO_MANY_OPERATIONS = 8;

constexpr int EXPR_MAX_TEXT_LENGTH = 80;
constexpr int EXPR_WORK_TABLE_SIZE = 128;
constexpr int EXPR_CHANNEL_LIMIT = 32;  // highest channel number in a text

constexpr uint16_t expressionErrorCode(ExpressionStatus status) {
  return status >> 8;
}
constexpr uint16_t expressionErrorPosition(ExpressionStatus status) {
  return status & 0xFF;
}

/// Compiles a NUL-terminated text into exactly `capacity` instructions. On any
/// error the program is left empty.
ExpressionStatus compileExpression(const char* text, int capacity, ExprInstruction* program);

template <int Capacity>
ExpressionStatus compileExpression(const char* text, CompiledExpression<Capacity>& program) {
  return compileExpression(text, Capacity, program.code);
}

constexpr int EXPR_STACK_SIZE = 128;
constexpr int EXPR_INSTRUCTION_LIMIT = 128;
constexpr float EXPR_EXP_LIMIT = 225.0f;
constexpr int EXPR_VALUE_COUNT = 24;

constexpr int16_t EVAL_OK = 0;
constexpr int16_t EVAL_GUARD_POSITIVE = 1;
constexpr int16_t EVAL_GUARD_NEGATIVE = -1;
constexpr int16_t EVAL_STACK_GUARD = 2;

/// Runs a program of `capacity` slots on 24 channel values; X is
/// values[ownChannel]. Returns EVAL_OK with the value in result, or one of the
/// guarded statuses with result 0. A program that runs past its capacity or
/// names a channel above 23 is malformed and gives EVAL_STACK_GUARD.
int16_t evaluateExpression(const ExprInstruction* program, int capacity, const float* values,
                           int16_t ownChannel, float& result);

template <int Capacity>
int16_t evaluateExpression(const CompiledExpression<Capacity>& program, const float* values,
                           int16_t ownChannel, float& result) {
  return evaluateExpression(program.code, Capacity, values, ownChannel, result);
}
