/*
 * Exports a small prepared measurement as an ASCII table, Quattro text and a dBASE table and
 * compares the result with the expected layout character by character. The choices reach
 * writeExport through globals: exportChannels, exportOptions, exportDirectory and exportFileName.
 * writeWithDate takes the same settings but fixes the date and collects the output in a string, so
 * the dBASE header can be compared too. Two tests hand the file to Python readers when the machine
 * has them. The last test needs no store: it holds the export's own number formatting against
 * formatSignificant.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/export.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "support/export_fixture.h"
#include "support/program_state.h"
#include "support/temp_drive.h"
#include "ui/format.h"
#include "ui/system.h"

namespace fs = std::filesystem;
using namespace exportfixture;

namespace {

// Each test starts with a filled store, C: on a temporary directory and C:\OUT.TXT as the target.
// The FreshProgramState base is constructed before dir and destroyed after it.
class Export : public ::testing::Test, FreshProgramState {
 protected:
  void SetUp() override {
    dir.mount('C');
    // Stored as code + 1 so that error code 0 can be told from no error at all.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    criticalErrorCode = 0;
    // A fatal failure inside a called function ends that function alone; the wrapper ends SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(openFilledStore());
    std::strcpy(exportDirectory, "C:\\");
    std::strcpy(exportFileName, "OUT.TXT");
  }
  void TearDown() override {
    closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
  }
  // The first two choose integral 1 and integral 2. The values are stored as given, so a test can
  // also pass one that is neither 0 nor 1.
  static void choose(int16_t i1, int16_t i2, int16_t notes, int16_t calibrations) {
    exportOptions[0] = i1;
    exportOptions[1] = i2;
    exportOptions[2] = notes;
    exportOptions[3] = calibrations;
  }
  // The DBF header date is today's; the expected files use a fixed one.
  static std::string writeWithDate(int16_t format) {
    // Channels and options stay as the settings have them; the date alone is replaced below.
    ExportChoice c = exportChoiceFromSettings(format);
    c.year = 2026;
    c.month = 12;
    c.day = 22;
    std::string out;
    // The lambda captures nothing and reaches the string through the context pointer. Appending
    // with the length keeps the zero bytes of a dBASE header.
    ExportOutput o{[](void* context, const char* bytes, uint32_t n) {
                     static_cast<std::string*>(context)->append(bytes, n);
                     return true;
                   },
                   &out};
    EXPECT_TRUE(writeExportTo(c, o));
    return out;
  }
  fs::path out() const { return dir / "OUT.TXT"; }
  TempDrive dir;
};

// Shared by both integrals. The time column is 8 characters wide and each channel column 10, as in
// the rows below it.
const char* const ASCII_HEADING =
    "        | Teplota  | CO       | Tlak     | O2 suchý |\r\n"
    " Cas    | [°C]     | [mg/m3]  | [kPa]    | [%]      |\r\n"
    "        |          |          |          |          |\r\n";

// Tlak has no values here and its cells stay blank, while the other two formats write 0 for it.
// Cells of 9999999 carry no decimals even in columns that have two or three. Hours below ten are
// padded with a space, not a zero.
TEST_F(Export, AsciiTableAsLaidOut) {
  choose(1, 1, 1, 1);
  ASSERT_EQ(writeExport(EXPORT_ASCII), EXPORT_WRITTEN);
  const std::string expected =
      kamText(std::string("Integral 1:\r\n~~~~~~~~~~~\r\n") + ASCII_HEADING +
              "23:59:58|      21.5|      0.00|          |    20.900|\r\n"
              "23:59:59|      -3.3|   9999999|          |   9999999|\r\n"
              " 0:00:00|      10.0|     -0.01|          |  -9999999|\r\n"
              "\r\n\r\n"
              "Integral 2:\r\n~~~~~~~~~~~\r\n" +
              ASCII_HEADING +
              "23:59:00|      21.0|      1.50|          |    20.950|\r\n"
              " 0:00:00|       9.5|     -1.00|          |     0.001|\r\n"
              "\r\n\r\n"
              "Poznamky:\r\n~~~~~~~~~\r\n"
              "12:30:05| Začátek zkoušky\r\n"
              " 0:00:00| " +
              std::string(56, 'N') +
              "\r\n"
              "\r\n\r\n"
              "Kalibrace:\r\n~~~~~~~~~~\r\n"
              " Cas    | Kanal    | Alfa     | Beta     |\r\n"
              "        |          |          |          |\r\n"
              "10:00:00| Teplota  |     1.023|      -0.5|\r\n"
              "11:00:00|          |     0.988|         3|\r\n"
              "\r\n\r\n");
  EXPECT_EQ(fileText(out()), expected);
}

// Integral 1 is asked for, but with no channel chosen its whole section is left out, heading
// included. The notes are still written.
TEST_F(Export, NotesAloneWithoutChannels) {
  for (int16_t& c : exportChannels) c = 0;
  choose(1, 0, 1, 0);
  ASSERT_EQ(writeExport(EXPORT_ASCII), EXPORT_WRITTEN);
  EXPECT_EQ(fileText(out()), kamText("Poznamky:\r\n~~~~~~~~~\r\n12:30:05| Začátek zkoušky\r\n"
                                     " 0:00:00| " +
                                     std::string(56, 'N') + "\r\n\r\n\r\n"));
}

TEST_F(Export, EmptyMeasurementKeepsTheHeadings) {
  // Empties the measurement after SetUp filled it. The sections asked for must still appear, with
  // their headings and closing blank lines but no rows.
  SampleStore::reset();
  choose(1, 0, 0, 1);
  ASSERT_EQ(writeExport(EXPORT_ASCII), EXPORT_WRITTEN);
  EXPECT_EQ(fileText(out()), kamText(std::string("Integral 1:\r\n~~~~~~~~~~~\r\n") + ASCII_HEADING +
                                     "\r\n\r\nKalibrace:\r\n~~~~~~~~~~\r\n"
                                     " Cas    | Kanal    | Alfa     | Beta     |\r\n"
                                     "        |          |          |          |\r\n"
                                     "\r\n\r\n"));
}

TEST_F(Export, QuattroTextAsLaidOut) {
  // Notes and calibrations are asked for as well, yet this format holds the integrals alone.
  choose(1, 1, 1, 1);
  std::strcpy(exportFileName, "OUT.QTR");
  ASSERT_EQ(writeExport(EXPORT_QUATTRO), EXPORT_WRITTEN);
  const std::string names =
      "\"\",\"Teplota\",\"CO\",\"Tlak\",\"O2 suchý\"\r\n"
      "\"Cas\",\"[°C]\",\"[mg/m3]\",\"[kPa]\",\"[%]\"\r\n";
  const std::string expected = kamText("\"Integral 1\"\r\n" + names +
                                       "\"23:59:58\",     21.5,     0.00,        0,   20.900\r\n"
                                       "\"23:59:59\",     -3.3,  9999999,        0,  9999999\r\n"
                                       "\" 0:00:00\",     10.0,    -0.01,        0, -9999999\r\n"
                                       "\"Integral 2\"\r\n" +
                                       names +
                                       "\"23:59:00\",     21.0,     1.50,        0,   20.950\r\n"
                                       "\" 0:00:00\",      9.5,    -1.00,        0,    0.001\r\n");
  EXPECT_EQ(fileText(dir / "OUT.QTR"), expected);
}

// Builds one 32 byte field descriptor. The string starts as zeros, which ends the name and fills
// the bytes not set here; the name may have ten characters at most, as the type follows at byte
// 11.
std::string dbaseField(const char* name, char type, uint8_t address, uint8_t length,
                       uint8_t decimals) {
  std::string f(32, '\0');
  std::memcpy(f.data(), name, std::strlen(name));
  f[11] = type;
  f[12] = static_cast<char>(address);
  f[16] = static_cast<char>(length);
  f[17] = static_cast<char>(decimals);
  return f;
}

TEST_F(Export, DbaseTableAsLaidOut) {
  choose(1, 1, 0, 0);
  std::string expected;
  // Version, 2026 - 1900, December 22nd, 3 records, header 225, records 57.
  expected += std::string("\x03\x7E\x0C\x16\x03\x00\x00\x00\xE1\x00\x39\x00", 12);
  // Fills the file header up to 32 bytes. With six descriptors of 32 bytes and the closing 0x0D
  // the header is 32 + 6 * 32 + 1 = 225 bytes.
  expected += std::string(20, '\0');
  // Addresses count from 1 because byte 0 of a record is its deletion mark: 1 + 8 gives 9, 9 + 8
  // gives 17, then steps of 10 up to 47 + 10 = 57, the record length.
  expected += dbaseField("DATUM", 'D', 1, 8, 0);
  expected += dbaseField("CAS", 'C', 9, 8, 0);
  expected += dbaseField("TEPLOTA", 'N', 17, 10, 1);
  expected += dbaseField("CO", 'N', 27, 10, 2);
  expected += dbaseField("TLAK", 'N', 37, 10, 0);
  expected += dbaseField("O2SUCH", 'N', 47, 10, 3);
  expected += '\x0D';
  // The leading space marks a record that is not deleted. Fields follow without separators, so the
  // date runs straight into the time; the third record, after midnight, has the next day's date.
  expected += " 2026122123:59:58      21.5      0.00         0    20.900";
  expected += " 2026122123:59:59      -3.3   9999999         0   9999999";
  expected += " 20261222 0:00:00      10.0     -0.01         0  -9999999";
  expected += '\x1A';
  EXPECT_EQ(writeWithDate(EXPORT_DBASE), expected);
  // Integral 2 alone: the integral records.
  choose(0, 1, 0, 0);
  const std::string second = writeWithDate(EXPORT_DBASE);
  // Header, two records and the closing 0x1A.
  ASSERT_EQ(second.size(), 225u + 2 * 57 + 1);
  EXPECT_EQ(second[4], 2);
  EXPECT_EQ(second.substr(225, 57), " 2026122123:59:00      21.0      1.50         0    20.950");
}

// Two fixed fields and 24 channels make 26 descriptors: 32 + 26 * 32 + 1 = 865. A record is 1 + 8
// + 8 + 24 * 10 = 257 bytes.
TEST_F(Export, DbaseOfAllChannelsHasItsSizes) {
  for (int i = 0; i < CHANNEL_COUNT; ++i) exportChannels[i] = 1;
  choose(1, 0, 0, 0);
  const std::string file = writeWithDate(EXPORT_DBASE);
  ASSERT_GE(file.size(), 12u);
  // Low byte first. The casts keep a byte above 0x7F from being extended as a negative char.
  EXPECT_EQ(uint8_t(file[8]) | uint8_t(file[9]) << 8, 865);
  EXPECT_EQ(uint8_t(file[10]) | uint8_t(file[11]) << 8, 257);
  EXPECT_EQ(file.size(), 865u + 3 * 257 + 1);
  EXPECT_EQ(file[864], '\x0D');
}

// A name is put in capitals and keeps plain letters, digits and underscores; leading digits go
// too. If nothing is left it becomes K and the channel's number counted from 1, so channel 4 gives
// K5. A name already taken gets a suffix.
TEST_F(Export, DbaseFieldNames) {
  struct Case {
    const char* name;
    int channel;
    const char* expected;
  } cases[] = {
      {"Teplota", 0, "TEPLOTA"},
      {"t_1", 1, "T_1"},
      {"O2 suchý", 2, "O2SUCH"},
      {"CO/NO", 3, "CONO"},
      {"(%)", 4, "K5"},
      {"1abc", 5, "ABC"},
      {"", 11, "K12"},
      {"datum", 6, "DATUM_2"},
      {"Cas", 7, "CAS_2"},
      {"TLAK", 8, "TLAK_2"},
      {"ABCDEFGH", 9, "ABCDEFGH_2"},
      {"žž", 22, "K23"},
  };
  const char taken[4][11] = {"DATUM", "CAS", "TLAK", "ABCDEFGH"};
  for (const Case& c : cases) {
    char out[11];
    dbaseFieldName(kamText(c.name).c_str(), c.channel, taken, 4, out);
    EXPECT_STREQ(out, c.expected) << c.name;
    // Ten characters and the NUL fill the buffer exactly, as ABCDEFGH_2 does.
    EXPECT_EQ(out[10], 0);
  }
  char out[11];
  // The suffixed name alone is taken here, so the plain one is free and used as it is. With both
  // taken, below, the count goes on to 3.
  const char many[3][11] = {"DATUM", "CAS", "ABCDEFGH_2"};
  dbaseFieldName("ABCDEFGH", 0, many, 3, out);
  EXPECT_STREQ(out, "ABCDEFGH");
  const char full[4][11] = {"DATUM", "CAS", "ABCDEFGH", "ABCDEFGH_2"};
  dbaseFieldName("ABCDEFGH", 0, full, 4, out);
  EXPECT_STREQ(out, "ABCDEFGH_3");
}

// An export with no content must be noticed before the target is opened, or the user's old file
// would be lost. Notes without an integral count as nothing, also with calibrations beside them,
// whereas calibrations without channels are written. An option of 2 does not count as chosen. The
// other two formats take neither notes nor calibrations into account.
TEST_F(Export, NothingWrittenLeavesTheFileAlone) {
  struct Case {
    int16_t format;
    bool channels;
    int16_t options[4];
    bool writes;
  } cases[] = {
      {EXPORT_ASCII, true, {0, 0, 1, 0}, false},   {EXPORT_ASCII, true, {0, 0, 1, 1}, false},
      {EXPORT_ASCII, true, {0, 0, 0, 0}, false},   {EXPORT_ASCII, false, {1, 1, 0, 0}, false},
      {EXPORT_ASCII, false, {0, 0, 0, 0}, false},  {EXPORT_ASCII, true, {2, 2, 0, 0}, false},
      {EXPORT_QUATTRO, true, {0, 0, 1, 1}, false}, {EXPORT_QUATTRO, false, {1, 1, 0, 0}, false},
      {EXPORT_DBASE, true, {0, 0, 1, 1}, false},   {EXPORT_DBASE, false, {1, 0, 0, 0}, false},
      {EXPORT_ASCII, true, {0, 1, 0, 0}, true},    {EXPORT_ASCII, false, {0, 0, 0, 1}, true},
      {EXPORT_QUATTRO, true, {0, 1, 0, 0}, true},  {EXPORT_DBASE, true, {0, 1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << c.format << " channels " << c.channels << " options "
                 << c.options[0] << c.options[1] << c.options[2] << c.options[3]);
    {
      // Written anew for each case, since a case that writes replaces it.
      std::ofstream keep(out(), std::ios::binary);
      keep << "before";
    }
    for (int i = 0; i < CHANNEL_COUNT; ++i) exportChannels[i] = c.channels && i < 4;
    choose(c.options[0], c.options[1], c.options[2], c.options[3]);
    EXPECT_EQ(writeExport(c.format), c.writes ? EXPORT_WRITTEN : EXPORT_NOTHING);
    EXPECT_EQ(fileText(out()) == "before", !c.writes);
  }
}

TEST_F(Export, FullDiskLeavesNoFile) {
  choose(1, 1, 1, 1);
  FileSizeLimit full;
  // The whole export is longer than 300 bytes, so writing starts and then fails, and the part
  // already written has to be removed.
  ASSERT_NO_FATAL_FAILURE(full.set(300));
  const int16_t result = writeExport(EXPORT_ASCII);
  // Lifted before the checks, so that the cap applies to the export alone.
  full.lift();
  EXPECT_EQ(result, EXPORT_FAILED);
  EXPECT_FALSE(fs::exists(out()));
}

// First a directory that does not exist, then an empty name, which leaves just the directory as
// the path. Neither may be recorded as a drive error.
TEST_F(Export, FileThatCannotBeMadeFails) {
  choose(1, 0, 0, 0);
  std::strcpy(exportDirectory, "C:\\NONE\\");
  EXPECT_EQ(writeExport(EXPORT_ASCII), EXPORT_FAILED);
  std::strcpy(exportDirectory, "C:\\");
  exportFileName[0] = 0;
  EXPECT_EQ(writeExport(EXPORT_ASCII), EXPORT_FAILED);
  EXPECT_EQ(criticalErrorCode, 0);
}

TEST_F(Export, LongChosenNameIsKeptWhole) {
  // 31 characters from the dialog: the path is built without cutting it.
  choose(1, 0, 0, 0);
  std::strcpy(exportFileName, "ABCDEFGH.TXT");
  std::memset(exportDirectory, 0, sizeof exportDirectory);
  std::string deep = "C:\\";
  fs::path host = dir;
  // Adds directories of 9 characters while the text and its NUL still fit DOS_PATH_SIZE. At least
  // DOS_PATH_SIZE - 9 characters result, so with the 12 of the name the full path is longer than
  // DOS_PATH_SIZE.
  while (deep.size() + 9 <= DOS_PATH_SIZE - 1) {
    deep += "DDDDDDDD\\";
    host /= "DDDDDDDD";
  }
  fs::create_directories(host);
  std::strcpy(exportDirectory, deep.c_str());
  ASSERT_EQ(writeExport(EXPORT_ASCII), EXPORT_WRITTEN);
  EXPECT_TRUE(fs::exists(host / "ABCDEFGH.TXT"));
}

TEST_F(Export, ChannelIndexFromFileOutsideTable) {
  // An event naming channel -1 and one naming 24 give empty name cells.
  calibrationEventSlot(1)->channel = -1;
  addEvent(stamp(21, 12, 0, 0), 24, 1.0f, 1.0f);
  // With no channels and no integrals the output is the calibration table alone. The row at 11:00
  // is the slot changed above, the one at 12:00 the event just added.
  for (int16_t& c : exportChannels) c = 0;
  choose(0, 0, 0, 1);
  ASSERT_EQ(writeExport(EXPORT_ASCII), EXPORT_WRITTEN);
  const std::string text = fileText(out());
  EXPECT_NE(text.find(kamText("11:00:00|          |     0.988|         3|\r\n")),
            std::string::npos);
  EXPECT_NE(text.find(kamText("12:00:00|          |     1.000|         1|\r\n")),
            std::string::npos);
}

// Readers that are not ours, when the machine has them.
bool havePython(const char* module) {
  // Python ends with status 0 if the import works; its output is thrown away so that a missing
  // module does not clutter the test log.
  const std::string probe =
      std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Puts the script beside the exported file, passes that file as its first argument and returns
// what it prints. Errors are sent to the same pipe, so a Python traceback appears in the failed
// comparison.
std::string runPython(const std::string& script, const fs::path& file) {
  const fs::path scriptFile = file.parent_path() / "reader.py";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptFile) << script;
  const std::string command =
      "/usr/bin/python3 " + scriptFile.string() + " " + file.string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no pipe";
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST_F(Export, DbaseReadByAnotherReader) {
  if (!havePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  choose(1, 0, 0, 0);
  std::strcpy(exportFileName, "OUT.DBF");
  // Today's date in the header does no harm here, because the script prints field names and
  // records and nothing of the header's date.
  ASSERT_EQ(writeExport(EXPORT_DBASE), EXPORT_WRITTEN);
  const std::string result = runPython(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp852')\n"
      "print(t.field_names)\n"
      "for r in t: print(r['DATUM'].isoformat(), r['CAS'], r['TEPLOTA'], r['CO'], r['TLAK'], "
      "r['O2SUCH'])\n",
      dir / "OUT.DBF");
  EXPECT_EQ(result,
            "['DATUM', 'CAS', 'TEPLOTA', 'CO', 'TLAK', 'O2SUCH']\n"
            "2026-12-21 23:59:58 21.5 0.0 0 20.9\n"
            "2026-12-21 23:59:59 -3.3 9999999 0 9999999\n"
            "2026-12-22  0:00:00 10.0 -0.01 0 -9999999\n");
}

TEST_F(Export, QuattroReadByAnotherReader) {
  if (!havePython("csv")) GTEST_SKIP() << "python3 is not installed";
  choose(1, 0, 0, 0);
  std::strcpy(exportFileName, "OUT.QTR");
  ASSERT_EQ(writeExport(EXPORT_QUATTRO), EXPORT_WRITTEN);
  const std::string result = runPython(
      "import sys, csv\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "  for row in csv.reader(f): print('|'.join(c.strip() for c in row))\n",
      dir / "OUT.QTR");
  // Reading as latin-1 turns each byte into the character of the same number, so the byte 0x98 for
  // ý comes back as C2 98 in UTF-8. The literal is split before "C]" because C would otherwise be
  // read as another digit of the hex escape.
  EXPECT_EQ(result,
            "Integral 1\n|Teplota|CO|Tlak|O2 such\xC2\x98\n"
            "Cas|[\xC3\xB8"
            "C]|[mg/m3]|[kPa]|[%]\n"
            "23:59:58|21.5|0.00|0|20.900\n"
            "23:59:59|-3.3|9999999|0|9999999\n"
            "0:00:00|10.0|-0.01|0|-9999999\n");
}

}  // namespace

namespace {

TEST(ExportValueText, SameAsTheFormattingCore) {
  // Picked around rounding: 9.96 with one decimal becomes 10.0 and so gains a digit, and 999999.5
  // does the same with none.
  std::vector<float> values = {
      0.0f,       -0.0f,  1.0f,  9.96f,    9.9999999f, 99.99999f,  999999.5f,  999999.4f, 99999.95f,
      0.9999999f, 1.05f,  2.5f,  0.5f,     123456.7f,  1234567.0f, 12345678.f, 1e10f,     -1e10f,
      0.0049999f, 0.005f, 1e-8f, 5.55555f, 65535.5f,   -32768.25f, 0.96f};
  // Every exponent and many mantissas, both signs.
  uint32_t seed = 12345;
  // The fixed seed and the wrapping unsigned arithmetic give the same values on every run, so a
  // failure can be repeated.
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t exponent = 100 + (seed >> 8) % 60;  // about 1e-8 .. 1e10
    seed = seed * 1103515245u + 12345u;
    // Sign, exponent and 23 mantissa bits are put together directly. The exponent field stays
    // within 100 to 159, so no infinity, NaN or denormal number can arise.
    const uint32_t bits = (seed & 0x80000000u) | exponent << 23 | (seed >> 4 & 0x7FFFFF);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  for (float v : values)
    for (int16_t d = -1; d <= 8; ++d) {
      // About two million pairs are compared, hence the assertion that stops at the first
      // difference.
      char fast[16], core[16];
      exportValueText(fast, v, d);
      formatSignificant(core, v, 7, d);
      ASSERT_STREQ(fast, core) << "value " << v << " decimals " << d;
    }
}

}  // namespace
