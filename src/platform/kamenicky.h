#pragma once
// Program texts are Kamenický byte strings. Sources are UTF-8; K("...") converts
// at compile time, and a character without a Kamenický code does not compile.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kam {

struct CodePoint {
  char32_t unicode;
  uint8_t code;
};

// Codes 0x80..0xAF: the Czech and Slovak letters; 0xB0..0xFF as in the
// original PC set, of which the program uses the symbols below.
inline constexpr CodePoint TABLE[] = {
    {U'Č', 0x80}, {U'ü', 0x81}, {U'é', 0x82}, {U'ď', 0x83}, {U'ä', 0x84}, {U'Ď', 0x85},
    {U'Ť', 0x86}, {U'č', 0x87}, {U'ě', 0x88}, {U'Ě', 0x89}, {U'Ĺ', 0x8A}, {U'Í', 0x8B},
    {U'ľ', 0x8C}, {U'ĺ', 0x8D}, {U'Ä', 0x8E}, {U'Á', 0x8F}, {U'É', 0x90}, {U'ž', 0x91},
    {U'Ž', 0x92}, {U'ô', 0x93}, {U'ö', 0x94}, {U'Ó', 0x95}, {U'ů', 0x96}, {U'Ú', 0x97},
    {U'ý', 0x98}, {U'Ö', 0x99}, {U'Ü', 0x9A}, {U'Š', 0x9B}, {U'Ľ', 0x9C}, {U'Ý', 0x9D},
    {U'Ř', 0x9E}, {U'ť', 0x9F}, {U'á', 0xA0}, {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3},
    {U'ň', 0xA4}, {U'Ň', 0xA5}, {U'Ů', 0xA6}, {U'Ô', 0xA7}, {U'š', 0xA8}, {U'ř', 0xA9},
    {U'ŕ', 0xAA}, {U'Ŕ', 0xAB}, {U'¼', 0xAC}, {U'§', 0xAD}, {U'«', 0xAE}, {U'»', 0xAF},
    {U'α', 0xE0}, {U'ß', 0xE1}, {U'Γ', 0xE2}, {U'π', 0xE3}, {U'Σ', 0xE4}, {U'σ', 0xE5},
    {U'µ', 0xE6}, {U'τ', 0xE7}, {U'Φ', 0xE8}, {U'Θ', 0xE9}, {U'Ω', 0xEA}, {U'δ', 0xEB},
    {U'∞', 0xEC}, {U'φ', 0xED}, {U'ε', 0xEE}, {U'∩', 0xEF}, {U'≡', 0xF0}, {U'±', 0xF1},
    {U'≥', 0xF2}, {U'≤', 0xF3}, {U'⌠', 0xF4}, {U'⌡', 0xF5}, {U'÷', 0xF6}, {U'≈', 0xF7},
    {U'°', 0xF8}, {U'∙', 0xF9}, {U'·', 0xFA}, {U'√', 0xFB}, {U'ⁿ', 0xFC}, {U'²', 0xFD},
    {U'■', 0xFE},
};

// Unicode to Kamenický; -1 when the character has no code.
constexpr int fromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (const CodePoint& p : TABLE)
    if (p.unicode == c) return p.code;
  return -1;
}

// Kamenický to Unicode (0 for codes the table does not hold).
constexpr char32_t toUnicode(uint8_t code) {
  if (code < 0x80) return code;
  for (const CodePoint& p : TABLE)
    if (p.code == code) return p.unicode;
  return 0;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns 0xFFFFFFFF on bad input.
constexpr char32_t decodeUtf8(const char* s, std::size_t n, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + extra >= n + (extra == 0 ? 1 : 0)) {
    ++i;
    return 0xFFFFFFFF;
  }
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (int k = 0; k < extra; ++k, ++i) {
    auto cb = static_cast<unsigned char>(s[i]);
    if ((cb & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (cb & 0x3F);
  }
  return c;
}

// Encodes c (below 0x10000) as UTF-8 at p; returns the end.
constexpr char* encodeUtf8(char* p, char32_t c) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | c >> 6);
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xE0 | c >> 12);
    *p++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

template <std::size_t N>
struct Utf8Literal {
  char text[N];
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  consteval std::size_t length() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N;) {
      decodeUtf8(text, N - 1, i);
      ++n;
    }
    return n;
  }
};

void noKamenickyCode();  // never defined: reached only in a failed constant evaluation

// A converted text: NUL-terminated bytes, usable as const char*.
template <std::size_t N>
struct Text {
  std::array<char, N> bytes{};
  constexpr const char* c_str() const { return bytes.data(); }
  constexpr operator const char*() const { return bytes.data(); }
  static constexpr std::size_t size() { return N - 1; }
};

template <Utf8Literal S>
consteval auto convert() {
  constexpr std::size_t n = S.length();
  Text<n + 1> out{};
  std::size_t i = 0, k = 0;
  while (i + 1 < sizeof(S.text)) {
    char32_t c = decodeUtf8(S.text, sizeof(S.text) - 1, i);
    int code = c == 0xFFFFFFFF ? -1 : fromUnicode(c);
    if (code < 0) noKamenickyCode();
    out.bytes[k++] = static_cast<char>(code);
  }
  out.bytes[k] = 0;
  return out;
}

template <Utf8Literal S>
inline constexpr auto converted = convert<S>();

// A text known only at run time (a device name, a host's reason) into out,
// NUL-terminated, at most capacity - 1 bytes; '?' for what has no code.
inline void convertAtRunTime(const char* utf8, char* out, std::size_t capacity) {
  std::size_t n = 0;
  while (utf8[n]) ++n;
  std::size_t i = 0, k = 0;
  while (i < n && k + 1 < capacity) {
    char32_t c = decodeUtf8(utf8, n, i);
    int code = c == 0xFFFFFFFF ? -1 : fromUnicode(c);
    out[k++] = static_cast<char>(code < 0 ? '?' : code);
  }
  if (capacity > 0) out[k] = 0;
}

}  // namespace kam

// K("Měření") is a const char* to the Kamenický bytes of the text, with static storage.
#define K(literal) (::kam::converted<::kam::Utf8Literal(literal)>.c_str())
