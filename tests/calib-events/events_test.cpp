/*
 * Checks when calibration events are recorded and what they hold, using a simulated station on a
 * serial port, an open sample store and a real data file on a temporary drive. Each test fills the
 * channel tables, calls one of the recording routines and compares the result through
 * expectEvents, which reads the events both from the store and from the file. The station clock is
 * set to a fixed time during set-up, so the stamp of every expected event is known in advance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "calib/events.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/sample_store.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/serial.h"
#include "sim/peer.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "station/commands.h"
#include "station/link.h"
#include "support/program_state.h"
#include "support/temp_drive.h"

namespace {

// The part of an event that differs between tests; expectEvents checks the remaining fields
// against fixed values.
struct Event {
  int16_t channel;
  float alpha, beta;
};

class CalibrationEvents : public ::testing::Test, FreshProgramState {
 protected:
  // The order matters: the drive is mounted before the data file is created on it, expanded memory
  // is configured before the store opens, and the peer is mapped before the port opens. The clock
  // comes last because setting it needs an open port.
  void SetUp() override {
    clockUseVirtual(true);
    drive.mount('C');
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "EV.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    station = new StationPeer();
    serialMapPeer(1, station);
    ASSERT_EQ(openStationPort(1), 0);
    ASSERT_EQ(setStationClock(2024, 5, 10, 12, 30, 0), 0);
  }
  // The port is closed and the peer unmapped before the station is deleted, so the serial layer
  // keeps no pointer to a dead object.
  void TearDown() override {
    serialClose();
    serialMapPeer(1, nullptr);
    delete station;
    SampleStore::close();
  }
  static void setChannel(ChannelConfig& c, int16_t kind, int16_t recalcGeneral, float alpha,
                         float beta) {
    c.kind = kind;
    c.recalcGeneral = recalcGeneral;
    c.calAlpha = alpha;
    c.calBeta = beta;
  }
  // Reads the file from disk again on each call. It walks fixed-size blocks after the header,
  // picks those whose first byte marks a calibration event and keeps file order; an incomplete
  // last block is skipped.
  std::vector<CalibrationEventRecord> fileEvents() const {
    std::ifstream in(drive / "EV.KDT", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<CalibrationEventRecord> out;
    for (size_t at = DATA_FILE_HEADER_BYTES; at + DATA_FILE_BLOCK_BYTES <= bytes.size();
         at += DATA_FILE_BLOCK_BYTES)
      if (bytes[at] == RECORD_CALIBRATION_EVENT) {
        CalibrationEventRecord r;
        // Copied out because the bytes in the vector need not be aligned for the record type.
        std::memcpy(&r, &bytes[at], sizeof r);
        out.push_back(r);
      }
    return out;
  }
  // The events in the store and in the file are the same records, stamped
  // with the station clock, and they are the expected ones.
  void expectEvents(const std::vector<Event>& expected) {
    const std::vector<CalibrationEventRecord> inFile = fileEvents();
    // Both counts are asserted before the loop, as it indexes the store and the file list by the
    // expected size. A failure here leaves only this helper, not the calling test.
    ASSERT_EQ(calibrationEventCount, static_cast<int16_t>(expected.size()));
    ASSERT_EQ(inFile.size(), expected.size());
    // The same time that SetUp gives the station.
    const uint32_t stamp = packTimeStamp(2024, 5, 10, 12, 30, 0);
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const CalibrationEventRecord& r = *calibrationEventSlot(static_cast<int16_t>(i));
      // Compares whole records, so fields not named below must agree too.
      EXPECT_EQ(std::memcmp(&r, &inFile[i], sizeof r), 0) << "store and file differ";
      EXPECT_EQ(r.kind, RECORD_CALIBRATION_EVENT);
      EXPECT_EQ(r.coefficientsByHand, 1);
      EXPECT_EQ(r.channel, expected[i].channel);
      EXPECT_EQ(r.stamp, stamp);
      EXPECT_EQ(r.alpha, expected[i].alpha);
      EXPECT_EQ(r.beta, expected[i].beta);
      for (float p : r.points) EXPECT_EQ(p, 0.0f);
    }
  }

  TempDrive drive;
  StationPeer* station = nullptr;
};

// Only physical channels without general recalculation are reset, here 0 and 5. They get alpha 1
// and beta 0 with one event each, in channel order; the others keep 2 and 3.
TEST_F(CalibrationEvents, NewMeasurementResetsEveryCalibratableChannel) {
  setChannel(channels[0], CHANNEL_PHYSICAL, 0, 2.0f, 3.0f);
  setChannel(channels[1], CHANNEL_PHYSICAL, 1, 2.0f, 3.0f);  // general recalculation
  setChannel(channels[2], CHANNEL_SUBSTITUTE, 0, 2.0f, 3.0f);
  setChannel(channels[3], CHANNEL_COMPUTED, 0, 2.0f, 3.0f);
  setChannel(channels[5], CHANNEL_PHYSICAL, 0, 0.5f, -1.0f);
  resetCalibrationsForMeasurement();
  EXPECT_EQ(commErrorFlag, 0);
  expectEvents({{0, 1.0f, 0.0f}, {5, 1.0f, 0.0f}});
  struct Coefficients {
    int channel;
    float alpha, beta;
  } after[] = {{0, 1, 0}, {1, 2, 3}, {2, 2, 3}, {3, 2, 3}, {5, 1, 0}};
  for (const Coefficients& c : after) {
    // The unary plus passes the value, not a reference to the record's field.
    EXPECT_EQ(+channels[c.channel].calAlpha, c.alpha) << "channel " << c.channel;
    EXPECT_EQ(+channels[c.channel].calBeta, c.beta) << "channel " << c.channel;
  }
}

// The state before lies in channels and the state after in channelEdits, one case per channel
// number. Only the step from not calibratable to calibratable counts: a substitute made physical,
// or a physical channel whose general recalculation is switched off.
TEST_F(CalibrationEvents, EditsResetOnlyChannelsThatBecomeCalibratable) {
  struct Case {
    int16_t kindBefore, recalcBefore, kindAfter, recalcAfter;
    bool event;
  } cases[] = {
      {CHANNEL_PHYSICAL, 0, CHANNEL_PHYSICAL, 0, false},
      {CHANNEL_SUBSTITUTE, 0, CHANNEL_PHYSICAL, 0, true},
      {CHANNEL_PHYSICAL, 1, CHANNEL_PHYSICAL, 0, true},
      {CHANNEL_UNUSED, 0, CHANNEL_COMPUTED, 0, false},
      {CHANNEL_PHYSICAL, 0, CHANNEL_UNUSED, 0, false},
      {CHANNEL_PHYSICAL, 0, CHANNEL_PHYSICAL, 1, false},
  };
  std::vector<Event> expected;
  for (int16_t k = 0; k < static_cast<int16_t>(std::size(cases)); ++k) {
    const Case& c = cases[k];
    setChannel(channels[k], c.kindBefore, c.recalcBefore, 2.0f, 3.0f);
    // Different coefficients in the two tables show which one was changed: a reset turns 4 and 5
    // in the edits into 1 and 0, while the running table keeps 2 and 3.
    setChannel(channelEdits[k], c.kindAfter, c.recalcAfter, 4.0f, 5.0f);
    if (c.event) expected.push_back({k, 1.0f, 0.0f});
  }
  resetNewlyCalibratableChannels();
  expectEvents(expected);
  for (int16_t k = 0; k < static_cast<int16_t>(std::size(cases)); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(+channelEdits[k].calAlpha, cases[k].event ? 1.0f : 4.0f);
    EXPECT_EQ(+channelEdits[k].calBeta, cases[k].event ? 0.0f : 5.0f);
    EXPECT_EQ(+channels[k].calAlpha, 2.0f) << "the running table is not touched";
  }
}

// Three conditions must hold together: measuring mode, a mark in the load selection and a
// calibratable channel. Channel 1 lacks the mark and channel 2 the calibratability, so only
// channel 0 is logged, with its own coefficients and no reset.
TEST_F(CalibrationEvents, LoadedCoefficientsAreLoggedOnlyWhileMeasuring) {
  setChannel(channels[0], CHANNEL_PHYSICAL, 0, 1.5f, 0.25f);
  setChannel(channels[1], CHANNEL_PHYSICAL, 0, 2.0f, 3.0f);
  setChannel(channels[2], CHANNEL_PHYSICAL, 1, 2.0f, 3.0f);
  calibrationLoadSelection[0] = 1;
  calibrationLoadSelection[1] = 0;
  calibrationLoadSelection[2] = 1;  // not calibratable
  // Taken after set-up, so only requests made by the routine itself count.
  const uint32_t requests = station->wire.requestsSeen;
  programMode = MODE_VIEWING;
  logLoadedCalibrations();
  EXPECT_EQ(station->wire.requestsSeen, requests)
      << "the station is not asked outside a measurement";
  expectEvents({});
  programMode = MODE_MEASURING;
  logLoadedCalibrations();
  expectEvents({{0, 1.5f, 0.25f}});
  EXPECT_EQ(+channels[0].calAlpha, 1.5f);
}

// Without an answer there is no time for the stamp, so no event is stored and no coefficient is
// reset.
TEST_F(CalibrationEvents, SilentStationRecordsNothingAndRaisesTheErrorFlag) {
  StationFaults silent;
  silent.silenceRate = 1;
  // Replaced only now, because SetUp needs a station that answers when it sets the clock.
  station->wire = StationWire(&station->model, silent);
  programMode = MODE_MEASURING;
  struct Case {
    const char* what;
    void (*routine)();
  } cases[] = {{"new measurement", resetCalibrationsForMeasurement},
               {"edits", resetNewlyCalibratableChannels},
               {"loaded", logLoadedCalibrations}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One arrangement gives all three routines work: channel 1 is physical for the new measurement
    // and marked for the load, while channel 0 turns from substitute to physical in the edits.
    setChannel(channels[0], CHANNEL_SUBSTITUTE, 0, 2.0f, 3.0f);
    setChannel(channelEdits[0], CHANNEL_PHYSICAL, 0, 2.0f, 3.0f);
    setChannel(channels[1], CHANNEL_PHYSICAL, 0, 2.0f, 3.0f);
    calibrationLoadSelection[1] = 1;
    // Cleared for each case, so that a flag left by the previous routine cannot pass for this
    // one's.
    commErrorFlag = 0;
    c.routine();
    EXPECT_EQ(commErrorFlag, 1);
    expectEvents({});
    EXPECT_EQ(+channels[1].calAlpha, 2.0f);
    EXPECT_EQ(+channelEdits[0].calAlpha, 2.0f);
  }
}

TEST_F(CalibrationEvents, TheStoreLimitDropsFurtherEvents) {
  // Moves the counter straight to one below the limit instead of appending that many events. The
  // slots below are never filled, which is why the file later holds a single event.
  calibrationEventCount = CALIBRATION_EVENT_LIMIT - 1;
  CalibrationEventRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_CALIBRATION_EVENT;
  r.channel = 7;
  r.alpha = 1.25f;
  appendCalibrationEvent(r);
  EXPECT_EQ(calibrationEventCount, CALIBRATION_EVENT_LIMIT);
  EXPECT_EQ(calibrationEventSlot(CALIBRATION_EVENT_LIMIT - 1)->channel, 7);
  // A different channel number would show if the dropped event overwrote the last slot.
  r.channel = 8;
  appendCalibrationEvent(r);
  EXPECT_EQ(calibrationEventCount, CALIBRATION_EVENT_LIMIT);
  EXPECT_EQ(calibrationEventSlot(CALIBRATION_EVENT_LIMIT - 1)->channel, 7);
  const std::vector<CalibrationEventRecord> inFile = fileEvents();
  ASSERT_EQ(inFile.size(), 1u) << "only the stored event reaches the file";
  EXPECT_EQ(inFile[0].channel, 7);
}

}  // namespace
