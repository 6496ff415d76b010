#pragma once
// Text in fixed buffers. One copy contract for all of them: the characters of
// the source up to its NUL (a null source is empty), at most capacity - 1 of
// them, then a NUL; nothing is written past that NUL, so the rest of a file
// field keeps its bytes.

#include <cstddef>
#include <cstdint>

/// A source field of sourceSize bytes need not end with a NUL. false when
/// the source was cut to fit.
inline bool copyFixedText(char* destination, size_t capacity, const char* source,
                          size_t sourceSize = SIZE_MAX) {
  size_t i = 0;
  if (source != nullptr)
    for (; i + 1 < capacity && i < sourceSize && source[i] != 0; ++i) destination[i] = source[i];
  if (capacity != 0) destination[i] = 0;
  return source == nullptr || i == sourceSize || source[i] == 0;
}

template <size_t N>
bool copyFixedText(char (&destination)[N], const char* source) {
  return copyFixedText(destination, N, source);
}

/// A text of at most N - 1 characters in N bytes, copied by the contract above.
template <size_t N>
struct FixedText {
  static_assert(N > 0);
  static constexpr size_t CAPACITY = N;
  char text[N] = {};

  FixedText() = default;
  explicit FixedText(const char* source) { copyFixedText(text, N, source); }
  /// At most length characters of a field that need not end with a NUL.
  FixedText(const char* field, size_t length) { copyFixedText(text, N, field, length); }
  FixedText& operator=(const char* source) {
    copyFixedText(text, N, source);
    return *this;
  }
  const char* c_str() const { return text; }
  char* data() { return text; }
};
