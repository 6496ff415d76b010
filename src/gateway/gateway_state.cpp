/*
 * Writes the acknowledged counts as text and reads them back, one line per measurement. The two
 * directions must stay in step: the same field order, decimal counts, a hexadecimal stamp and the
 * escaped key last. Reading is strict, and a single bad line rejects the whole text.
 */
#include "gateway/gateway_state.h"

#include <charconv>

namespace {

constexpr const char* STATE_FIRST_LINE = "kvor-gateway state 1";
// Then per measurement: samples notes calibrations last-sample-stamp(hex) key

// A key is one line: backslash and line ends are escaped.
std::string escapeKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes escapeKey(); a lone backslash at the end or an unknown escape is an error.
bool unescapeKey(const std::string& text, std::string& key) {
  key.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      key += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\') key += '\\';
    else if (text[i] == 'n') key += '\n';
    else if (text[i] == 'r') key += '\r';
    else return false;
  }
  return true;
}

// Reads one number and the single space that must follow it, then leaves at behind that space. On
// "12 0 3" the first call gives 12 and moves at from 0 to 3. Overflow fails too.
template <typename T>
bool number(const std::string& line, size_t& at, T& value, int base) {
  const char* end = line.data() + line.size();
  const auto r = std::from_chars(line.data() + at, end, value, base);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') return false;
  at = static_cast<size_t>(r.ptr - line.data()) + 1;
  return true;
}

}  // namespace

std::string gatewayStateText(const std::vector<GatewayAck>& acks) {
  std::string out = std::string(STATE_FIRST_LINE) + "\n";
  for (const GatewayAck& a : acks) {
    // A 32-bit stamp has at most eight hexadecimal digits.
    char stamp[9];
    const auto r = std::to_chars(stamp, stamp + 8, a.lastSampleStamp, 16);
    for (uint64_t count : a.counts) out += std::to_string(count) + " ";
    out += std::string(stamp, r.ptr) + " " + escapeKey(a.key) + "\n";
  }
  return out;
}

bool gatewayStateParse(const std::string& text, std::vector<GatewayAck>& acks) {
  // Collected apart, so that acks changes only once every line has been accepted.
  std::vector<GatewayAck> read;
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // a file always ends with a line end
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != STATE_FIRST_LINE) return false;
      first = false;
      continue;
    }
    GatewayAck a;
    size_t p = 0;
    for (uint64_t& count : a.counts)
      if (!number(line, p, count, 10)) return false;
    if (!number(line, p, a.lastSampleStamp, 16)) return false;
    // The key is the rest of the line and may contain spaces.
    if (!unescapeKey(line.substr(p), a.key) || a.key.empty()) return false;
    read.push_back(a);
  }
  if (first) return false;
  acks = std::move(read);
  return true;
}
