/*
 * Packs each station command into its request bytes and unpacks the reply into the caller's
 * variables. Most commands go through exchange to transact, which repeats a failed attempt.
 * Acknowledging a sample is the exception: it makes single attempts and looks at the station's
 * next sample between them. The header functions only build or check a block in memory;
 * writeStationBlock and readStationBlock carry it over the link.
 */
#include "station/commands.h"

#include <cstring>
#include <initializer_list>

#include "base/byte_order.h"
#include "platform/clock.h"
#include "station/link.h"

namespace {

// One transaction with a request payload and a reply of exactly replyLength bytes.
int16_t exchange(uint8_t code, const uint8_t* request, uint8_t requestLength, uint8_t* reply,
                 uint8_t replyLength) {
  // The third member stays false, so an empty reply fails wherever data is expected. With a reply
  // length of 0 the null buffer is never written to.
  StationRequest r = {code, request, requestLength};
  StationReply answer = {reply, replyLength, false, 0};
  return transact(r, answer);
}

void putInputConfiguration(uint8_t* p, const int16_t codes[STATION_INPUTS],
                           const InputRange ranges[STATION_INPUTS]) {
  // All codes come first, one byte each, then four bytes per input with low before high. Reading
  // the configuration back relies on the same layout.
  for (int i = 0; i < STATION_INPUTS; ++i) p[i] = static_cast<uint8_t>(codes[i] & 0xFF);
  for (int i = 0; i < STATION_INPUTS; ++i) {
    writeLeInt16(p + STATION_INPUTS + 4 * i, ranges[i].low);
    writeLeInt16(p + STATION_INPUTS + 4 * i + 2, ranges[i].high);
  }
}

}  // namespace

int16_t stationControl(int16_t samplingCode, int16_t action) {
  uint8_t request[2] = {static_cast<uint8_t>(samplingCode), static_cast<uint8_t>(action)};
  return exchange(STATION_CONTROL, request, 2, nullptr, 0);
}

int16_t readStationStatus(int16_t& state, int16_t& flags, int16_t& waiting) {
  uint8_t reply[4];
  // The outputs are assigned only after a complete exchange, so a failure leaves the caller's
  // values as they were.
  if (exchange(STATION_STATUS, nullptr, 0, reply, 4)) return 1;
  state = reply[0];
  flags = reply[1];
  waiting = readLeInt16(reply + 2);
  return 0;
}

int16_t readCurrentValues(int16_t raw[STATION_INPUTS]) {
  uint8_t reply[2 * STATION_INPUTS];
  if (exchange(STATION_CURRENT_VALUES, nullptr, 0, reply, sizeof reply)) return 1;
  for (int i = 0; i < STATION_INPUTS; ++i) raw[i] = readLeInt16(reply + 2 * i);
  return 0;
}

int16_t fetchSample(uint32_t& timeStamp, int16_t raw[STATION_INPUTS]) {
  uint8_t reply[SAMPLE_REPLY_BYTES];
  StationRequest r = {STATION_FETCH_SAMPLE, nullptr, 0};
  // Accepts either a full sample or an empty reply; received tells them apart after a successful
  // transaction.
  StationReply answer = {reply, SAMPLE_REPLY_BYTES, true, 0};
  if (transact(r, answer)) return 1;
  if (answer.received == 0) return FETCH_NO_SAMPLE;
  timeStamp = readLe32(reply);
  // The values follow the four-byte time stamp, so input 2 is at bytes 8 and 9.
  for (int i = 0; i < STATION_INPUTS; ++i) raw[i] = readLeInt16(reply + 4 + 2 * i);
  return 0;
}

