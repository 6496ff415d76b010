/*
 * Runs the file choice dialog with scripted keys over a directory that holds two data files and a
 * text file. chooseDataFileToLoad offers what dataFileDirectory and dataFileName contain and
 * changes them only when the dialog is accepted; it returns 0 then and 1 otherwise.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/choose_file.h"
#include "data/data_file.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "support/temp_drive.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

class ChooseDataFile : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    base.mount('C');
    ASSERT_EQ(dosMakeDirectory("C:\\DATA"), 0);
    for (const char* path : {"C:\\DATA\\LETO.KDT", "C:\\DATA\\ZIMA.KDT", "C:\\DATA\\POZN.TXT"}) {
      uint16_t handle = 0;
      ASSERT_EQ(dosCreate(path, 0, handle), 0);
      dosClose(handle);
    }
    std::strcpy(dataFileDirectory, "C:\\DATA\\");
    std::strcpy(dataFileName, "LETO.KDT");
  }
  void TearDown() override {
    // The file layer is reset while the temporary drive still exists; base is destroyed only after
    // TearDown.
    dosResetFiles();
    UiTest::TearDown();
  }
  TempDrive base;
};

TEST_F(ChooseDataFile, OffersTheCurrentFileAndStoresTheChoice) {
  // The offered name is accepted as it is.
  runScript({KEY_CTRL_ENTER});
  EXPECT_EQ(chooseDataFileToLoad(), 0);
  EXPECT_STREQ(dataFileName, "LETO.KDT");
  // Down to zima.kdt in the list (POZN.TXT is not listed), Enter, OK.
  runScript({KEY_TAB, KEY_DOWN, KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_EQ(chooseDataFileToLoad(), 0);
  EXPECT_STREQ(dataFileName, "ZIMA.KDT");
  EXPECT_STREQ(dataFileDirectory, "C:\\DATA\\");
}

TEST_F(ChooseDataFile, CancelAndFailureKeepTheNames) {
  // Enter in the list only picks ZIMA.KDT inside the dialog. Esc after it must keep that pick from
  // reaching dataFileName.
  runScript({KEY_TAB, KEY_DOWN, KEY_ENTER, KEY_ESC});
  EXPECT_EQ(chooseDataFileToLoad(), 1);
  EXPECT_STREQ(dataFileName, "LETO.KDT");
  // A directory that is gone: the dialog is not shown.
  std::strcpy(dataFileDirectory, "C:\\NOPE\\");
  runScript({});
  EXPECT_EQ(chooseDataFileToLoad(), 1);
  // No pass of a wait loop means that nothing waited for a key.
  EXPECT_EQ(keyScript.passes, 0);
  EXPECT_STREQ(dataFileDirectory, "C:\\NOPE\\");
}

}  // namespace
