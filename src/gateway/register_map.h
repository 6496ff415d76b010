#pragma once
// The Modbus register map: the same words answer function codes 3 and 4.
// Addresses are 0-based register numbers (the man page lists them).

#include <cstdint>

#include "config/config.h"
#include "data/sample_store.h"
#include "gateway/gateway_model.h"

constexpr int REGISTER_VALUES = 0;            // channel n: 2 (n - 1), two words, float32
constexpr int REGISTER_STATUS = 48;           // channel n: 48 + n - 1
constexpr int REGISTER_EPOCH = 72;            // two words, seconds since 1970
constexpr int REGISTER_CALENDAR = 74;         // year, month, day, hour, minute, second
constexpr int REGISTER_SAMPLE_COUNT = 80;     // two words
constexpr int REGISTER_HEARTBEAT = 82;
constexpr int REGISTER_COUNT = 83;

constexpr uint16_t REGISTER_STATUS_IN_USE = 1;
constexpr uint16_t REGISTER_STATUS_LOW = 2;
constexpr uint16_t REGISTER_STATUS_HIGH = 4;
constexpr uint16_t REGISTER_STATUS_VALUE = 8;  // a number of a sample stands in the value words
// The followed file is gone or no data file now: the words are its last ones.
constexpr uint16_t REGISTER_STATUS_STALE = 16;

/// Word order of the 32-bit values: high word first (the float's bytes
/// A B C D as A B, C D) or low word first (C D, A B).
constexpr int16_t WORD_ORDER_HIGH_FIRST = 0;
constexpr int16_t WORD_ORDER_LOW_FIRST = 1;

struct RegisterMap {
  uint16_t words[REGISTER_COUNT] = {};
};

/// Fills the map from the newest sample (null: none yet); epochSeconds is the
/// sample's time as seconds since 1970. stale marks every channel in use.
void registerMapFill(RegisterMap& map, const GatewayMeasurement* measurement,
                     const SampleRecord* newest, uint32_t sampleCount, int64_t epochSeconds,
                     int16_t wordOrder, bool stale = false);
void registerMapSetHeartbeat(RegisterMap& map, uint16_t heartbeat);
/// Reads the two words of a 32-bit value back (tests, the bench).
uint32_t registerMapWord32(const uint16_t* words, int16_t wordOrder);
