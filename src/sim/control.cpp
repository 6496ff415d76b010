/*
 * Turns the control text into one signal per input. controlParse walks the lines and parseLine
 * checks each completely before it stores anything, so a bad line changes no input; parsing stops
 * there. A later line for the same input replaces an earlier one.
 */
#include "sim/control.h"

#include <cstdlib>
#include <sstream>

namespace {

bool parseLine(const std::string& line, ControlSettings& out) {
  std::istringstream in(line);
  std::string which, kind;
  if (!(in >> which >> kind)) return false;
  InputSignal s;
  if (kind == "value" || kind == "constant") {
    s.kind = SIGNAL_CONSTANT;
    if (!(in >> s.a)) return false;
  } else if (kind == "ramp" || kind == "sine") {
    s.kind = kind == "ramp" ? SIGNAL_RAMP : SIGNAL_SINE;
    if (!(in >> s.a >> s.b >> s.period_s) || s.period_s <= 0) return false;
  } else if (kind == "noise") {
    s.kind = SIGNAL_NOISE;
    if (!(in >> s.a >> s.b)) return false;
  } else if (kind == "auto") {
    s.kind = SIGNAL_AUTO;
  } else {
    return false;
  }
  std::string rest;
  // Anything left after the expected values makes the line invalid.
  if (in >> rest) return false;
  int first = 0, last = SIM_INPUTS - 1;
  if (which != "*") {
    char* end = nullptr;
    const long n = std::strtol(which.c_str(), &end, 10);
    if (end == which.c_str() || *end != 0 || n < 1 || n > SIM_INPUTS) return false;
    // Inputs are numbered from 1 in the text and from 0 in the array: "3" sets index 2.
    first = last = n - 1;
  }
  for (int i = first; i <= last; ++i) {
    out.signals[i] = s;
    // Staggers the automatic periods: 120 s for input 1, 570 s for input 16.
    if (s.kind == SIGNAL_AUTO) out.signals[i].period_s = 120 + 30 * i;
    out.signals[i].seed = static_cast<uint32_t>(i + 1);
    out.given[i] = true;
  }
  return true;
}

}  // namespace

bool controlParse(const std::string& text, ControlSettings& out, int& errorLine) {
  out = ControlSettings();
  std::istringstream in(text);
  std::string line;
  errorLine = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    if (!parseLine(line, out)) {
      errorLine = number;
      return false;
    }
  }
  return true;
}
