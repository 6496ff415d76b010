/*
 * Turns a formula text into a postfix program in two passes. Scanner checks the text and lists its
 * tokens in text order, then translate() reorders them by precedence into the output table, with
 * operatorStack holding the operators still waiting. compileExpression() runs both and copies the
 * result to the caller only when the scan succeeded and the program fits. The working tables are
 * shared by all calls, so two compilations must not overlap.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include "expr/expr.h"

namespace {

// Fixed working tables; a text of at most 80 characters never fills them.
ExprInstruction tokens[EXPR_WORK_TABLE_SIZE];
int16_t operatorStack[EXPR_WORK_TABLE_SIZE];
ExprInstruction output[EXPR_WORK_TABLE_SIZE];

// The code sits in the high byte, so code 5 at position 3 gives 0x0503. Error codes start at 1, so
// a nonzero status means an error and callers can test it directly.
constexpr ExpressionStatus makeStatus(uint16_t code, int position) {
  return static_cast<ExpressionStatus>((code << 8) | (position & 0xFF));
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct Function {
  const char* name;
  int16_t op;
};
// Names must be in upper case, since matches() derives the lower case letters from them.
constexpr Function FUNCTIONS[] = {{"SQRT", EXPR_SQRT}, {"LN", EXPR_LN}, {"EXP", EXPR_EXP}};

// The syntax check: scans the text, fills the token table, stops at the first
// error.
class Scanner {
 public:
  explicit Scanner(const char* text) : text_(text) {}

  // Two states alternate: an operand is expected, or an operator or closing parenthesis. Prefix
  // signs, functions and opening parentheses keep the first state; a channel or number ends it.
  ExpressionStatus run() {
    bool operandExpected = true;
    int openCount = 0;
    for (;;) {
      char c = text_[pos_];
      if (operandExpected) {
        // An open parenthesis takes precedence in the report: "(2+" gives the parentheses error,
        // "2+" the unexpected end.
        if (c == 0)
          return makeStatus(openCount > 0 ? EXPR_ERR_PARENTHESES : EXPR_ERR_UNEXPECTED_END, pos_);
        if (c == 'X' || c == 'x') {
          if (ExpressionStatus s = channel()) return s;
          operandExpected = false;
        } else if (isDigit(c) || c == '.') {
          if (ExpressionStatus s = number()) return s;
          operandExpected = false;
        } else if (isLetter(c)) {
          if (ExpressionStatus s = function()) return s;
          // function() has already consumed and emitted its opening parenthesis, so it is counted
          // here.
          ++openCount;
        } else if (c == '+') {
          // A prefix plus changes nothing and emits no token.
          if (ExpressionStatus s = advance()) return s;
        } else if (c == '-') {
          emit(EXPR_NEG);
          if (ExpressionStatus s = advance()) return s;
        } else if (c == '(') {
          emit(EXPR_LEFT_PAREN);
          ++openCount;
          if (ExpressionStatus s = advance()) return s;
        } else if (c == ' ') {
          if (ExpressionStatus s = advance()) return s;
        } else {
          return makeStatus(EXPR_ERR_UNEXPECTED_CHAR, pos_);
        }
      } else {
        if (c == 0) return openCount == 0 ? 0 : makeStatus(EXPR_ERR_PARENTHESES, pos_);
        if (c == '+' || c == '-' || c == '*' || c == '/') {
          emit(c == '+' ? EXPR_ADD : c == '-' ? EXPR_SUB : c == '*' ? EXPR_MUL : EXPR_DIV);
          operandExpected = true;
          if (ExpressionStatus s = advance()) return s;
        } else if (c == ')') {
          // The position has moved on before the count is tested, so the error for "X)" is at
          // position 2, just after the parenthesis.
          emit(EXPR_RIGHT_PAREN);
          --openCount;
          if (ExpressionStatus s = advance()) return s;
          if (openCount < 0) return makeStatus(EXPR_ERR_PARENTHESES, pos_);
        } else if (c == ' ') {
          if (ExpressionStatus s = advance()) return s;
        } else {
          return makeStatus(EXPR_ERR_UNEXPECTED_CHAR, pos_);
        }
      }
    }
  }

  int position() const { return pos_; }
  int tokenCount() const { return count_; }

 private:
  // Reading position 80 is allowed, because that is where the NUL of an 80-character text stands.
  // One step further reports the length error at position 80.
  ExpressionStatus advance() {
    ++pos_;
    return pos_ > EXPR_MAX_TEXT_LENGTH ? makeStatus(EXPR_ERR_TOO_LONG, EXPR_MAX_TEXT_LENGTH) : 0;
  }

  void emit(int16_t op, float value = 0.0f) {
    if (count_ < EXPR_WORK_TABLE_SIZE) tokens[count_++] = {op, value};
  }

  // A bare X is the own channel. With a number it becomes a zero-based index in the low byte, so
  // X7 gives 0x8106.
  ExpressionStatus channel() {
    if (ExpressionStatus s = advance()) return s;
    if (!isDigit(text_[pos_])) {
      emit(EXPR_PUSH_OWN);
      return 0;
    }
    int n = 0;
    while (isDigit(text_[pos_])) {
      n = n * 10 + (text_[pos_] - '0');
      // Tested at each digit, so n cannot overflow and the error points at the digit that passed
      // the limit.
      if (n > EXPR_CHANNEL_LIMIT) return makeStatus(EXPR_ERR_CHANNEL_NUMBER, pos_);
      if (ExpressionStatus s = advance()) return s;
    }
    if (n == 0) return makeStatus(EXPR_ERR_CHANNEL_NUMBER, pos_);
    emit(static_cast<int16_t>(EXPR_PUSH_CHANNEL + n - 1));
    return 0;
  }

  // Mantissa digits; every digit that leaves the value above zero counts.
  ExpressionStatus digits(int32_t& mantissa, int& significant, int& fractionDigits, bool fraction) {
    while (isDigit(text_[pos_])) {
      mantissa = mantissa * 10 + (text_[pos_] - '0');
      // Leading zeros are free, so 0.0001234567 still has seven digits. The eighth counted digit
      // stops the scan while the mantissa is below 100000000, well inside int32_t.
      if (mantissa > 0 && ++significant > 7) return makeStatus(EXPR_ERR_CONSTANT_RANGE, pos_);
      if (fraction) ++fractionDigits;
      if (ExpressionStatus s = advance()) return s;
    }
    return 0;
  }

  // The decimal point is folded into the exponent: 12.5E-1 has mantissa 125, one fraction digit
  // and exponent -1, giving 125 * 10^-2 = 1.25.
  ExpressionStatus number() {
    int32_t mantissa = 0;
    int significant = 0, fractionDigits = 0;
    if (ExpressionStatus s = digits(mantissa, significant, fractionDigits, false)) return s;
    if (text_[pos_] == '.') {
      if (ExpressionStatus s = advance()) return s;
      // A digit must follow the point: ".5" is accepted, "5." is not.
      if (!isDigit(text_[pos_])) return makeStatus(EXPR_ERR_UNEXPECTED_CHAR, pos_);
      if (ExpressionStatus s = digits(mantissa, significant, fractionDigits, true)) return s;
    }
    int exponent = 0;
    if (text_[pos_] == 'E' || text_[pos_] == 'e') {
      if (ExpressionStatus s = advance()) return s;
      bool negative = false;
      if (text_[pos_] == '+' || text_[pos_] == '-') {
        negative = text_[pos_] == '-';
        if (ExpressionStatus s = advance()) return s;
      }
      if (!isDigit(text_[pos_])) return makeStatus(EXPR_ERR_UNEXPECTED_CHAR, pos_);
      for (int n = 0; isDigit(text_[pos_]); ++n) {
        // Leading zeros count here, so 1E05 passes and 1E005 does not.
        if (n == 2) return makeStatus(EXPR_ERR_CONSTANT_RANGE, pos_);
        exponent = exponent * 10 + (text_[pos_] - '0');
        if (ExpressionStatus s = advance()) return s;
      }
      if (negative) exponent = -exponent;
    }
    // Calculated wider than float so that 1E99 is still finite when it is compared with FLT_MAX.
    long double value =
        static_cast<long double>(mantissa) * std::pow(10.0L, exponent - fractionDigits);
    // A constant beyond the float32 range is kept as the largest float32.
    emit(EXPR_PUSH_CONST, value > FLT_MAX ? FLT_MAX : static_cast<float>(value));
    return 0;
  }

  // Compares a prefix in either case. A NUL in the text is a mismatch, so nothing beyond the end
  // is read.
  bool matches(const char* name) const {
    for (int i = 0; name[i] != 0; ++i) {
      char c = text_[pos_ + i];
      if (c != name[i] && c != name[i] - 'A' + 'a') return false;
    }
    return true;
  }

  ExpressionStatus function() {
    const Function* found = nullptr;
    for (const Function& f : FUNCTIONS)
      if (matches(f.name)) {
        found = &f;
        break;
      }
    if (found == nullptr) return makeStatus(EXPR_ERR_UNKNOWN_FUNCTION, pos_);
    for (int i = 0; found->name[i] != 0; ++i)
      if (ExpressionStatus s = advance()) return s;
    // The parenthesis must follow the name directly, so "LN (2)" fails at the blank. This also
    // rejects longer words that only begin with a known name, such as "EXPO(".
    char c = text_[pos_];
    if (c == 0) return makeStatus(EXPR_ERR_UNEXPECTED_END, pos_);
    if (c != '(') return makeStatus(EXPR_ERR_UNEXPECTED_CHAR, pos_);
    emit(found->op);
    emit(EXPR_LEFT_PAREN);
    return advance();
  }

  const char* text_;
  int pos_ = 0;
  int count_ = 0;
};

bool isFunction(int16_t op) {
  return op == EXPR_SQRT || op == EXPR_LN || op == EXPR_EXP;
}
bool isOperand(int16_t op) {
  // The push instructions are the ones with the top bit set.
  return (op & 0x8000) != 0;
}

// Translation to postfix over the token table; returns the output length.
int translate(int tokenCount) {
  int out = 0, top = 0;
  // Each program begins by pushing 0. This takes one slot, so X alone has length 2.
  output[out++] = {EXPR_PUSH_CONST, 0.0f};
  auto emit = [&](int16_t op) {
    if (out < EXPR_WORK_TABLE_SIZE) output[out++] = {op, 0.0f};
  };
  for (int t = 0; t < tokenCount; ++t) {
    int16_t op = tokens[t].op;
    if (isOperand(op)) {
      if (out < EXPR_WORK_TABLE_SIZE) output[out++] = tokens[t];
      continue;
    }
    switch (op) {
      // Pushed below without popping anything; it shields the operators beneath it until its
      // closing partner arrives.
      case EXPR_LEFT_PAREN:
        break;
      case EXPR_RIGHT_PAREN:
        while (top > 0 && operatorStack[top - 1] != EXPR_LEFT_PAREN) emit(operatorStack[--top]);
        // Drops the opening parenthesis itself; neither parenthesis reaches the output.
        if (top > 0) --top;
        continue;
      // Popping equal precedence first makes these group from the left: 8-3-2 becomes 8 3 - 2 -.
      case EXPR_ADD:
      case EXPR_SUB:
        while (top > 0 && operatorStack[top - 1] != EXPR_LEFT_PAREN) emit(operatorStack[--top]);
        break;
      case EXPR_MUL:
      case EXPR_DIV:
        while (top > 0) {
          int16_t s = operatorStack[top - 1];
          // Sums and opening parentheses stay on the stack, so in 2+X*3 the product is output
          // before the sum. A sign binds tighter: -X*2 negates X first.
          if (s != EXPR_NEG && s != EXPR_MUL && s != EXPR_DIV && !isFunction(s)) break;
          emit(s);
          --top;
        }
        break;
      // A prefix operator must wait for its operand, so binary operators stay beneath it: 2*-X
      // becomes 2 X NEG MUL.
      default:  // NEG and the functions
        while (top > 0 && isFunction(operatorStack[top - 1])) emit(operatorStack[--top]);
        break;
    }
    if (top < EXPR_WORK_TABLE_SIZE) operatorStack[top++] = op;
  }
  while (top > 0) emit(operatorStack[--top]);
  return out;
}

void clearProgram(ExprInstruction* program, int capacity) {
  for (int i = 0; i < capacity; ++i) program[i] = {EXPR_END, 0.0f};
}

}  // namespace

ExpressionStatus compileExpression(const char* text, int capacity, ExprInstruction* program) {
  // The output table has no more slots than this to copy from.
  if (capacity > EXPR_WORK_TABLE_SIZE) capacity = EXPR_WORK_TABLE_SIZE;
  // Done before anything can fail, so each error return leaves an empty program.
  clearProgram(program, capacity);
  std::memset(tokens, 0, sizeof tokens);
  // Zero is EXPR_END, so the slots behind the translated program are already end marks.
  std::memset(output, 0, sizeof output);
  // No text is a valid empty program, which evaluates to 0. A text of blanks only is an error from
  // the scanner instead.
  if (text == nullptr || text[0] == 0) return 0;

  Scanner scanner(text);
  if (ExpressionStatus status = scanner.run()) return status;
  int length = translate(scanner.tokenCount());
  // One slot must remain for the end mark: a capacity of 16 takes at most 15 instructions, the
  // leading 0 included.
  if (length >= capacity) return makeStatus(EXPR_ERR_TOO_MANY_OPERATIONS, scanner.position());
  for (int i = 0; i < capacity; ++i) program[i] = output[i];
  return 0;
}
