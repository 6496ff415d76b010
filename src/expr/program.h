#pragma once
// Compiled channel formulas: postfix programs of 6-byte instructions, held in
// memory exactly as the configuration image stores them.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are held in file byte order");

constexpr int16_t EXPR_END = 0x0000;
constexpr int16_t EXPR_LEFT_PAREN = 0x0100;   // compiler only
constexpr int16_t EXPR_RIGHT_PAREN = 0x0200;  // compiler only
constexpr int16_t EXPR_NEG = 0x0300;
constexpr int16_t EXPR_ADD = 0x0400;
constexpr int16_t EXPR_SUB = 0x0500;
constexpr int16_t EXPR_MUL = 0x0600;
constexpr int16_t EXPR_DIV = 0x0700;
constexpr int16_t EXPR_SQRT = 0x0800;
constexpr int16_t EXPR_LN = 0x0900;
constexpr int16_t EXPR_EXP = 0x0A00;
constexpr int16_t EXPR_PUSH_CONST = static_cast<int16_t>(0x8000);
constexpr int16_t EXPR_PUSH_CHANNEL = static_cast<int16_t>(0x8100);  // + channel index 0..31
constexpr int16_t EXPR_PUSH_OWN = static_cast<int16_t>(0x81FF);

constexpr int EXPR_CHANNEL_CAPACITY = 32;  // computed channel's expression
constexpr int EXPR_RECALC_CAPACITY = 16;   // general recalculation formula

#pragma pack(push, 1)
struct ExprInstruction {
  int16_t op;
  float value;  // meaningful for EXPR_PUSH_CONST only
};
#pragma pack(pop)
static_assert(sizeof(ExprInstruction) == 6);
static_assert(offsetof(ExprInstruction, op) == 0);
static_assert(offsetof(ExprInstruction, value) == 2);

// A program ends at its first EXPR_END; every slot after it is EXPR_END too.
template <int Capacity>
struct CompiledExpression {
  ExprInstruction code[Capacity];
};
using ChannelProgram = CompiledExpression<EXPR_CHANNEL_CAPACITY>;
using RecalcProgram = CompiledExpression<EXPR_RECALC_CAPACITY>;
static_assert(sizeof(ChannelProgram) == 192);
static_assert(sizeof(RecalcProgram) == 96);
