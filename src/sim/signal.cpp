/*
 * Computes a signal's value at one time and the area under it between two times. signalResolve
 * turns AUTO into a concrete sine; the other two functions take an unresolved AUTO as the constant
 * a. No state is kept between calls, so the same arguments give the same result. Ramp and sine are
 * integrated in closed form, while noise is summed second by second.
 */
#include "sim/signal.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

// Rounds towards minus infinity, where plain division rounds towards zero: -1 by 1000 gives -1,
// not 0. This keeps the phase in 0..p-1 for times before zero too.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A value in -1..1 that depends only on the second and the seed.
double noiseAt(uint32_t seed, int64_t second) {
  uint64_t x = uint64_t(second) * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull + 1;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  // The top 53 bits fill a double's precision exactly, giving 0 up to but not including 1, then -1
  // up to but not including 1.
  return double(x >> 11) / double(1ull << 53) * 2.0 - 1.0;
}

int64_t periodMs(const InputSignal& s) {
  int64_t p = static_cast<int64_t>(s.period_s * 1000.0);
  // At least 1 ms, because the callers divide by the period.
  return p < 1 ? 1 : p;
}

}  // namespace

InputSignal signalResolve(const InputSignal& s, int16_t low, int16_t high) {
  if (s.kind != SIGNAL_AUTO) return s;
  InputSignal r = s;
  r.kind = SIGNAL_SINE;
  double lo = low, hi = high;
  if (hi <= lo) {
    lo = 0;
    hi = 10000;
  }
  r.a = (lo + hi) / 2;
  // Range 0..10000 gives mean 5000 and amplitude 4000, so the sine runs from 1000 to 9000.
  r.b = (hi - lo) * 0.4;
  return r;
}

double signalValue(const InputSignal& s, int64_t t_ms) {
  switch (s.kind) {
    case SIGNAL_CONSTANT:
    case SIGNAL_AUTO:
      return s.a;
    case SIGNAL_RAMP: {
      const int64_t p = periodMs(s);
      const int64_t phase = t_ms - floorDiv(t_ms, p) * p;
      return s.a + (s.b - s.a) * double(phase) / double(p);
    }
    case SIGNAL_SINE: {
      const int64_t p = periodMs(s);
      const int64_t phase = t_ms - floorDiv(t_ms, p) * p;
      return s.a + s.b * std::sin(2 * PI * double(phase) / double(p));
    }
    case SIGNAL_NOISE:
      return s.a + s.b * noiseAt(s.seed, floorDiv(t_ms, 1000));
  }
  return 0;
}

double signalIntegral(const InputSignal& s, int64_t from_ms, int64_t to_ms) {
  if (to_ms <= from_ms) return 0;
  const double span = double(to_ms - from_ms);
  switch (s.kind) {
    case SIGNAL_CONSTANT:
    case SIGNAL_AUTO:
      return s.a * span;
    case SIGNAL_RAMP: {
      // Whole periods contribute their mean; the rest is integrated within one.
      const int64_t p = periodMs(s);
      const int64_t base = floorDiv(from_ms, p) * p;
      // With a = 0, b = 100 and p = 1000, 0..1500 ms gives one whole period, 50000, plus 12500 for
      // the 500 ms begun.
      auto within = [&](int64_t t) {  // integral from base to t
        const int64_t k = floorDiv(t - base, p);
        const double ph = double(t - base - k * p);
        return double(k) * (s.a + s.b) / 2 * double(p) + s.a * ph +
               (s.b - s.a) * ph * ph / (2 * double(p));
      };
      return within(to_ms) - within(from_ms);
    }
    case SIGNAL_SINE: {
      const int64_t p = periodMs(s);
      auto phase = [&](int64_t t) { return double(t - floorDiv(t, p) * p) / double(p); };
      // Whole periods of the sine add nothing beyond the mean, so only the phases at the two ends
      // count.
      return s.a * span - s.b * double(p) / (2 * PI) *
                              (std::cos(2 * PI * phase(to_ms)) - std::cos(2 * PI * phase(from_ms)));
    }
    case SIGNAL_NOISE: {
      double sum = 0;
      int64_t t = from_ms;
      while (t < to_ms) {
        const int64_t second = floorDiv(t, 1000);
        // The step ends at the next full second or at to_ms: 1500..3200 is taken as 500, 1000 and
        // 200 ms.
        const int64_t end = (second + 1) * 1000 < to_ms ? (second + 1) * 1000 : to_ms;
        sum += noiseAt(s.seed, second) * double(end - t);
        t = end;
      }
      return s.a * span + s.b * sum;
    }
  }
  return 0;
}