// Uses attemptExchange instead of transact, because a blind repeat could drop a second sample. Say
// sample 100 is acknowledged, 110 is next, and the answer is lost: if the fetch gives 110, the
// drop took effect and the result is 0; if it gives 100, the loop acknowledges again.
int16_t acknowledgeSample(uint32_t timeStamp) {
  StationRequest r = {STATION_ACKNOWLEDGE, nullptr, 0};
  StationReply answer = {nullptr, 0, false, 0};
  for (int attempt = 0; attempt < STATION_ATTEMPTS; ++attempt) {
    if (attemptExchange(r, answer) == 0) return 0;
    pauseMs(STATION_RETRY_PAUSE_MS);
    // The station may have dropped the sample and only its answer was lost:
    // another acknowledgement would drop the next one, unseen. Its head
    // tells which it was.
    uint32_t head = 0;
    // Local buffers keep the caller's sample intact. The sample seen here is not acknowledged, so
    // a later fetch can still deliver it.
    int16_t raw[STATION_INPUTS];
    int16_t result = fetchSample(head, raw);
    // Nothing is waiting any more, so the acknowledged sample was the last one and is gone.
    if (result == FETCH_NO_SAMPLE) return 0;
    // Without a view of the head nobody can tell whether the drop happened, so no further
    // acknowledgement is sent.
    if (result != 0) return 1;
    // The comparison relies on neighbouring samples having different time stamps.
    if (head != timeStamp) return 0;
  }
  // Reached only when the sample was still at the head after the last attempt.
  return 1;
}

int16_t fetchNextSample(uint32_t& timeStamp, int16_t raw[STATION_INPUTS]) {
  int16_t result = fetchSample(timeStamp, raw);
  if (result != 0) return result;
  // If this fails, the outputs already hold the sample although the result is 1, and the station
  // may deliver the same sample again.
  return acknowledgeSample(timeStamp) ? 1 : 0;
}

int16_t setStationClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                        int16_t second) {
  // The bytes run from the smallest unit to the largest. For 2024 the year byte is 2092 mod 256 =
  // 44.
  uint8_t request[6] = {static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
                        static_cast<uint8_t>(hour),   static_cast<uint8_t>(day),
                        static_cast<uint8_t>(month),  static_cast<uint8_t>((year + 68) % 256)};
  return exchange(STATION_SET_CLOCK, request, 6, nullptr, 0);
}

int16_t readStationClock(int16_t& year, int16_t& month, int16_t& day, int16_t& hour,
                         int16_t& minute, int16_t& second) {
  uint8_t reply[6];
  if (exchange(STATION_READ_CLOCK, nullptr, 0, reply, 6)) return 1;
  second = reply[0];
  minute = reply[1];
  hour = reply[2];
  day = reply[3];
  month = reply[4];
  year = static_cast<int16_t>(reply[5] + STATION_FIRST_YEAR);
  return 0;
}

int16_t setInputConfiguration(const int16_t codes[STATION_INPUTS],
                              const InputRange ranges[STATION_INPUTS]) {
  uint8_t request[5 * STATION_INPUTS];
  putInputConfiguration(request, codes, ranges);
  return exchange(STATION_SET_INPUTS, request, sizeof request, nullptr, 0);
}

int16_t readInputConfiguration(int16_t codes[STATION_INPUTS], InputRange ranges[STATION_INPUTS]) {
  uint8_t reply[5 * STATION_INPUTS];
  if (exchange(STATION_READ_INPUTS, nullptr, 0, reply, sizeof reply)) return 1;
  // Codes come back without sign: a code of -1 is sent as 255 and reads back as 255.
  for (int i = 0; i < STATION_INPUTS; ++i) codes[i] = reply[i];
  for (int i = 0; i < STATION_INPUTS; ++i) {
    ranges[i].low = readLeInt16(reply + STATION_INPUTS + 4 * i);
    ranges[i].high = readLeInt16(reply + STATION_INPUTS + 4 * i + 2);
  }
  return 0;
}

int16_t writeStationBlock(uint8_t block, const uint8_t data[STATION_BLOCK_BYTES]) {
  uint8_t request[1 + STATION_BLOCK_BYTES];
  request[0] = block;
  std::memcpy(request + 1, data, STATION_BLOCK_BYTES);
  return exchange(STATION_WRITE_BLOCK, request, sizeof request, nullptr, 0);
}

