#pragma once
// A small measurement in the store for the export tests: four exported
// channels (one of them unused), samples and integral records around
// midnight, two notes (one filling its field without a NUL) and two
// calibration events (one naming a channel outside the table).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/kamenicky.h"
#include "state/time_stamp.h"

namespace exportfixture {

// UTF-8 test text to Kamenický; "|" stands for the rule character 0xB3.
inline std::string kamText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '|') {
      out += '\xB3';
      ++i;
      continue;
    }
    const char32_t c = kam::decodeUtf8(utf8.data(), utf8.size(), i);
    out += static_cast<char>(kam::fromUnicode(c));
  }
  return out;
}

inline void setChannel(int i, const char* name, const std::string& units, int16_t decimals,
                       ChannelKind kind) {
  ChannelConfig& c = channels[i];
  std::strncpy(c.name, kamText(name).c_str(), CHANNEL_NAME_SIZE - 1);
  std::strncpy(c.units, kamText(units).c_str(), CHANNEL_UNITS_SIZE - 1);
  c.decimals = decimals;
  c.kind = kind;
}

inline uint32_t stamp(int day, int hour, int minute, int second) {
  return packTimeStamp(2026, 12, static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                       static_cast<uint8_t>(minute), static_cast<uint8_t>(second));
}

inline void addSample(uint32_t when, float a, float b, float c, float d) {
  SampleRecord& r = *sampleSlot(sampleCount);
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_SAMPLE;
  r.stationStamp = when;
  r.sampleTime = sampleTimeFromStamp(when, measurementSettings.samplingCode);
  r.values[0] = a;
  r.values[1] = b;
  r.values[2] = c;
  r.values[3] = d;
  ++sampleCount;
}

inline void addIntegral(uint32_t when, float a, float b, float c, float d) {
  IntegralRecord& r = *integralSlot(integralCount);
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_INTEGRAL;
  r.stamp = when;
  r.values[0] = a;
  r.values[1] = b;
  r.values[2] = c;
  r.values[3] = d;
  ++integralCount;
}

inline void addNote(uint32_t when, const std::string& text) {
  NoteRecord& n = *noteSlot(noteCount);
  std::memset(&n, 0, sizeof n);
  n.kind = RECORD_NOTE;
  n.stamp = when;
  std::memcpy(n.text, text.data(), text.size() < NOTE_TEXT_BYTES ? text.size() : NOTE_TEXT_BYTES);
  ++noteCount;
}

inline void addEvent(uint32_t when, int16_t channel, float alpha, float beta) {
  CalibrationEventRecord& e = *calibrationEventSlot(calibrationEventCount);
  std::memset(&e, 0, sizeof e);
  e.kind = RECORD_CALIBRATION_EVENT;
  e.channel = channel;
  e.stamp = when;
  e.alpha = alpha;
  e.beta = beta;
  ++calibrationEventCount;
}

inline void configureChannels() {
  setChannel(0, "Teplota", "°C", 1, CHANNEL_PHYSICAL);
  setChannel(1, "CO", "mg/m3", 2, CHANNEL_COMPUTED);
  setChannel(2, "Tlak", "kPa", 0, CHANNEL_UNUSED);
  setChannel(3, "O2 suchý", "%", 3, CHANNEL_SUBSTITUTE);
  for (int i = 0; i < CHANNEL_COUNT; ++i) exportChannels[i] = i < 4 ? 1 : 0;
}

// The store after SampleStore::reset, with the configuration above.
inline void fillStore() {
  addSample(stamp(21, 23, 59, 58), 21.5f, 0.004f, 101.0f, 20.9f);
  addSample(stamp(21, 23, 59, 59), -3.26f, 12345678.0f, 99.0f, VALUE_HIGH_MARK);
  addSample(stamp(22, 0, 0, 0), 9.96f, -0.006f, 0.0f, VALUE_LOW_MARK);
  addIntegral(stamp(21, 23, 59, 0), 21.0f, 1.5f, 7.0f, 20.95f);
  addIntegral(stamp(22, 0, 0, 0), 9.5f, -1.0f, 7.0f, 0.0005f);
  addNote(stamp(21, 12, 30, 5), kamText("Začátek zkoušky"));
  addNote(stamp(22, 0, 0, 0), std::string(NOTE_TEXT_BYTES, 'N'));
  addEvent(stamp(21, 10, 0, 0), 0, 1.0234f, -0.5f);
  addEvent(stamp(21, 11, 0, 0), 30, 0.98765f, 2.7f);
}

// The store opened and holding the measurement above; callers wrap it in
// ASSERT_NO_FATAL_FAILURE and undo it with closeStore.
inline void openFilledStore() {
  emsConfigure(128);
  ASSERT_EQ(SampleStore::open(), 0);
  SampleStore::reset();
  configureChannels();
  fillStore();
}

inline void closeStore() {
  SampleStore::close();
  emsConfigure(0);
}

}  // namespace exportfixture
