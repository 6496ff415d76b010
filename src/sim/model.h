#pragma once
// The simulated measuring station: 16 inputs, input configuration, clock,
// sampling into a queue that is fetched and acknowledged one sample at a time,
// block memory, pair tables and the status reply. The model never reads a
// clock: every operation takes the model time now_ms.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/signal.h"
#include "station/protocol.h"

constexpr int SIM_INPUTS = STATION_INPUTS;
constexpr int SIM_BLOCKS = 256;
constexpr int SIM_BLOCK_BYTES = STATION_BLOCK_BYTES;
constexpr int SIM_PAIR_TABLES = 256;
constexpr int SIM_PAIRS = STATION_PAIRS;
constexpr size_t SIM_QUEUE_CAPACITY = 262144;

// Request codes as the station knows them.
constexpr uint8_t SIM_CONTROL = STATION_CONTROL;
constexpr uint8_t SIM_STATUS = STATION_STATUS;
constexpr uint8_t SIM_CURRENT = STATION_CURRENT_VALUES;
constexpr uint8_t SIM_FETCH = STATION_FETCH_SAMPLE;
constexpr uint8_t SIM_ACKNOWLEDGE = STATION_ACKNOWLEDGE;
constexpr uint8_t SIM_SET_CLOCK = STATION_SET_CLOCK;
constexpr uint8_t SIM_READ_CLOCK = STATION_READ_CLOCK;
constexpr uint8_t SIM_SET_INPUTS = STATION_SET_INPUTS;
constexpr uint8_t SIM_READ_INPUTS = STATION_READ_INPUTS;
constexpr uint8_t SIM_WRITE_BLOCK = STATION_WRITE_BLOCK;
constexpr uint8_t SIM_READ_BLOCK = STATION_READ_BLOCK;
constexpr uint8_t SIM_WRITE_PAIRS = STATION_WRITE_PAIRS;
constexpr uint8_t SIM_READ_PAIRS = STATION_READ_PAIRS;
constexpr uint8_t SIM_READ_TEXT = STATION_READ_TEXT;

constexpr uint8_t SIM_ACTION_END = STATION_ACTION_END;
constexpr uint8_t SIM_ACTION_START = STATION_ACTION_START;
constexpr uint8_t SIM_ACTION_ERASE = STATION_ACTION_ERASE;

// Status reply, state byte (STATION_STATE_ABANDONED is never reported: the
// program would then discard a running measurement).
constexpr uint8_t SIM_STATE_IDLE = STATION_STATE_IDLE;
constexpr uint8_t SIM_STATE_MEASURING = STATION_STATE_MEASURING;
constexpr uint8_t SIM_STATE_MEMORY_FULL = STATION_STATE_MEMORY_FULL;
constexpr uint8_t SIM_FLAG_RUNNING = STATION_FLAG_RUNNING;
constexpr uint8_t SIM_FLAG_SAMPLES_LOST = STATION_FLAG_SAMPLES_LOST;
constexpr int SIM_FIRST_YEAR = STATION_FIRST_YEAR;
constexpr int SIM_TEXT_BYTES = STATION_TEXT_BYTES;

constexpr char SIM_IDENTITY[9] = "SIM16 01";

struct StationSample {
  uint32_t stamp;
  int16_t raw[SIM_INPUTS];
};

struct StationModel {
  // Station clock: calendar milliseconds since 1980 = now_ms + clockOffset_ms.
  int64_t clockOffset_ms = 0;
  bool running = false;
  uint8_t samplingCode = 0;
  int64_t nextBoundary_ms = 0;   // station clock time of the next sample
  int64_t intervalStart_ms = 0;  // model time the current interval began
  int64_t accumulatedTo_ms = 0;  // model time up to which accumulated[] holds
  double accumulated[SIM_INPUTS] = {};
  uint8_t inputCodes[SIM_INPUTS] = {};
  int16_t rangeLow[SIM_INPUTS] = {};
  int16_t rangeHigh[SIM_INPUTS] = {};
  InputSignal signals[SIM_INPUTS];
  std::deque<StationSample> queue;
  size_t queueCapacity = SIM_QUEUE_CAPACITY;
  bool sampleOffered = false;  // the head was sent and may be acknowledged
  // Every acknowledgement drops the head, offered or not (the plain reading
  // of the command); a mode of the station, not part of its memory.
  bool strictAck = false;
  uint32_t samplesLost = 0;
  uint8_t blocks[SIM_BLOCKS][SIM_BLOCK_BYTES] = {};
  int16_t pairs[SIM_PAIR_TABLES][SIM_PAIRS][2] = {};

  /// A fresh station: idle, empty memory, the clock set to the calendar time
  /// clock_ms (milliseconds since 1980) at now_ms, default signals.
  void reset(int64_t now_ms, int64_t clock_ms);
  /// Produces the samples whose intervals ended by now_ms.
  void advance(int64_t now_ms);
  /// Answers one request frame's payload; false when the station stays silent
  /// (unknown code, wrong request length, a value it refuses).
  bool handle(uint8_t code, const uint8_t* payload, int length, int64_t now_ms,
              std::vector<uint8_t>& reply);

  /// Changes an input's signal from now_ms on.
  void setSignal(int input, const InputSignal& signal, int64_t now_ms);
  /// The instantaneous value of an input in counts (0 for an unused input).
  int16_t inputValue(int input, int64_t now_ms) const;
  int64_t clockMs(int64_t now_ms) const { return now_ms + clockOffset_ms; }
  /// Sets the calendar clock (milliseconds since 1980) at now_ms.
  void setClock(int64_t clock_ms, int64_t now_ms);
  /// The sampling interval in seconds of a sampling code (0 for a bad code).
  static int intervalSeconds(uint8_t samplingCode);
  uint8_t stateByte() const;
  uint8_t flagsByte() const;

  /// The battery-backed memory as bytes; the caller's value `wall` is kept
  /// with it and given back by load. load returns false and leaves the model
  /// unchanged for data that is not a whole, valid state.
  void save(int64_t now_ms, int64_t wall, std::vector<uint8_t>& out) const;
  bool load(const std::vector<uint8_t>& in, int64_t& saved_now_ms, int64_t& wall);

 private:
  void integrateTo(int64_t now_ms);
  void startInterval(int64_t now_ms);
  int16_t meanOf(int input, int64_t span_ms) const;
  InputSignal effectiveSignal(int input) const;
};
