#pragma once
// The signal on one simulated input, in counts, as a function of model time
// (milliseconds), with its exact integral so that a sample can be the mean of
// its interval however long the station was left alone.

#include <cstdint>

enum SignalKind : uint8_t {
  SIGNAL_AUTO,      // a sine over the input's configured range
  SIGNAL_CONSTANT,  // a: the value (also what a control file's "value" sets)
  SIGNAL_RAMP,      // a low, b high, rising over period_s, then again from low
  SIGNAL_SINE,      // a mean, b amplitude, period_s
  SIGNAL_NOISE,     // a mean, b amplitude: a new uniform value every second
};

struct InputSignal {
  SignalKind kind = SIGNAL_AUTO;
  double a = 0;
  double b = 0;
  double period_s = 60;
  uint32_t seed = 0;
};

/// The signal made concrete for an input with range low..high (AUTO becomes
/// a sine from 10 % to 90 % of the range, or of 0..10000 counts when the
/// range is empty).
InputSignal signalResolve(const InputSignal& s, int16_t low, int16_t high);
double signalValue(const InputSignal& s, int64_t t_ms);
/// The integral of the value over [from_ms, to_ms], in count-milliseconds.
double signalIntegral(const InputSignal& s, int64_t from_ms, int64_t to_ms);
