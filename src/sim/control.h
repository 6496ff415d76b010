#pragma once
// The control file of the simulator: one line per input that names its signal.
//   <input 1..16> value|constant <counts>
//   <input> ramp <low> <high> <period s>
//   <input> sine <mean> <amplitude> <period s>
//   <input> noise <mean> <amplitude>
//   <input> auto
// "*" for the input sets all sixteen. Blank lines and lines starting with '#'
// are ignored.

#include <string>

#include "sim/model.h"

struct ControlSettings {
  InputSignal signals[SIM_INPUTS];
  bool given[SIM_INPUTS] = {};
};

/// Parses the whole text; on an error returns false with the line number
/// (1-based) in errorLine and leaves `out` unspecified.
bool controlParse(const std::string& text, ControlSettings& out, int& errorLine);
