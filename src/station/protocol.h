#pragma once
// The numbers of the station's protocol, shared by the program's station
// driver and the simulator: frame bytes, command codes, payload sizes, the
// meaning of the status reply, the input codes and their counts per unit.

#include <cstdint>

constexpr uint8_t FRAME_SYNC = 0xAA;

// Command codes (0x80..0x8D).
constexpr uint8_t STATION_CONTROL = 0x80;
constexpr uint8_t STATION_STATUS = 0x81;
constexpr uint8_t STATION_CURRENT_VALUES = 0x82;
constexpr uint8_t STATION_FETCH_SAMPLE = 0x83;
constexpr uint8_t STATION_ACKNOWLEDGE = 0x84;
constexpr uint8_t STATION_SET_CLOCK = 0x85;
constexpr uint8_t STATION_READ_CLOCK = 0x86;
constexpr uint8_t STATION_SET_INPUTS = 0x87;
constexpr uint8_t STATION_READ_INPUTS = 0x88;
constexpr uint8_t STATION_WRITE_BLOCK = 0x89;
constexpr uint8_t STATION_READ_BLOCK = 0x8A;
constexpr uint8_t STATION_WRITE_PAIRS = 0x8B;
constexpr uint8_t STATION_READ_PAIRS = 0x8C;
constexpr uint8_t STATION_READ_TEXT = 0x8D;

// The action byte of STATION_CONTROL.
constexpr uint8_t STATION_ACTION_END = 0;
constexpr uint8_t STATION_ACTION_START = 1;
constexpr uint8_t STATION_ACTION_ERASE = 2;

// Status reply: state byte, flags byte, int16 count of waiting samples.
constexpr uint8_t STATION_STATE_IDLE = 0;
constexpr uint8_t STATION_STATE_MEASURING = 1;
constexpr uint8_t STATION_STATE_MEMORY_FULL = 2;
/// A running measurement in this state is not offered for continuing: the
/// program starts a new one over it.
constexpr uint8_t STATION_STATE_ABANDONED = 3;
constexpr uint8_t STATION_FLAG_RUNNING = 0x01;
constexpr uint8_t STATION_FLAG_SAMPLES_LOST = 0x02;

// Input codes of the input configuration and the counts they measure in.
constexpr int16_t INPUT_UNUSED = 0x00;
constexpr int16_t INPUT_CURRENT = 0x80;
constexpr int16_t INPUT_VOLTAGE = 0x84;
constexpr float STATION_COUNTS_PER_VOLT = 1000.0f;
constexpr float STATION_COUNTS_PER_MILLIAMP = 500.0f;

constexpr int STATION_INPUTS = 16;
constexpr int STATION_BLOCK_BYTES = 128;
constexpr int STATION_PAIRS = 8;
constexpr int STATION_TEXT_BYTES = 8;
/// Time stamp (4 bytes) and one int16 per input.
constexpr int SAMPLE_REPLY_BYTES = 4 + 2 * STATION_INPUTS;
/// The clock's year byte counts from this year.
constexpr int STATION_FIRST_YEAR = 1980;

// Block 0: the header of the measurement that runs in the station.
constexpr int HEADER_NAME_OFFSET = 0;
constexpr int HEADER_NAME_BYTES = 31;
constexpr int HEADER_PATH_OFFSET = 31;
constexpr int HEADER_PATH_BYTES = 80;
constexpr int HEADER_CHECK_OFFSET = 111;
static_assert(HEADER_PATH_OFFSET == HEADER_NAME_OFFSET + HEADER_NAME_BYTES);
static_assert(HEADER_CHECK_OFFSET == HEADER_PATH_OFFSET + HEADER_PATH_BYTES);
