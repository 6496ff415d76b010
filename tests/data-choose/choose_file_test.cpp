#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/choose_file.h"
#include "data/data_file.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "support/message_boxes.h"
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

// A data file whose path would not fit the data file's 80 bytes is refused
// in the dialog instead of failing as a damaged file afterwards.
TEST_F(ChooseDataFile, AFileDeeperThanThePathLimitIsRefused) {
  std::string dos = "C:\\DATA\\";
  fs::path host = base.path() / "DATA";
  for (char digit = '1'; digit <= '7'; ++digit) {
    std::string component(1, 'D');
    component.append(7, digit);
    dos += component + "\\";
    host /= component;
  }
  fs::create_directories(host);
  std::ofstream(host / "MERENI.KDT") << "x";
  ASSERT_EQ(dos.size() + std::strlen("MERENI.KDT"), 81u);
  std::strcpy(dataFileDirectory, dos.c_str());
  std::strcpy(dataFileName, "MERENI.KDT");
  MessageBoxRecorder boxes;
  runScript({KEY_CTRL_ENTER, KEY_ESC});
  EXPECT_EQ(chooseDataFileToLoad(), 1);
  EXPECT_EQ(boxes.texts(),
            std::vector<std::string>{K("Chyba syntaxe nebo zadaný\r\ndisk/adresář neexistuje.")});
  EXPECT_STREQ(dataFileName, "MERENI.KDT");
}

}  // namespace