int16_t readStationBlock(uint8_t block, uint8_t data[STATION_BLOCK_BYTES]) {
  // The reply is received straight into data, so a failed exchange may leave it partly
  // overwritten.
  return exchange(STATION_READ_BLOCK, &block, 1, data, STATION_BLOCK_BYTES);
}

int16_t writeStationPairs(uint8_t table, const StationPair pairs[STATION_PAIRS]) {
  uint8_t request[1 + 4 * STATION_PAIRS];
  request[0] = table;
  // The table number takes byte 0 and shifts the pairs by one: pair 2 is written at bytes 9 and
  // 11. The reply in readStationPairs has no such byte, so there it is at 8 and 10.
  for (int i = 0; i < STATION_PAIRS; ++i) {
    writeLeInt16(request + 1 + 4 * i, pairs[i].first);
    writeLeInt16(request + 3 + 4 * i, pairs[i].second);
  }
  return exchange(STATION_WRITE_PAIRS, request, sizeof request, nullptr, 0);
}

int16_t readStationPairs(uint8_t table, StationPair pairs[STATION_PAIRS]) {
  uint8_t reply[4 * STATION_PAIRS];
  if (exchange(STATION_READ_PAIRS, &table, 1, reply, sizeof reply)) return 1;
  for (int i = 0; i < STATION_PAIRS; ++i) {
    pairs[i].first = readLeInt16(reply + 4 * i);
    pairs[i].second = readLeInt16(reply + 4 * i + 2);
  }
  return 0;
}

int16_t readStationText(char text[9]) {
  uint8_t reply[STATION_TEXT_BYTES];
  if (exchange(STATION_READ_TEXT, nullptr, 0, reply, STATION_TEXT_BYTES)) return 1;
  // The reply carries no terminator, so text needs one byte more than the station sends.
  std::memcpy(text, reply, STATION_TEXT_BYTES);
  text[STATION_TEXT_BYTES] = 0;
  return 0;
}

void buildMeasurementHeader(const char name[HEADER_NAME_BYTES], const char* directory,
                            const char* fileName, uint8_t block[STATION_BLOCK_BYTES]) {
  std::memset(block, 0, STATION_BLOCK_BYTES);
  // Copies the whole field whatever the length of the text, so name must point to
  // HEADER_NAME_BYTES readable bytes. The next line ends a name that fills the field.
  std::memcpy(block + HEADER_NAME_OFFSET, name, HEADER_NAME_BYTES);
  block[HEADER_NAME_OFFSET + HEADER_NAME_BYTES - 1] = 0;
  char path[HEADER_PATH_BYTES] = {};
  size_t used = 0;
  // The parts are joined without a separator, so directory must bring its own backslash. A null
  // part is skipped, and the limit keeps the last byte of path 0.
  for (const char* part : {directory, fileName}) {
    for (const char* c = part; c && *c && used < HEADER_PATH_BYTES - 1; ++c) path[used++] = *c;
  }
  std::memcpy(block + HEADER_PATH_OFFSET, path, HEADER_PATH_BYTES);
  uint8_t sum = 0;
  for (int i = 0; i < HEADER_CHECK_OFFSET; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  // Brings the sum including this byte to 0 modulo 256: a sum of 0x34 gives 0xCC.
  block[HEADER_CHECK_OFFSET] = static_cast<uint8_t>(-sum);
}

void buildClearedHeader(uint8_t block[STATION_BLOCK_BYTES]) {
  std::memset(block, 0, STATION_BLOCK_BYTES);
  // The only nonzero byte, so the block sums to 128 and fails the check as well as the tests for
  // name and path.
  block[HEADER_CHECK_OFFSET] = 0x80;
}

bool measurementHeaderValid(const uint8_t block[STATION_BLOCK_BYTES]) {
  uint8_t sum = 0;
  for (int i = 0; i <= HEADER_CHECK_OFFSET; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  // A block of zeros also sums to 0; the tests for name and path are what reject it.
  return sum == 0 && block[HEADER_NAME_OFFSET] != 0 && block[HEADER_PATH_OFFSET] != 0;
}
