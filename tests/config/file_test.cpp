/*
 * Checks the configuration file format and its error handling by driving the save and load calls
 * against a host directory mounted as drive C, then looking at the raw bytes from the host side.
 * The usual path is to fill the global configuration, save it, optionally damage the bytes and
 * write them back, reset, load, and compare memory or files. Because the configuration, the
 * program mode and the critical error code are globals, the fixture resets them around each test.
 * Two parameterized suites run the same steps over tables of damaged files, one for a named load
 * and one for start-up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config.h"
#include "expr/expr.h"
#include "platform/files.h"
#include "state/state.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the code plus one, so that error code 0 still differs from the 0 that means no error:
// code 2 is kept as 3.
void noteCriticalError(uint8_t code) {
  criticalErrorCode = static_cast<int16_t>(code + 1);
}

// Each test gets a fresh fixture object, so files left on drive C by one test are not seen by the
// next.
class ConfigFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_.mount('C');
    dosSetCriticalErrorHandler(noteCriticalError);
    criticalErrorCode = 0;
    resetConfiguration();
    // The start-up load and the save at exit take no path argument; the tests expect their files
    // in this directory.
    std::strcpy(programDirectory, "C:\\");
    programMode = MODE_SETTING;
  }
  void TearDown() override {
    resetConfiguration();
    programMode = MODE_SETTING;
    // The file layer is global and outlives the fixture, so the handler and any open handles are
    // dropped before the mounted directory goes away.
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
  }

  // Reads through the host file system, past the DOS layer, so it still works while the drive is
  // set not ready. A missing file gives an empty vector, which then fails the size or content
  // comparison.
  Bytes hostFile(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Truncation matters: without it a shorter image could keep the tail of a longer earlier file.
  void writeHostFile(const char* name, const Bytes& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Distinct values in every part of the record.
  static void fillConfiguration() {
    std::strcpy(measurementSettings.measurementName, "KOTEL 3");
    measurementSettings.samplingCode = 2;
    measurementSettings.integrationTimeCode = 11;
    measurementSettings.integral2Mode = 1;
    programSettings.comPort = 3;
    programSettings.monitorType = MONITOR_LCD_COLOR;
    programSettings.autoBackup = 1;
    std::strcpy(programSettings.backupDirectory, "A:\\ZALOHA");
    calibrationLimits.betaMax = 33.5f;
    exportOptions[3] = 1;
    exportChannels[23] = 1;
    // Entry 1 rather than 0, so a wrong record size or start offset shows up. The index 23 used
    // for the other tables reaches their last entry for the same reason.
    ChannelConfig& c = channels[1];
    std::strcpy(c.name, "TEPLOTA");
    std::strcpy(c.units, "degC");
    c.kind = CHANNEL_PHYSICAL;
    c.substituteValue = -7.25f;
    std::strcpy(c.recalcExpression, "X*2");
    c.inputSignal = SIGNAL_CURRENT;
    c.recalcO2 = 1;
    c.o2Channel = 5;
    c.o2Reference = 21.0f;
    c.recalcNormal = 1;
    c.temperatureChannel = 9;
    c.calReference2 = 99.5f;
    // The compiled programs are stored in the file as well as the texts, so they have to be filled
    // separately. ASSERT_EQ leaves only this function on failure, which is why it must return
    // void.
    ASSERT_EQ(compileExpression("X1*X2", channelPrograms[23]), 0);
    ASSERT_EQ(compileExpression(c.recalcExpression, recalcPrograms[1]), 0);
    displaySlots[23].thickLine = 1;
    displaySlots[23].graphMax = 250.0f;
    integralTableChannels[23] = 5;
    calibrationLoadSelection[23] = 1;
  }

  TempDrive dir_;
};

// Joins two bytes low byte first, so the check does not depend on the host's byte order: 0x00 then
// 0x81 gives 0x8100. Tokens with the top bit set come out negative, hence the casts to uint16_t
// where they are compared.
int16_t i16(const Bytes& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}
// Copies the bytes because the floats lie at unaligned offsets, such as 113 within a channel,
// where a pointer cast would be undefined.
float f32(const Bytes& b, size_t at) {
  float f;
  std::memcpy(&f, &b[at], 4);
  return f;
}

TEST_F(ConfigFile, ImageHoldsEveryFieldAtItsOffset) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "TEST.KCF"), 0);
  Bytes b = hostFile("TEST.KCF");
  ASSERT_EQ(b.size(), 16384u);
  // Four letters of magic, then the version in bytes 4 and 5, here 2 and 3.
  EXPECT_EQ(std::memcmp(b.data(), "KVOR\x02\x03", 6), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[6])), "KOTEL 3");
  EXPECT_EQ(i16(b, 37), 2);
  EXPECT_EQ(i16(b, 39), 11);
  EXPECT_EQ(i16(b, 41), 1);
  EXPECT_EQ(i16(b, 43), 3);
  EXPECT_EQ(i16(b, 45), MONITOR_LCD_COLOR);
  EXPECT_EQ(i16(b, 47), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[49])), "A:\\ZALOHA");
  EXPECT_EQ(f32(b, 72), -20.0f);
  EXPECT_EQ(f32(b, 72 + 4 * 5), 0.8f);
  EXPECT_EQ(f32(b, 72 + 4 * 8), 33.5f);
  EXPECT_EQ(i16(b, 108 + 6), 1);
  EXPECT_EQ(i16(b, 116 + 46), 1);
  // Channel records start at 164 and take 200 bytes each, so channel 1 starts at 364 and the 24
  // records end at 4964, where the programs begin.
  const size_t ch1 = 164 + 200;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[ch1])), "TEPLOTA");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[ch1 + 9])), "degC");
  EXPECT_EQ(i16(b, ch1 + 16), 3);
  EXPECT_EQ(i16(b, ch1 + 18), CHANNEL_PHYSICAL);
  EXPECT_EQ(i16(b, ch1 + 20), 1);
  EXPECT_EQ(f32(b, ch1 + 22), -7.25f);
  EXPECT_EQ(i16(b, ch1 + 107), SIGNAL_CURRENT);
  EXPECT_EQ(f32(b, ch1 + 113), 10.0f);
  EXPECT_EQ(f32(b, ch1 + 121), 1000.0f);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[ch1 + 127])), "X*2");
  EXPECT_EQ(i16(b, ch1 + 168), 1);
  EXPECT_EQ(i16(b, ch1 + 170), 5);
  EXPECT_EQ(f32(b, ch1 + 172), 21.0f);
  EXPECT_EQ(i16(b, ch1 + 176), 1);
  EXPECT_EQ(i16(b, ch1 + 180), 9);
  EXPECT_EQ(f32(b, ch1 + 184), 1.0f);
  EXPECT_EQ(f32(b, ch1 + 196), 99.5f);
  // Channel programs take 192 bytes each, so the last starts at 9380 and the block ends at 9572.
  // Entries are 6 bytes apart; X1 and X2 appear zero-based as 0x8100 and 0x8101, ahead of the
  // operator's entry.
  const size_t prog23 = 4964 + 23 * 192;
  EXPECT_EQ(static_cast<uint16_t>(i16(b, prog23)), 0x8000);
  EXPECT_EQ(static_cast<uint16_t>(i16(b, prog23 + 6)), 0x8100);
  EXPECT_EQ(static_cast<uint16_t>(i16(b, prog23 + 12)), 0x8101);
  EXPECT_EQ(static_cast<uint16_t>(i16(b, prog23 + 18)), 0x0600);
  EXPECT_EQ(i16(b, prog23 + 24), 0);
  // Recalculation programs take 96 bytes each. A bare X is 0x81FF instead of a numbered channel,
  // and the constant 2.0 sits 2 bytes into the third entry, at 12 + 2 = 14.
  const size_t recalc1 = 9572 + 96;
  EXPECT_EQ(static_cast<uint16_t>(i16(b, recalc1 + 6)), 0x81FF);
  EXPECT_EQ(f32(b, recalc1 + 14), 2.0f);
  // The slots start at 9572 + 24 * 96 = 11876 and take 20 bytes each; the two 48-byte tables after
  // them end at 12452.
  const size_t slot23 = 11876 + 23 * 20;
  EXPECT_EQ(i16(b, slot23), 23);
  EXPECT_EQ(f32(b, slot23 + 12), 250.0f);
  EXPECT_EQ(i16(b, slot23 + 16), 11 % 6);
  EXPECT_EQ(i16(b, slot23 + 18), 1);
  EXPECT_EQ(i16(b, 11876 + 20 + 0), 1);  // slot 1 shows channel 2
  EXPECT_EQ(i16(b, 12356 + 46), 5);
  EXPECT_EQ(i16(b, 12404 + 46), 1);
  // The rest up to 16384 must be zero, so no stray memory reaches the file.
  for (size_t i = 12452; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(ConfigFile, RoundTripIsByteExact) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "A.KCF"), 0);
  ConfigurationRecord saved = configuration;
  resetConfiguration();
  // A load leaves these three settings as they are, so they are set to the saved values first;
  // otherwise the record comparison below would fail. The port needs no such step, as the load
  // takes it from the file.
  programSettings.monitorType = MONITOR_LCD_COLOR;  // the settings in effect
  programSettings.autoBackup = 1;
  std::strcpy(programSettings.backupDirectory, "A:\\ZALOHA");
  ASSERT_EQ(loadConfigurationFile("C:\\", "A.KCF"), 0);
  EXPECT_EQ(std::memcmp(&configuration, &saved, sizeof saved), 0);
  ASSERT_EQ(saveConfigurationFile("C:\\", "B.KCF"), 0);
  EXPECT_EQ(hostFile("A.KCF"), hostFile("B.KCF"));
}

// Of the program settings checked here, only the port takes effect at once. The monitor type,
// backup flag and backup directory are parked in the loaded variables, and the live ones keep
// their defaults.
TEST_F(ConfigFile, LoadedProgramSettingsWaitForStartUp) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "NAMED.KCF"), 0);
  resetConfiguration();
  ASSERT_EQ(loadConfigurationFile("C:\\", "NAMED.KCF"), 0);
  EXPECT_EQ(programSettings.comPort, 3);  // taken from the file
  EXPECT_EQ(programSettings.monitorType, MONITOR_COLOR);
  EXPECT_EQ(programSettings.autoBackup, 0);
  EXPECT_EQ(programSettings.backupDirectory[0], 0);
  EXPECT_EQ(loadedMonitorType, MONITOR_LCD_COLOR);
  EXPECT_EQ(loadedAutoBackup, 1);
  EXPECT_STREQ(loadedBackupDirectory, "A:\\ZALOHA");
  // The next file written holds the settings in effect.
  ASSERT_EQ(saveConfigurationFile("C:\\", "NEXT.KCF"), 0);
  // A save after such a load must take the live values, not the parked ones, so NEXT.KCF differs
  // from NAMED.KCF at 45, 47 and 49.
  Bytes b = hostFile("NEXT.KCF");
  EXPECT_EQ(i16(b, 45), MONITOR_COLOR);
  EXPECT_EQ(i16(b, 47), 0);
  EXPECT_EQ(b[49], 0);
}

// Unlike a load by name, the start-up load puts the parked settings into effect and also hands the
// directory to the backup routine.
TEST_F(ConfigFile, StartUpAppliesProgramSettings) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "KVOR.KCF"), 0);
  resetConfiguration();
  loadStartupConfiguration();
  EXPECT_EQ(programSettings.monitorType, MONITOR_LCD_COLOR);
  EXPECT_EQ(programSettings.autoBackup, 1);
  EXPECT_STREQ(programSettings.backupDirectory, "A:\\ZALOHA");
  EXPECT_STREQ(backupRoutineDirectory, "A:\\ZALOHA");
  EXPECT_STREQ(channels[1].name, "TEPLOTA");
}

// At start-up a missing file is a normal case and changes nothing, while asking for a missing file
// by name returns 1.
TEST_F(ConfigFile, MissingStartUpFileKeepsDefaults) {
  ConfigurationRecord defaults = configuration;
  loadStartupConfiguration();
  EXPECT_EQ(std::memcmp(&configuration, &defaults, sizeof defaults), 0);
  EXPECT_EQ(criticalErrorCode, 0);
  EXPECT_EQ(loadConfigurationFile("C:\\", "NONE.KCF"), 1);
}

// A byte is patched when either patch field is nonzero, so offset 0 with 'k' does change the first
// byte. Rows with 0 and 'K' write back the letter already there and test only the cut.
struct DamageCase {
  const char* what;
  size_t length;   // the file is cut here (0: not cut)
  size_t patchAt;  // a byte changed here (0: none)
  uint8_t patchValue;
  int16_t imageResult;
};

// Test names show the case, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.what;
}

class ConfigFileDamage : public ConfigFile, public testing::WithParamInterface<DamageCase> {};

// The image reader tells a short file (1) from a wrong magic or version (2), while the load by
// name returns 1 for both. Either way the live record must stay byte for byte the same, so nothing
// may be copied into it before the whole image is accepted.
TEST_P(ConfigFileDamage, LeavesLiveConfigurationUntouched) {
  const DamageCase& c = GetParam();
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "GOOD.KCF"), 0);
  Bytes b = hostFile("GOOD.KCF");
  if (c.length) b.resize(c.length);
  if (c.patchAt || c.patchValue) b[c.patchAt] = c.patchValue;
  writeHostFile("BAD.KCF", b);

  resetConfiguration();
  std::strcpy(channels[0].name, "LIVE");
  ConfigurationRecord before = configuration;
  uint16_t handle;
  ASSERT_EQ(dosOpen("C:\\BAD.KCF", DOS_OPEN_READ, handle), DOS_OK);
  EXPECT_EQ(readConfigurationImage(handle), c.imageResult) << c.what;
  dosClose(handle);
  EXPECT_EQ(loadConfigurationFile("C:\\", "BAD.KCF"), 1) << c.what;
  EXPECT_EQ(std::memcmp(&configuration, &before, sizeof before), 0) << c.what;
  EXPECT_EQ(loadedMonitorType, 0) << c.what;
  EXPECT_EQ(criticalErrorCode, 0) << c.what;
}

// The one-byte row also has a wrong letter yet expects 1, so shortness is reported before the
// magic is judged. The last row stops at 12451, one byte before the data ends.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFileDamage,
    testing::Values(DamageCase{"version 2.2", 0, 5, 2, 2}, DamageCase{"version 3.3", 0, 4, 3, 2},
                    DamageCase{"wrong magic", 0, 0, 'k', 2}, DamageCase{"one byte", 1, 0, 'X', 1},
                    DamageCase{"cut in the magic", 4, 0, 'K', 1},
                    DamageCase{"cut in the settings", 60, 0, 'K', 1},
                    DamageCase{"cut in channel 12", 164 + 12 * 200 + 50, 0, 'K', 1},
                    DamageCase{"cut in the programs", 6000, 0, 'K', 1},
                    DamageCase{"one byte short", 12451, 0, 'K', 1}));

// Follows the same cut and patch rules as DamageCase. The row called "empty" leaves one byte,
// since a length of 0 means not cut.
struct StartupCase {
  const char* what;
  bool present;
  size_t length;   // cut here (0: not cut)
  size_t patchAt;  // a byte changed here (0: none)
  uint8_t patchValue;
  bool keptBefore;  // a KVOR.KC1 from an earlier start is there
  int16_t status;
  const char* keptAs;
};

class StartupFile : public ConfigFile, public testing::WithParamInterface<StartupCase> {};

// A rejected file is renamed with its bytes intact, so the save at exit cannot destroy it. The
// name takes the next free number: with KVOR.KC1 already there, the file becomes KVOR.KC2.
TEST_P(StartupFile, UnreadableFileIsReportedAndKeptUnderANewName) {
  const StartupCase& c = GetParam();
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "GOOD.KCF"), 0);
  Bytes original = hostFile("GOOD.KCF");
  if (c.length) original.resize(c.length);
  if (c.patchAt || c.patchValue) original[c.patchAt] = c.patchValue;
  if (c.present) writeHostFile("KVOR.KCF", original);
  const Bytes earlier(100, 0x5A);
  if (c.keptBefore) writeHostFile("KVOR.KC1", earlier);

  resetConfiguration();
  EXPECT_EQ(loadStartupConfiguration(), c.status) << c.what;
  EXPECT_STREQ(keptStartupFileName, c.keptAs) << c.what;
  if (c.status == STARTUP_CONFIG_KEPT) {
    EXPECT_EQ(hostFile(c.keptAs), original) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "KVOR.KCF")) << c.what;
  }
  if (c.keptBefore) {
  EXPECT_EQ(hostFile("KVOR.KC1"), earlier) << c.what;
  }
  // The save at exit writes a fresh KVOR.KCF and leaves the kept bytes alone.
  ASSERT_EQ(writeConfiguration(), 0) << c.what;
  EXPECT_EQ(hostFile("KVOR.KCF").size(), 16384u) << c.what;
  if (c.status == STARTUP_CONFIG_KEPT) {
  EXPECT_EQ(hostFile(c.keptAs), original) << c.what;
  }
  // A file that was read must be written back unchanged, which also shows that start-up put its
  // program settings into effect.
  if (c.status == STARTUP_CONFIG_READ) {
  EXPECT_EQ(hostFile("KVOR.KCF"), original) << c.what;
  }
  EXPECT_EQ(criticalErrorCode, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupFile,
    testing::Values(
        StartupCase{"missing", false, 0, 0, 0, false, STARTUP_CONFIG_MISSING, ""},
        StartupCase{"readable", true, 0, 0, 0, false, STARTUP_CONFIG_READ, ""},
        StartupCase{"other version", true, 0, 5, 2, false, STARTUP_CONFIG_KEPT, "KVOR.KC1"},
        StartupCase{"short", true, 6000, 0, 0, false, STARTUP_CONFIG_KEPT, "KVOR.KC1"},
        StartupCase{"damaged magic", true, 0, 0, 'k', false, STARTUP_CONFIG_KEPT, "KVOR.KC1"},
        StartupCase{"empty", true, 1, 0, 0, false, STARTUP_CONFIG_KEPT, "KVOR.KC1"},
        StartupCase{"a kept one exists", true, 0, 4, 9, true, STARTUP_CONFIG_KEPT, "KVOR.KC2"},
        StartupCase{"missing, a kept one exists", false, 0, 0, 0, true, STARTUP_CONFIG_MISSING,
                    ""}));

// With the drive not ready, start-up cannot tell whether a file exists, so it reports HELD and
// leaves the decision to the next save.
TEST_F(ConfigFile, StartUpFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  const Bytes damaged(3000, 0x33);
  writeHostFile("KVOR.KCF", damaged);
  dosSetDriveNotReady('C', true);
  EXPECT_EQ(loadStartupConfiguration(), STARTUP_CONFIG_HELD);
  dosSetDriveNotReady('C', false);
  EXPECT_EQ(hostFile("KVOR.KCF"), damaged);
  // Once the drive answers, the next save moves the file aside first.
  ASSERT_EQ(writeConfiguration(), 0);
  EXPECT_EQ(hostFile("KVOR.KC1"), damaged);
  EXPECT_EQ(hostFile("KVOR.KCF").size(), 16384u);

  // No file behind a drive that did not answer: nothing to keep, the save writes.
  fs::remove(dir_ / "KVOR.KCF");
  fs::remove(dir_ / "KVOR.KC1");
  dosSetDriveNotReady('C', true);
  EXPECT_EQ(loadStartupConfiguration(), STARTUP_CONFIG_HELD);
  // A save that fails while the drive is still away must not stop the later one from working.
  EXPECT_EQ(writeConfiguration(), 1);
  dosSetDriveNotReady('C', false);
  ASSERT_EQ(writeConfiguration(), 0);
  EXPECT_EQ(hostFile("KVOR.KCF").size(), 16384u);
  EXPECT_FALSE(fs::exists(dir_ / "KVOR.KC1"));
}

// Reading needs no write access, so the load succeeds and only the save returns 1. The changed
// name makes sure that a write slipping through would alter the bytes.
TEST_F(ConfigFile, ReadOnlyStartUpFileFailsTheWrite) {
  ASSERT_EQ(saveConfigurationFile("C:\\", "KVOR.KCF"), 0);
  const Bytes before = hostFile("KVOR.KCF");
  fs::permissions(dir_ / "KVOR.KCF", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(loadStartupConfiguration(), STARTUP_CONFIG_READ);
  std::strcpy(channels[0].name, "ZMENA");
  EXPECT_EQ(writeConfiguration(), 1);
  EXPECT_EQ(hostFile("KVOR.KCF"), before);
}

// Only the data part is required on reading; the zero tail that every save adds may be absent.
TEST_F(ConfigFile, ImageWithoutUnusedAreaIsRead) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "GOOD.KCF"), 0);
  Bytes b = hostFile("GOOD.KCF");
  b.resize(CONFIG_IMAGE_DATA_END);
  writeHostFile("SHORT.KCF", b);
  resetConfiguration();
  EXPECT_EQ(loadConfigurationFile("C:\\", "SHORT.KCF"), 0);
  EXPECT_STREQ(channels[1].name, "TEPLOTA");
}

// Each text loses its last byte to the terminator: fields of 9, 7, 81, 41 and 31 bytes give
// lengths of 8, 6, 80, 40 and 30.
TEST_F(ConfigFile, UnterminatedTextsAreCutToTheirFields) {
  ASSERT_EQ(saveConfigurationFile("C:\\", "GOOD.KCF"), 0);
  Bytes b = hostFile("GOOD.KCF");
  std::memset(&b[164], 'A', 200);  // channel 0 entirely letters
  std::memset(&b[6], 'M', 31);
  writeHostFile("TEXT.KCF", b);
  ASSERT_EQ(loadConfigurationFile("C:\\", "TEXT.KCF"), 0);
  EXPECT_EQ(std::strlen(channels[0].name), 8u);
  EXPECT_EQ(std::strlen(channels[0].units), 6u);
  EXPECT_EQ(std::strlen(channels[0].expression), 80u);
  EXPECT_EQ(std::strlen(channels[0].recalcExpression), 40u);
  EXPECT_EQ(std::strlen(measurementSettings.measurementName), 30u);
}

// Texts that fill their fields without a NUL come back byte for byte while
// nothing edits them; an edited one is written as the program holds it.
TEST_F(ConfigFile, UnterminatedTextsComeBackByteForByte) {
  fillConfiguration();
  ASSERT_EQ(saveConfigurationFile("C:\\", "KVOR.KCF"), 0);
  Bytes b = hostFile("KVOR.KCF");
  const size_t ch0 = 164, ch23 = 164 + 23 * 200;
  const struct {
    size_t at;
    const char* text;
  } fields[] = {
      {6, "MERENI NA KOTLI CISLO TRI 2027X"},                     // measurement name, 31
      {49, "A:\\ZALOHY\\KOTEL\\TRETIXY"},                         // backup directory, 23
      {ch0, "ABCDEFGHI"},                                           // name, 9
      {ch0 + 9, "KG/HODX"},                                         // units, 7
      {ch23 + 127, "X1*2+X2*3+X3*4+X4*5+X5*6+X6*7+X7*8+X8*9+Z"},  // recalculation, 41
  };
  // Copies strlen bytes, leaving out the NUL, so each text fills its field to the last byte
  // without touching the next one.
  for (const auto& f : fields) std::memcpy(&b[f.at], f.text, std::strlen(f.text));
  std::memset(&b[ch0 + 26], '7', 81);  // expression, 81
  writeHostFile("KVOR.KCF", b);

  resetConfiguration();
  // The start-up load is needed here because a load by name would leave the backup directory
  // unapplied, and the save would then write the old one.
  loadStartupConfiguration();
  EXPECT_STREQ(channels[0].name, "ABCDEFGH");
  EXPECT_EQ(std::strlen(channels[0].expression), 80u);
  EXPECT_STREQ(programSettings.backupDirectory, "A:\\ZALOHY\\KOTEL\\TRETIX");
  saveConfiguration();
  EXPECT_EQ(hostFile("KVOR.KCF"), b);

  // An edited text is written as edited, without the old last byte.
  std::strcpy(channels[0].name, "XY");
  // The last byte is dropped per field: the edited name ends in 0, while the untouched units
  // beside it still get their final X back.
  saveConfiguration();
  Bytes edited = hostFile("KVOR.KCF");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&edited[ch0])), "XY");
  EXPECT_EQ(edited[ch0 + 8], 0);
  EXPECT_EQ(edited[ch0 + 9], 'K');
  EXPECT_EQ(edited[ch0 + 15], 'X');
}

// The handler sets a nonzero code when it is called, so both calls must clear it before returning
// 1, or a later check would see a stale error.
TEST_F(ConfigFile, DriveNotReadyFailsAndClearsTheErrorCode) {
  dosSetDriveNotReady('C', true);
  EXPECT_EQ(saveConfigurationFile("C:\\", "X.KCF"), 1);
  EXPECT_EQ(criticalErrorCode, 0);
  EXPECT_EQ(loadConfigurationFile("C:\\", "X.KCF"), 1);
  EXPECT_EQ(criticalErrorCode, 0);
  dosSetDriveNotReady('C', false);
}

// The data file is a 16384-byte configuration header followed by three 128-byte blocks of filler,
// which the save must not touch.
TEST_F(ConfigFile, SaveRewritesOpenDataFileHeaderAndKeepsItsTime) {
  fillConfiguration();
  Bytes data(16384 + 3 * 128, 0xEE);
  writeHostFile("MER.KDT", data);
  uint16_t handle, date = 0, time = 0;
  ASSERT_EQ(dosOpen("C:\\MER.KDT", DOS_OPEN_READWRITE, handle), DOS_OK);
  // DOS packing: years since 1980 from bit 9, month from bit 5 and day below; hours from bit 11
  // and minutes from bit 5.
  ASSERT_EQ(dosSetFileTime(handle, (15 << 9) | (3 << 5) | 7, (10 << 11) | (20 << 5)), DOS_OK);
  ASSERT_EQ(dosClose(handle), DOS_OK);
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "MER.KDT");

  // In setting mode the save leaves the named data file alone; only viewing mode rewrites its
  // header.
  programMode = MODE_SETTING;
  saveConfiguration();
  EXPECT_EQ(hostFile("MER.KDT"), data);

  programMode = MODE_VIEWING;
  saveConfiguration();
  Bytes kcf = hostFile("KVOR.KCF");
  Bytes kdt = hostFile("MER.KDT");
  ASSERT_EQ(kcf.size(), 16384u);
  ASSERT_EQ(kdt.size(), data.size());
  EXPECT_TRUE(std::equal(kcf.begin(), kcf.end(), kdt.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 16384, data.end(), kdt.begin() + 16384));
  // Opened for reading only, so that looking at the stamp does not itself change it.
  ASSERT_EQ(dosOpen("C:\\MER.KDT", DOS_OPEN_READ, handle), DOS_OK);
  ASSERT_EQ(dosGetFileTime(handle, date, time), DOS_OK);
  dosClose(handle);
  EXPECT_EQ(date, (15 << 9) | (3 << 5) | 7);
  EXPECT_EQ(time, (10 << 11) | (20 << 5));
}

}  // namespace
