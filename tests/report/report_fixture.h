#pragma once
// Data files for the report tests, written by the program's own writer: the
// configuration image by DataFile::create, the samples in batches through the
// store (so a file may hold more samples than the store), notes and
// calibration events by DataFile::appendRecord at their places.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/export_csv.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "state/time_stamp.h"
#include "support/export_fixture.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace reportfixture {

struct Channel {
  const char* name;   // UTF-8
  const char* units;  // UTF-8
  int16_t decimals;
  ChannelKind kind;
  int16_t slotColour;  // the display slot's colour, -1 for no slot
};

// Seconds from the day-number origin, as packed stamps count them.
inline uint32_t stampAt(int64_t seconds) {
  return stampFromSampleTime(static_cast<int32_t>(seconds), SAMPLING_1S);
}

inline int64_t secondsOf(int year, int month, int day, int hour, int minute, int second) {
  return sampleTimeFromStamp(packTimeStamp(uint16_t(year), uint8_t(month), uint8_t(day),
                                           uint8_t(hour), uint8_t(minute), uint8_t(second)),
                             SAMPLING_1S);
}

class DataFileWriter {
 public:
  // Drive C: is the caller's TempDrive; name is an 8.3 name there.
  DataFileWriter(const char* name, const std::string& measurement, int16_t samplingCode,
                 int16_t integrationTimeCode, std::initializer_list<Channel> list) {
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    resetProcessingState();
    emsConfigure(128);
    EXPECT_EQ(SampleStore::open(), 0);
    std::strncpy(measurementSettings.measurementName,
                 exportfixture::kamText(measurement).c_str(), MEASUREMENT_NAME_SIZE - 1);
    measurementSettings.samplingCode = samplingCode;
    measurementSettings.integrationTimeCode = integrationTimeCode;
    int i = 0, slot = 0;
    for (const Channel& c : list) {
      exportfixture::setChannel(i, c.name, c.units, c.decimals, c.kind);
      if (c.slotColour >= 0) {
        displaySlots[slot] = {};
        displaySlots[slot].channel = int16_t(i);
        displaySlots[slot].displayOn = 1;
        displaySlots[slot].graphOn = 1;
        displaySlots[slot].colour = c.slotColour;
        ++slot;
      }
      ++i;
    }
    // Slots that show nothing of ours.
    for (; slot < DISPLAY_SLOT_COUNT; ++slot) displaySlots[slot].graphOn = 0;
    std::strcpy(dataFileDirectory, "C:\\");
    std::strncpy(dataFileName, name, sizeof dataFileName - 1);
    EXPECT_EQ(DataFile::create(), 0);
  }
  ~DataFileWriter() {
    SampleStore::close();
    emsConfigure(0);
    dosSetCriticalErrorHandler(nullptr);
    resetConfiguration();
  }

  // One sample at the time (seconds), values[c] = value(c).
  void sample(int64_t seconds, const std::function<float(int)>& value) {
    if (sampleCount == sampleCapacity) flush();
    SampleRecord& r = *sampleSlot(sampleCount);
    std::memset(&r, 0, sizeof r);
    r.kind = RECORD_SAMPLE;
    r.stationStamp = stampAt(seconds);
    r.sampleTime = sampleTimeFromStamp(r.stationStamp, measurementSettings.samplingCode);
    for (int c = 0; c < CHANNEL_COUNT; ++c) r.values[c] = value(c);
    ++sampleCount;
  }
  void note(int64_t seconds, const std::string& utf8) {
    flush();
    NoteRecord n{};
    n.kind = RECORD_NOTE;
    n.stamp = stampAt(seconds);
    const std::string k = exportfixture::kamText(utf8);
    std::memcpy(n.text, k.data(), std::min<size_t>(k.size(), NOTE_TEXT_BYTES));
    EXPECT_EQ(DataFile::appendRecord(&n), 0);
  }
  void calibration(int64_t seconds, int16_t channel, float alpha, float beta) {
    flush();
    CalibrationEventRecord e{};
    e.kind = RECORD_CALIBRATION_EVENT;
    e.channel = channel;
    e.stamp = stampAt(seconds);
    e.alpha = alpha;
    e.beta = beta;
    e.points[0] = 1.0f;
    e.points[1] = 1.5f;
    e.points[2] = 8.0f;
    e.points[3] = 8.25f;
    EXPECT_EQ(DataFile::appendRecord(&e), 0);
  }
  // Writes what waits in the store and empties it for the next batch.
  void flush() {
    EXPECT_EQ(DataFile::appendSamples(), 0);
    sampleCount = 0;
    writtenSampleCount = 0;
  }
};

}  // namespace reportfixture
