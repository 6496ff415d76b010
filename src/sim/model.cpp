/*
 * Simulates a measuring station that averages input signals into samples and answers requests
 * about them. handle first calls advance, which closes the intervals that have ended and queues
 * their samples while there is room. Model time drives the integration, but interval ends lie on
 * multiples of the sampling interval on the station clock; clockOffset_ms links the two. A change
 * of signal, range or clock during a measurement must first bring accumulated[] up to that moment.
 * save and load pass the state through one fixed byte layout.
 */
#include "sim/model.h"

#include <cmath>
#include <cstring>

#include "base/byte_order.h"
#include "sim/calendar.h"

namespace {

constexpr char STATE_MAGIC[8] = {'K', 'V', 'S', 'T', 'A', 'T', 'E', '1'};

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3) and limits the result, so 40000
// becomes 32767. NaN, the one value unequal to itself, gives 0.
int16_t clampCounts(double v) {
  if (!(v == v)) return 0;
  const double r = std::lround(v);
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

void put16(std::vector<uint8_t>& out, int16_t v) {
  uint8_t bytes[2];
  writeLeInt16(bytes, v);
  out.insert(out.end(), bytes, bytes + 2);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  writeLe32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

void put64(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t bytes[8];
  writeLe64(bytes, v);
  out.insert(out.end(), bytes, bytes + 8);
}

void putDouble(std::vector<uint8_t>& out, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  put64(out, v);
}


// Reads little-endian fields from a byte buffer, remembering an overrun.
struct Reader {
  const std::vector<uint8_t>& in;
  size_t at = 0;
  bool failed = false;
  // Hands out n bytes or none. After one overrun all later calls fail too, so a shorter field that
  // would still fit is not read from the wrong place.
  const uint8_t* take(size_t n) {
    if (failed || in.size() - at < n) {
      failed = true;
      return nullptr;
    }
    const uint8_t* p = in.data() + at;
    at += n;
    return p;
  }
  // Low byte first: 0x34, 0x12 gives 0x1234. An overrun yields 0, so a caller can read many fields
  // and test failed once at the end.
  uint64_t u(int bytes) {
    const uint8_t* p = take(static_cast<size_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; p && i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
  }
  double d() {
    uint64_t v = u(8);
    double r;
    std::memcpy(&r, &v, sizeof r);
    return r;
  }
};

}  // namespace

int StationModel::intervalSeconds(uint8_t code) {
  switch (code) {
    case 0:
      return 1;
    case 1:
      return 10;
    case 2:
      return 60;
  }
  return 0;
}

void StationModel::reset(int64_t now_ms, int64_t clock_ms) {
  *this = StationModel();
  for (int i = 0; i < SIM_INPUTS; ++i) {
    signals[i].kind = SIGNAL_AUTO;
    signals[i].period_s = 120 + 30 * i;
    signals[i].seed = static_cast<uint32_t>(i + 1);
  }
  setClock(clock_ms, now_ms);
}

InputSignal StationModel::effectiveSignal(int input) const {
  return signalResolve(signals[input], rangeLow[input], rangeHigh[input]);
}

int16_t StationModel::inputValue(int input, int64_t now_ms) const {
  if (input < 0 || input >= SIM_INPUTS || inputCodes[input] == 0) return 0;
  return clampCounts(signalValue(effectiveSignal(input), now_ms));
}

// Adds count-milliseconds since the last call. A time not later than accumulatedTo_ms changes
// nothing, so no stretch counts twice.
void StationModel::integrateTo(int64_t now_ms) {
  if (now_ms <= accumulatedTo_ms) return;
  for (int i = 0; i < SIM_INPUTS; ++i) {
    if (inputCodes[i] != 0) {
      accumulated[i] += signalIntegral(effectiveSignal(i), accumulatedTo_ms, now_ms);
    }
  }
  accumulatedTo_ms = now_ms;
}

void StationModel::startInterval(int64_t now_ms) {
  intervalStart_ms = accumulatedTo_ms = now_ms;
  for (double& a : accumulated) a = 0;
  const int64_t unit = int64_t(intervalSeconds(samplingCode)) * 1000;
  const int64_t clock = clockMs(now_ms);
  int64_t k = clock / unit;
  // Division truncates towards zero, so a negative clock needs this step: with unit 10000 and
  // clock -5, k drops from 0 to -1 and the boundary is 0. A clock of 12345 gives 20000, and
  // exactly 20000 gives 30000.
  if (k * unit > clock) --k;
  nextBoundary_ms = (k + 1) * unit;
}

// Divides by the real span, not the nominal interval, because the first interval after a start can
// be shorter. An empty span falls back to the instantaneous value instead of dividing by zero.
int16_t StationModel::meanOf(int input, int64_t span_ms) const {
  if (inputCodes[input] == 0) return 0;
  if (span_ms <= 0) return inputValue(input, intervalStart_ms);
  return clampCounts(accumulated[input] / double(span_ms));
}

void StationModel::advance(int64_t now_ms) {
  if (!running) return;
  const int64_t unit = int64_t(intervalSeconds(samplingCode)) * 1000;
  for (;;) {
    const int64_t boundary = nextBoundary_ms - clockOffset_ms;
    if (boundary > now_ms) break;
    if (queue.size() >= queueCapacity) {
      // Memory full: the intervals that end meanwhile are lost, counted.
      const int64_t further = (now_ms - boundary) / unit;
      // With unit 10000, boundary 50000 and now_ms 75000, further is 2, so the three intervals
      // ending at 50000, 60000 and 70000 are lost. The new interval starts at 70000 and
      // nextBoundary_ms moves on by 30000.
      const uint64_t lost = uint64_t(samplesLost) + uint64_t(further) + 1;
      // Stops at the 32-bit maximum; wrapping to 0 would clear the samples-lost flag.
      samplesLost = lost > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(lost);
      const int64_t last = boundary + further * unit;
      nextBoundary_ms += (further + 1) * unit;
      intervalStart_ms = accumulatedTo_ms = last;
      for (double& a : accumulated) a = 0;
      break;
    }
    // Integrates only to the boundary, not to now_ms, so what follows goes into the next sample.
    integrateTo(boundary);
    StationSample s;
    s.stamp = calendarPack(calendarFromMs(nextBoundary_ms));
    for (int i = 0; i < SIM_INPUTS; ++i) s.raw[i] = meanOf(i, boundary - intervalStart_ms);
    queue.push_back(s);
    intervalStart_ms = boundary;
    for (double& a : accumulated) a = 0;
    nextBoundary_ms += unit;
  }
}

// The order matters: advance closes ended intervals with the old signal, then integrateTo books
// the old signal's share of the open one. A constant 100 for 4 s, then 200 for 6 s, gives a 10 s
// mean of 160.
void StationModel::setSignal(int input, const InputSignal& signal, int64_t now_ms) {
  if (input < 0 || input >= SIM_INPUTS) return;
  advance(now_ms);
  if (running) integrateTo(now_ms);
  signals[input] = signal;
}

// Ended intervals are stamped under the old offset before it changes. The open interval keeps its
// start in model time and only its end moves: with 60 s sampling, a clock set to 12:05:50 after 20
// s closes it 10 s later, with a mean over 30 s.
void StationModel::setClock(int64_t clock_ms, int64_t now_ms) {
  advance(now_ms);
  if (running) integrateTo(now_ms);
  clockOffset_ms = clock_ms - now_ms;
  if (running) {
    const int64_t unit = int64_t(intervalSeconds(samplingCode)) * 1000;
    const int64_t clock = clockMs(now_ms);
    int64_t k = clock / unit;
    if (k * unit > clock) --k;
    nextBoundary_ms = (k + 1) * unit;
  }
}

uint8_t StationModel::stateByte() const {
  if (!running) return SIM_STATE_IDLE;
  return queue.size() >= queueCapacity ? SIM_STATE_MEMORY_FULL : SIM_STATE_MEASURING;
}

uint8_t StationModel::flagsByte() const {
  return static_cast<uint8_t>((running ? SIM_FLAG_RUNNING : 0) |
                              (samplesLost ? SIM_FLAG_SAMPLES_LOST : 0));
}

// Each case checks the length before it reads p. True with an empty reply still means an answer,
// while false means silence; advance has run either way.
bool StationModel::handle(uint8_t code, const uint8_t* p, int length, int64_t now_ms,
                          std::vector<uint8_t>& reply) {
  reply.clear();
  advance(now_ms);
  switch (code) {
    case SIM_CONTROL: {
      if (length != 2) return false;
      const uint8_t sampling = p[0], action = p[1];
      if (action == SIM_ACTION_START) {
        if (intervalSeconds(sampling) == 0) return false;
        running = true;
        samplingCode = sampling;
        startInterval(now_ms);
      } else if (action == SIM_ACTION_END) {
        running = false;
      } else if (action == SIM_ACTION_ERASE) {
        queue.clear();
        // Otherwise a late acknowledgement could drop a sample taken after the erase.
        sampleOffered = false;
        samplesLost = 0;
      } else {
        return false;
      }
      return true;
    }
    case SIM_STATUS: {
      if (length != 0) return false;
      reply.push_back(stateByte());
      reply.push_back(flagsByte());
      const size_t waiting = queue.size() > 32767 ? 32767 : queue.size();
      put16(reply, static_cast<int16_t>(waiting));
      return true;
    }
    case SIM_CURRENT:
      if (length != 0) return false;
      for (int i = 0; i < SIM_INPUTS; ++i) put16(reply, inputValue(i, now_ms));
      return true;
    case SIM_FETCH:
      if (length != 0) return false;
      // The sample stays at the head until it is acknowledged, so a lost reply can be fetched
      // again. An empty queue answers with no bytes.
      sampleOffered = !queue.empty();
      if (sampleOffered) {
        const StationSample& s = queue.front();
        put32(reply, s.stamp);
        for (int i = 0; i < SIM_INPUTS; ++i) put16(reply, s.raw[i]);
      }
      return true;
    case SIM_ACKNOWLEDGE:
      if (length != 0) return false;
      // Leniently only a sample that was offered since the last
      // acknowledgement is dropped, so a repeated acknowledgement never loses
      // an unseen sample; a strict station drops the head every time.
      if ((sampleOffered || strictAck) && !queue.empty()) queue.pop_front();
      sampleOffered = false;
      return true;
    case SIM_SET_CLOCK: {
      if (length != 6) return false;
      CalendarTime t = {SIM_FIRST_YEAR + p[5], p[4], p[3], p[2], p[1], p[0]};
      if (!calendarValid(t)) return false;
      setClock(calendarToMs(t), now_ms);
      return true;
    }
    case SIM_READ_CLOCK: {
      if (length != 0) return false;
      const CalendarTime t = calendarFromMs(clockMs(now_ms));
      const int fields[6] = {t.second, t.minute, t.hour, t.day, t.month, t.year - SIM_FIRST_YEAR};
      for (int f : fields) reply.push_back(static_cast<uint8_t>(f));
      return true;
    }
    case SIM_SET_INPUTS:
      if (length != 5 * SIM_INPUTS) return false;
      // The stretch so far must be booked under the old codes and ranges, since an AUTO signal is
      // derived from the range at each use.
      if (running) integrateTo(now_ms);
      for (int i = 0; i < SIM_INPUTS; ++i) {
        inputCodes[i] = p[i];
        // All codes come first, then four bytes for each input: the low limit of input 2 is at 16
        // + 8 = 24 and its high limit at 26.
        rangeLow[i] = readLeInt16(p + SIM_INPUTS + 4 * i);
        rangeHigh[i] = readLeInt16(p + SIM_INPUTS + 4 * i + 2);
      }
      return true;
    case SIM_READ_INPUTS:
      if (length != 0) return false;
      for (int i = 0; i < SIM_INPUTS; ++i) reply.push_back(inputCodes[i]);
      for (int i = 0; i < SIM_INPUTS; ++i) {
        put16(reply, rangeLow[i]);
        put16(reply, rangeHigh[i]);
      }
      return true;
    case SIM_WRITE_BLOCK:
      if (length != 1 + SIM_BLOCK_BYTES) return false;
      std::memcpy(blocks[p[0]], p + 1, SIM_BLOCK_BYTES);
      return true;
    case SIM_READ_BLOCK:
      if (length != 1) return false;
      for (uint8_t b : blocks[p[0]]) reply.push_back(b);
      return true;
    case SIM_WRITE_PAIRS:
      if (length != 1 + 4 * SIM_PAIRS) return false;
      for (int i = 0; i < SIM_PAIRS; ++i) {
        pairs[p[0]][i][0] = readLeInt16(p + 1 + 4 * i);
        pairs[p[0]][i][1] = readLeInt16(p + 3 + 4 * i);
      }
      return true;
    case SIM_READ_PAIRS:
      if (length != 1) return false;
      for (int i = 0; i < SIM_PAIRS; ++i) {
        put16(reply, pairs[p[0]][i][0]);
        put16(reply, pairs[p[0]][i][1]);
      }
      return true;
    case SIM_READ_TEXT:
      if (length != 0) return false;
      for (int i = 0; i < SIM_TEXT_BYTES; ++i)
        reply.push_back(static_cast<uint8_t>(SIM_IDENTITY[i]));
      return true;
  }
  return false;
}

// Field order and widths must match load exactly, since no tags are written. The open interval is
// stored as it stands, and advance can finish it after loading. queueCapacity and strictAck are
// left out, so load gives them their defaults.
void StationModel::save(int64_t now_ms, int64_t wall, std::vector<uint8_t>& out) const {
  out.clear();
  for (char c : STATE_MAGIC) out.push_back(static_cast<uint8_t>(c));
  put64(out, static_cast<uint64_t>(now_ms));
  put64(out, static_cast<uint64_t>(wall));
  put64(out, static_cast<uint64_t>(clockOffset_ms));
  out.push_back(running ? 1 : 0);
  out.push_back(samplingCode);
  put64(out, static_cast<uint64_t>(nextBoundary_ms));
  put64(out, static_cast<uint64_t>(intervalStart_ms));
  put64(out, static_cast<uint64_t>(accumulatedTo_ms));
  for (double a : accumulated) putDouble(out, a);
  out.insert(out.end(), inputCodes, inputCodes + SIM_INPUTS);
  for (int i = 0; i < SIM_INPUTS; ++i) {
    put16(out, rangeLow[i]);
    put16(out, rangeHigh[i]);
  }
  for (const InputSignal& s : signals) {
    out.push_back(s.kind);
    putDouble(out, s.a);
    putDouble(out, s.b);
    putDouble(out, s.period_s);
    put32(out, s.seed);
  }
  out.push_back(sampleOffered ? 1 : 0);
  put32(out, samplesLost);
  for (const auto& block : blocks) {
    for (uint8_t b : block) out.push_back(b);
  }
  for (const auto& table : pairs) {
    for (const auto& pair : table) {
      put16(out, pair[0]);
      put16(out, pair[1]);
    }
  }
  put32(out, static_cast<uint32_t>(queue.size()));
  for (const StationSample& s : queue) {
    put32(out, s.stamp);
    for (int16_t r : s.raw) put16(out, r);
  }
}

// Fills a separate model and assigns it only after the checks, so a failure leaves this model and
// both output values untouched.
bool StationModel::load(const std::vector<uint8_t>& in, int64_t& saved_now_ms, int64_t& wall) {
  Reader r{in};
  const uint8_t* magic = r.take(8);
  if (!magic || std::memcmp(magic, STATE_MAGIC, 8) != 0) return false;
  StationModel m;
  const int64_t savedNow = static_cast<int64_t>(r.u(8));
  const int64_t savedWall = static_cast<int64_t>(r.u(8));
  m.clockOffset_ms = static_cast<int64_t>(r.u(8));
  m.running = r.u(1) != 0;
  m.samplingCode = static_cast<uint8_t>(r.u(1));
  m.nextBoundary_ms = static_cast<int64_t>(r.u(8));
  m.intervalStart_ms = static_cast<int64_t>(r.u(8));
  m.accumulatedTo_ms = static_cast<int64_t>(r.u(8));
  for (double& a : m.accumulated) a = r.d();
  for (uint8_t& c : m.inputCodes) c = static_cast<uint8_t>(r.u(1));
  for (int i = 0; i < SIM_INPUTS; ++i) {
    m.rangeLow[i] = static_cast<int16_t>(r.u(2));
    m.rangeHigh[i] = static_cast<int16_t>(r.u(2));
  }
  for (InputSignal& s : m.signals) {
    const uint64_t kind = r.u(1);
    // A number beyond the last kind is treated like an overrun, so the final check refuses the
    // data.
    if (kind > SIGNAL_NOISE) r.failed = true;
    s.kind = static_cast<SignalKind>(kind);
    s.a = r.d();
    s.b = r.d();
    s.period_s = r.d();
    s.seed = static_cast<uint32_t>(r.u(4));
  }
  m.sampleOffered = r.u(1) != 0;
  m.samplesLost = static_cast<uint32_t>(r.u(4));
  for (auto& block : m.blocks) {
    const uint8_t* p = r.take(SIM_BLOCK_BYTES);
    if (p) std::memcpy(block, p, SIM_BLOCK_BYTES);
  }
  for (auto& table : m.pairs) {
    for (auto& pair : table) {
      pair[0] = static_cast<int16_t>(r.u(2));
      pair[1] = static_cast<int16_t>(r.u(2));
    }
  }
  const uint64_t count = r.u(4);
  const size_t sampleBytes = 4 + 2 * SIM_INPUTS;
  // Settles the result of the reads above. The remaining bytes must fit the count exactly: at 36
  // bytes each, 3 samples need 108. After this, take cannot return null in the loop below.
  if (r.failed || m.intervalSeconds(m.samplingCode) == 0 || count > m.queueCapacity ||
      in.size() - r.at != count * sampleBytes) {
    return false;
  }
  for (uint64_t k = 0; k < count; ++k) {
    const uint8_t* p = r.take(sampleBytes);
    StationSample s;
    s.stamp = readLe32(p);
    for (int i = 0; i < SIM_INPUTS; ++i) s.raw[i] = readLeInt16(p + 4 + 2 * i);
    m.queue.push_back(s);
  }
  *this = std::move(m);
  saved_now_ms = savedNow;
  wall = savedWall;
  return true;
}
