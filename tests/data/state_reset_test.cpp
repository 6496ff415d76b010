#include <gtest/gtest.h>

#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "state/state.h"

namespace {

uint16_t freeEmsPages() {
  uint16_t free = 0, total = 0;
  EXPECT_EQ(emsPageCounts(free, total), EMS_OK);
  return free;
}

// One reset reaches every record of the layers linked here, each back to
// its own start-up values (not merely zeros), and gives the store's pages back.
TEST(ProgramStateReset, EveryLinkedRecordStartsAgain) {
  emsConfigure(128);
  ASSERT_EQ(SampleStore::open(), STORE_OPENED);
  EXPECT_LT(freeEmsPages(), 128);

  programMode = MODE_MEASURING;
  std::strcpy(dataFileDirectory, "C:\\DATA\\");
  testSeams.backupFreeSpace = [](uint8_t, uint64_t& bytes) -> uint16_t {
    bytes = 0;
    return 0;
  };
  channels[0].valueMax = 5.0f;
  firstSampleTime = 12;
  integralLength = 30;
  integralSums[3] = 1.5f;
  sampleRaw[2] = 7;
  sampleCount = 9;
  writtenSampleCount = 4;
  DataFile::loadStoppedFull = true;

  resetProgramState();

  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_STREQ(dataFileDirectory, "");
  EXPECT_EQ(testSeams.backupFreeSpace, nullptr);
  const float valueMax = channels[0].valueMax;  // a packed field, read by value
  EXPECT_EQ(valueMax, 1000.0f);
  EXPECT_EQ(firstSampleTime, -1);
  EXPECT_EQ(integralLength, 1);
  EXPECT_EQ(integralSums[3], 0.0f);
  EXPECT_EQ(sampleRaw[2], 0);
  EXPECT_EQ(sampleCount, 0);
  EXPECT_EQ(storePageCount, 0);
  for (int16_t page : mappedPage) EXPECT_EQ(page, -1);
  EXPECT_EQ(newestSampleTime, -1);
  EXPECT_EQ(writtenSampleCount, 0);
  EXPECT_FALSE(DataFile::loadStoppedFull);
  EXPECT_EQ(freeEmsPages(), 128);
  // The store opens again after the reset.
  ASSERT_EQ(SampleStore::open(), STORE_OPENED);
  SampleStore::close();
  emsConfigure(0);
}

}  // namespace
