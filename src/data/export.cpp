/*
 * Turns the records of a measurement into an ASCII, QUATTRO or dBASE export and, for the
 * in-program command, writes the chosen format to a file. writeExport builds an ExportChoice from
 * the settings, opens the replacement file and calls writeExportTo, which picks the writer from
 * EXPORT_FORMATS. Each writer here puts a Sink between its row loops and the ExportOutput
 * callback, and reads through ExportRecords, so the store and a loaded data file take the same
 * path. A refused write is remembered in the Sink and reported after its last flush; that answer
 * decides whether writeExport commits the new file or drops it.
 */
#include "data/export.h"

#include <charconv>
#include <cstring>

#include "base/byte_order.h"
#include "data/export_formats.h"
#include "data/sample_store.h"
#include "platform/clock.h"
#include "platform/drive.h"
#include "platform/files.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "ui/format.h"

ExportState exportState;

namespace {
void resetExportState() {
  // Assigned in place, so the references exportFileName, exportExtension and exportDirectory stay
  // bound to the same arrays and read as empty strings afterwards.
  exportState = {};
}
const StateReset exportStateReset(resetExportState);
}  // namespace

namespace {

constexpr char RULE = '\xB3';  // the single-line box character
constexpr int VALUE_DIGITS = 7;
constexpr int DBASE_FIELD_BYTES = 32;
constexpr int DBASE_NAME_BYTES = 11;
// Used both in the field descriptors and when the rows are padded; the two must agree or every
// later column shifts.
constexpr int DBASE_VALUE_WIDTH = 10;
// The part of a dBASE record before the channels: 1 byte deletion flag, 8 bytes date, 8 bytes
// time. It is also the offset of the first channel field.
constexpr uint16_t DBASE_FIXED_RECORD_BYTES = 17;
// Also the upper limit for a single put, which copies its bytes into the buffer in one piece.
constexpr uint32_t BUFFER_BYTES = 32768;

// Collects the text and hands it on in large pieces; after a refused write
// everything else is dropped and the export reports failure.
struct Sink {
  ExportOutput& output;
  const ExportRecords& records;
  const ChannelConfig* channels;
  char buffer[BUFFER_BYTES];
  uint32_t used = 0;
  // Once false it stays false, as flush writes only while it is true.
  bool ok = true;

  Sink(ExportOutput& o, const ExportRecords& r) : output(o), records(r), channels(r.channels()) {}

  void flush() {
    if (ok && used > 0) ok = output.write(output.context, buffer, used);
    // Reset after a failure too: the buffer keeps taking bytes, so the row loops need not test ok.
    used = 0;
  }
  void put(const char* bytes, uint32_t n) {
    // Flushing makes room for at most BUFFER_BYTES; the callers pass headings, cells and record
    // fields far below that.
    if (used + n > BUFFER_BYTES) flush();
    std::memcpy(buffer + used, bytes, n);
    used += n;
  }
  void put(const char* text) { put(text, static_cast<uint32_t>(std::strlen(text))); }
  void put(char c) {
    if (used + 1 > BUFFER_BYTES) flush();
    buffer[used++] = c;
  }
  void blanks(int n) {
    for (int i = 0; i < n; ++i) put(' ');
  }
  // "%*s": right-aligned in width.
  void right(const char* text, int width) {
    const int n = static_cast<int>(std::strlen(text));
    // A text longer than width gives a negative count, which blanks ignores, so it is printed
    // whole and pushes the rest of the row to the right.
    blanks(width - n);
    put(text, static_cast<uint32_t>(n));
  }
  // "%-*s" of a fixed-size field that may lack its NUL.
  void left(const char* field, size_t size, int width) {
    const int n = static_cast<int>(strnlen(field, size));
    put(field, static_cast<uint32_t>(n));
    blanks(width - n);
  }
  // Prints only the last two digits of v, so a year takes two calls: 2024 / 100 gives "20" and
  // 2024 % 100 gives "24".
  void twoDigits(int v) {
    put(static_cast<char>('0' + v / 10 % 10));
    put(static_cast<char>('0' + v % 10));
  }
  // "%2d:%02d:%02d"
  void timeOfDay(uint32_t stamp) {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    unpackTimeStamp(stamp, year, month, day, hour, minute, second);
    // The hour is padded with a blank, not a zero: " 9:05:03". The text is 8 characters for any
    // hour, which the first ASCII column and the dBASE field CAS both rely on.
    if (hour < 10) {
      put(' ');
      put(static_cast<char>('0' + hour));
    } else {
      twoDigits(hour);
    }
    put(':');
    twoDigits(minute);
    put(':');
    twoDigits(second);
  }
  void crlf() { put("\r\n", 2); }
};

// Channel names hold 8 characters and units 6; a foreign file may leave out
// the NUL, so neither is read past its field.
const char* nameField(const Sink& s, int channel) {
  return s.channels[channel].name;
}

// Both ends belong to the span, so 0..0xFFFFFFFF lets every record through.
bool inSpan(const ExportChoice& c, uint32_t stamp) {
  return stamp >= c.fromStamp && stamp <= c.toStamp;
}

int16_t valueDecimals(const Sink& s, int channel) {
  return s.channels[channel].decimals;
}

bool unusedChannel(const Sink& s, int channel) {
  return s.channels[channel].kind == CHANNEL_UNUSED;
}

// The value as the text formats print it, blanks removed.
void strippedValue(char* out, float value, int16_t digits, int16_t decimals) {
  formatNumberText(out, value, digits, decimals);
  stripBlanks(out);
}

// Counts flags equal to 1, the same test the column loops use; the dBASE header sizes depend on
// the two agreeing.
int exportedChannelCount(const ExportChoice& c) {
  int n = 0;
  for (int i = 0; i < CHANNEL_COUNT; ++i) n += c.channels[i] == 1;
  return n;
}

// Samples and integral records as one kind of row: stamp and values.
struct Rows {
  const ExportRecords& records;
  bool integrals;
  int32_t count() const { return integrals ? records.integrals() : records.samples(); }
  const float* values(int32_t i, uint32_t& stamp) const {
    return exportRecordValues(records, integrals, i, stamp);
  }
  // The stamp without the values, for counting rows before they are written. It must be the same
  // stamp that exportRecordValues returns.
  uint32_t stamp(int32_t i) const {
    return integrals ? records.integral(i).stamp : records.sample(i).stationStamp;
  }
};

// Each channel column is 10 characters and a rule, after a time column of 8. The heading, units,
// spacer and value rows each build that width in their own way, so a change of width has to be
// made in all of them.
void writeAsciiTable(Sink& s, const ExportChoice& c, const Rows& rows) {
  s.put(rows.integrals ? "Integral 2:\r\n" : "Integral 1:\r\n");
  s.put("~~~~~~~~~~~\r\n");
  s.blanks(8);
  s.put(RULE);
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    s.put(' ');
    s.left(nameField(s, ch), CHANNEL_NAME_SIZE - 1, 8);
    s.put(' ');
    s.put(RULE);
  }
  s.crlf();
  s.put(" Cas    ");
  s.put(RULE);
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    const char* units = s.channels[ch].units;
    const int n = static_cast<int>(strnlen(units, CHANNEL_UNITS_SIZE - 1));
    s.put(" [");
    s.put(units, static_cast<uint32_t>(n));
    s.put(']');
    // The brackets count towards the 8 characters: "kPa" prints as " [kPa]", then 3 blanks and the
    // closing blank, 10 in all.
    s.blanks(8 - (n + 2));
    s.put(' ');
    s.put(RULE);
  }
  s.crlf();
  s.blanks(8);
  s.put(RULE);
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    s.blanks(10);
    s.put(RULE);
  }
  s.crlf();
  char text[16];
  for (int32_t i = 0; i < rows.count(); ++i) {
    uint32_t stamp = 0;
    const float* values = rows.values(i, stamp);
    if (!inSpan(c, stamp)) continue;
    s.timeOfDay(stamp);
    s.put(RULE);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      if (c.channels[ch] != 1) continue;
      // An unused channel that was chosen keeps its column, with an empty cell in place of a
      // number.
      if (unusedChannel(s, ch)) {
        s.blanks(10);
      } else {
        exportValueText(text, values[ch], valueDecimals(s, ch));
        s.right(text, 10);
      }
      s.put(RULE);
    }
    s.crlf();
  }
  s.put("\r\n\r\n", 4);
}

void writeAsciiNotes(Sink& s, const ExportChoice& c) {
  s.put("Poznamky:\r\n~~~~~~~~~\r\n");
  for (int32_t i = 0; i < s.records.notes(); ++i) {
    const NoteRecord* note = &s.records.note(i);
    if (!inSpan(c, note->stamp)) continue;
    s.timeOfDay(note->stamp);
    s.put(RULE);
    s.put(' ');
    s.put(note->text, static_cast<uint32_t>(strnlen(note->text, NOTE_TEXT_BYTES)));
    s.crlf();
  }
  s.put("\r\n\r\n", 4);
}

void writeAsciiCalibrations(Sink& s, const ExportChoice& c) {
  s.put("Kalibrace:\r\n~~~~~~~~~~\r\n");
  // The columns match the rows written below: 8 characters of time, then three cells of 10, each
  // closed by a rule.
  const char heading[] = " Cas    \xB3 Kanal    \xB3 Alfa     \xB3 Beta     \xB3\r\n";
  const char rule[] = "        \xB3          \xB3          \xB3          \xB3\r\n";
  s.put(heading);
  s.put(rule);
  char text[16];
  for (int32_t i = 0; i < s.records.calibrationEvents(); ++i) {
    const CalibrationEventRecord* e = &s.records.calibrationEvent(i);
    if (!inSpan(c, e->stamp)) continue;
    // The channel comes from a file: one outside the table gets an empty cell.
    const bool known = e->channel >= 0 && e->channel < CHANNEL_COUNT;
    s.timeOfDay(e->stamp);
    s.put(RULE);
    s.put(' ');
    if (known) {
      s.left(nameField(s, e->channel), CHANNEL_NAME_SIZE - 1, 8);
    } else {
      s.blanks(8);
    }
    s.put(' ');
    s.put(RULE);
    // Alpha has a fixed format of 4 digits and 3 decimals, whatever the channel; beta follows the
    // decimals of its channel, or 0 when the channel is unknown.
    strippedValue(text, e->alpha, 4, 3);
    s.right(text, 10);
    s.put(RULE);
    strippedValue(text, e->beta, VALUE_DIGITS, known ? valueDecimals(s, e->channel) : 0);
    s.right(text, 10);
    s.put(RULE);
    s.crlf();
  }
  s.put("\r\n\r\n", 4);
}

void writeAscii(Sink& s, const ExportChoice& c) {
  // The value tables need at least one channel; notes and calibrations have no channel columns and
  // do not depend on it.
  const bool anyChannel = exportedChannelCount(c) > 0;
  if (anyChannel && c.options[EXPORT_INTEGRAL1] == 1) writeAsciiTable(s, c, Rows{s.records, false});
  if (anyChannel && c.options[EXPORT_INTEGRAL2] == 1) writeAsciiTable(s, c, Rows{s.records, true});
  if (c.options[EXPORT_NOTES] == 1) writeAsciiNotes(s, c);
  if (c.options[EXPORT_CALIBRATIONS] == 1) writeAsciiCalibrations(s, c);
}

void writeQuattroTable(Sink& s, const ExportChoice& c, const Rows& rows) {
  s.put(rows.integrals ? "\"Integral 2\"\r\n" : "\"Integral 1\"\r\n");
  // The empty cell above the time column keeps the names in line with the units and values below.
  s.put("\"\"");
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    s.put(",\"");
    // Width 0 adds no padding: the name is only cut at its field size, since the commas separate
    // the columns here.
    s.left(nameField(s, ch), CHANNEL_NAME_SIZE - 1, 0);
    s.put('"');
  }
  s.crlf();
  s.put("\"Cas\"");
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    s.put(",\"[");
    s.left(s.channels[ch].units, CHANNEL_UNITS_SIZE - 1, 0);
    s.put("]\"");
  }
  s.crlf();
  char text[16];
  for (int32_t i = 0; i < rows.count(); ++i) {
    uint32_t stamp = 0;
    const float* values = rows.values(i, stamp);
    if (!inSpan(c, stamp)) continue;
    s.put('"');
    s.timeOfDay(stamp);
    s.put('"');
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      if (c.channels[ch] != 1) continue;
      // An unused channel is written as zero, so its column stays numeric in every row.
      exportValueText(text, unusedChannel(s, ch) ? 0.0f : values[ch], valueDecimals(s, ch));
      s.put(',');
      s.right(text, 9);
    }
    s.crlf();
  }
}

// The decimals the formatter really prints (it keeps them to 0..6).
uint8_t printedDecimals(int16_t decimals) {
  return static_cast<uint8_t>(decimals < 0 ? 0 : decimals > 6 ? 6 : decimals);
}

// Builds one 32-byte field descriptor: name in bytes 0..10, type in 11, address in 12..15, length
// in 16, decimals in 17. The rest stays zero, and a name of at most 10 characters leaves byte 10
// as its NUL.
void writeDbaseField(Sink& s, const char* name, char type, uint32_t address, uint8_t length,
                     uint8_t decimals) {
  uint8_t field[DBASE_FIELD_BYTES] = {};
  std::memcpy(field, name, strnlen(name, DBASE_NAME_BYTES - 1));
  field[11] = static_cast<uint8_t>(type);
  writeLe32(field + 12, address);
  field[16] = length;
  field[17] = decimals;
  s.put(reinterpret_cast<const char*>(field), sizeof field);
}

void writeDbase(Sink& s, const ExportChoice& c) {
  // A dBASE file holds one table, so integral 1 wins when both are chosen.
  const Rows rows{s.records, c.options[EXPORT_INTEGRAL1] != 1};
  uint32_t records = 0;
  // The header carries the record count and the output only goes forward, so the rows are counted
  // in a pass of their own. The span test must be the one used in the writing loop below.
  for (int32_t i = 0; i < rows.count(); ++i) records += inSpan(c, rows.stamp(i));
  const int n = exportedChannelCount(c);

  uint8_t header[32] = {};
  header[0] = 0x03;
  // The year is kept in one byte as an offset from 1900: 2024 is stored as 124.
  header[1] = static_cast<uint8_t>(c.year - 1900);
  header[2] = c.month;
  header[3] = c.day;
  writeLe32(header + 4, records);
  // Header size: 32 bytes of header, a 32-byte descriptor for each of the 2 + n fields, and the
  // terminator byte. With 4 channels that is 32 * 7 + 1 = 225.
  writeLe16(header + 8, static_cast<uint16_t>(DBASE_FIELD_BYTES * (3 + n) + 1));
  // Record size: with 4 channels 17 + 10 * 4 = 57 bytes.
  writeLe16(header + 10, static_cast<uint16_t>(DBASE_FIXED_RECORD_BYTES + DBASE_VALUE_WIDTH * n));
  s.put(reinterpret_cast<const char*>(header), sizeof header);

  // Offset 0 of a record is the deletion flag, so the date starts at 1 and the time at 9.
  writeDbaseField(s, "DATUM", 'D', 1, 8, 0);
  writeDbaseField(s, "CAS", 'C', 9, 8, 0);
  // The two fixed names are taken from the start, so a channel called "Cas" becomes "CAS_2".
  char taken[2 + CHANNEL_COUNT][DBASE_NAME_BYTES] = {"DATUM", "CAS"};
  int k = 0;
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    char name[DBASE_NAME_BYTES];
    dbaseFieldName(nameField(s, ch), ch, taken, 2 + k, name);
    std::memcpy(taken[2 + k], name, DBASE_NAME_BYTES);
    // k counts exported channels, not table positions, so the fields follow each other without
    // gaps: the third one starts at 17 + 10 * 2 = 37.
    writeDbaseField(s, name, 'N', DBASE_FIXED_RECORD_BYTES + DBASE_VALUE_WIDTH * k,
                    DBASE_VALUE_WIDTH, printedDecimals(valueDecimals(s, ch)));
    ++k;
  }
  // Ends the list of field descriptors; it is the + 1 in the header size.
  s.put('\x0D');

  char text[16];
  for (int32_t i = 0; i < rows.count(); ++i) {
    uint32_t stamp = 0;
    const float* values = rows.values(i, stamp);
    if (!inSpan(c, stamp)) continue;
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    unpackTimeStamp(stamp, year, month, day, hour, minute, second);
    // The deletion flag: a blank marks a record that is in use.
    s.put(' ');
    // Type D wants YYYYMMDD, with the month and day padded by zeros.
    s.twoDigits(year / 100);
    s.twoDigits(year % 100);
    s.twoDigits(month);
    s.twoDigits(day);
    s.timeOfDay(stamp);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      if (c.channels[ch] != 1) continue;
      // 8 digits, the fillers turned into blanks: the core's text right-aligned.
      exportValueText(text, unusedChannel(s, ch) ? 0.0f : values[ch], valueDecimals(s, ch));
      s.right(text, DBASE_VALUE_WIDTH);
    }
  }
  // The end-of-file mark after the last record; it is not part of the record count.
  s.put('\x1A');
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isFieldChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Changes ASCII letters only, so it does not depend on a locale.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool nameTaken(const char* name, const char (*taken)[11], int count) {
  for (int i = 0; i < count; ++i)
    if (std::strncmp(name, taken[i], DBASE_NAME_BYTES) == 0) return true;
  return false;
}

// Only flag 1 chooses; other values come from foreign files.
bool anyPart(const ExportChoice& c, int first, int last) {
  for (int i = first; i <= last; ++i)
    if (c.options[i] == 1) return true;
  return false;
}

// The platform file behind the in-program export.
struct DosTarget {
  uint16_t handle;
};

// Splits the buffer into pieces of at most 32768 bytes, because dosWrite takes a 16-bit length. A
// full Sink buffer fits in one piece.
bool writeDos(void* context, const char* bytes, uint32_t length) {
  const uint16_t handle = static_cast<DosTarget*>(context)->handle;
  while (length > 0) {
    const uint16_t piece = length > 0x8000 ? 0x8000 : static_cast<uint16_t>(length);
    uint16_t done = 0;
    // Cleared before each piece, so that the test below sees only an error raised by this write. A
    // short write counts as a failure too.
    criticalErrorCode = 0;
    if (dosWrite(handle, bytes, piece, done) != DOS_OK || done != piece || criticalErrorCode != 0)
      return false;
    bytes += piece;
    length -= piece;
  }
  return true;
}

}  // namespace

namespace {

// Presents the store's slots as ExportRecords. The index is narrowed to 16 bits for the slot
// functions, so i must lie below the matching count.
class StoreExportRecords final : public ExportRecords {
 public:
  // The leading :: is needed: inside the class the plain name would mean this method, not the
  // global table.
  const ChannelConfig* channels() const override { return ::channels; }
  int32_t samples() const override { return sampleCount; }
  const SampleRecord& sample(int32_t i) const override {
    return *sampleSlot(static_cast<int16_t>(i));
  }
  int32_t integrals() const override { return integralCount; }
  const IntegralRecord& integral(int32_t i) const override {
    return *integralSlot(static_cast<int16_t>(i));
  }
  int32_t notes() const override { return noteCount; }
  const NoteRecord& note(int32_t i) const override { return *noteSlot(static_cast<int16_t>(i)); }
  int32_t calibrationEvents() const override { return calibrationEventCount; }
  const CalibrationEventRecord& calibrationEvent(int32_t i) const override {
    return *calibrationEventSlot(static_cast<int16_t>(i));
  }
};

}  // namespace

const ExportRecords& storeExportRecords() {
  // The object has no data of its own, so one instance serves every caller, and the reference
  // stays valid until the program ends.
  static const StoreExportRecords store;
  return store;
}

// Hides the difference between the two record kinds, including the name of their stamp field. The
// pointer leads into the record itself and lasts only as long as the reference ExportRecords
// returned.
const float* exportRecordValues(const ExportRecords& records, bool integrals, int32_t i,
                                uint32_t& stamp) {
  if (integrals) {
    const IntegralRecord& r = records.integral(i);
    stamp = r.stamp;
    return r.values;
  }
  const SampleRecord& r = records.sample(i);
  stamp = r.stationStamp;
  return r.values;
}

void exportValueText(char* out, float value, int16_t decimals) {
  // Values of one to 6 - decimals integer digits, the usual ones, are the
  // value rounded to its decimals; one conversion instead of the core's two.
  const double x = value;
  const double y = x < 0 ? -x : x;
  const int16_t d = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
  // Zero, values below 1, values from 1e6 up and NaN fail this test and go to formatSignificant.
  if (y >= 1.0 && y < 1e6) {
    char text[24];
    char* p = text;
    // The sign is written by hand and the magnitude converted after it, so that p points at the
    // first digit for the count below.
    if (x < 0) *p++ = '-';
    const std::to_chars_result r =
        std::to_chars(p, text + sizeof text - 1, y, std::chars_format::fixed, d);
    if (r.ec == std::errc()) {
      int integerDigits = 0;
      while (p[integerDigits] >= '0' && p[integerDigits] <= '9') ++integerDigits;
      // Counted after rounding, since rounding can add a digit. With 2 decimals 123.456 gives
      // "123.46", and 3 digits are within 4, so it is used; 9999.999 gives "10000.00", and 5
      // digits are too many, so it goes to formatSignificant.
      if (integerDigits <= 6 - d) {
        *r.ptr = 0;
        std::memcpy(out, text, static_cast<size_t>(r.ptr - text) + 1);
        return;
      }
    }
  }
  formatSignificant(out, value, VALUE_DIGITS, decimals);
}

void dbaseFieldName(const char* channelName, int channel, const char (*taken)[11], int count,
                    char* out) {
  const size_t n = strnlen(channelName, CHANNEL_NAME_SIZE - 1);
  char base[DBASE_NAME_BYTES] = {};
  size_t length = 0;
  for (size_t i = 0; i < n && length < DBASE_NAME_BYTES - 1; ++i) {
    const char c = channelName[i];
    if (!isFieldChar(c)) continue;
    // Skips digits and underscores until the first letter, since a name must start with one:
    // "1.Tlak" becomes "TLAK".
    if (length == 0 && !isAsciiLetter(c)) continue;
    base[length++] = upper(c);
  }
  // No ASCII letter was found, so the name comes from the channel number counted from 1: index 4
  // gives "K5", index 11 gives "K12".
  if (length == 0) {
    base[0] = 'K';
    const int number = channel + 1;
    length = 1;
    if (number >= 10) base[length++] = static_cast<char>('0' + number / 10 % 10);
    base[length++] = static_cast<char>('0' + number % 10);
  }
  // All 11 bytes are cleared, because the caller copies the whole array into taken.
  std::memset(out, 0, DBASE_NAME_BYTES);
  std::memcpy(out, base, length);
  // A suffix "_2", "_3", ... makes it unique; the name is cut to leave room.
  for (int suffix = 2; nameTaken(out, taken, count) && suffix < 1000; ++suffix) {
    char tail[6];
    int t = 0;
    tail[t++] = '_';
    if (suffix >= 100) tail[t++] = static_cast<char>('0' + suffix / 100);
    if (suffix >= 10) tail[t++] = static_cast<char>('0' + suffix / 10 % 10);
    tail[t++] = static_cast<char>('0' + suffix % 10);
    // Each try starts again from base, so a second clash gives "_3" and not "_2_3". A 10-letter
    // base such as "TEMPERATUR" keeps 8 letters for "TEMPERAT_2"; a 5-letter one is kept whole.
    const size_t keep = length + t > DBASE_NAME_BYTES - 1 ? DBASE_NAME_BYTES - 1 - t : length;
    std::memset(out, 0, DBASE_NAME_BYTES);
    std::memcpy(out, base, keep);
    std::memcpy(out + keep, tail, static_cast<size_t>(t));
  }
}

// writeExportTo uses the format number as an index into EXPORT_FORMATS, so each row must stand at
// the position of its id. The assertion below turns a misplaced row into a build error.
constexpr bool rowsInIdOrder() {
  for (int16_t i = 0; i < EXPORT_FORMAT_COUNT; ++i)
    if (EXPORT_FORMATS[i].id != i) return false;
  return true;
}
static_assert(rowsInIdOrder());

// The comparison is exact, upper and lower case included; an unknown name gives null.
const ExportFormat* exportFormatNamed(const char* name) {
  for (const ExportFormat& f : EXPORT_FORMATS)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

ExportChoice exportChoiceFromSettings(int16_t format) {
  // Zeroed first, so decimalComma and marks stay false: a CSV export started from the settings
  // uses decimal points and leaves marked values empty.
  ExportChoice c{};
  c.format = format;
  std::memcpy(c.options, exportOptions, sizeof c.options);
  std::memcpy(c.channels, exportChannels, sizeof c.channels);
  c.fromStamp = 0;
  c.toStamp = 0xFFFFFFFFu;
  const DosDate today = dosGetDate();
  c.year = today.year;
  c.month = today.month;
  c.day = today.day;
  return c;
}

bool exportWritesAnything(const ExportChoice& c) {
  const bool anyChannel = exportedChannelCount(c) > 0;
  const bool integrals = anyPart(c, EXPORT_INTEGRAL1, EXPORT_INTEGRAL2);
  switch (c.format) {
    case EXPORT_ASCII:
      return anyChannel ? integrals : anyPart(c, EXPORT_NOTES, EXPORT_CALIBRATIONS);
    case EXPORT_QUATTRO:
    case EXPORT_DBASE:
      return anyChannel && integrals;
    case EXPORT_CSV:
      // CSV needs no channel: a value table without one still has its time column.
      return anyPart(c, EXPORT_INTEGRAL1, EXPORT_CALIBRATIONS);
    default:
      return false;
  }
}

bool writeExportTo(const ExportChoice& c, ExportOutput& output) {
  return writeExportTo(c, storeExportRecords(), output);
}

bool writeExportTo(const ExportChoice& c, const ExportRecords& records, ExportOutput& output) {
  // Nothing to write counts as success. The test also answers false for a format number outside
  // the table, so it has to come before the index below.
  if (!exportWritesAnything(c)) return true;
  return EXPORT_FORMATS[c.format].write(c, records, output);
}

bool writeAsciiExport(const ExportChoice& c, const ExportRecords& records, ExportOutput& output) {
  Sink s(output, records);
  writeAscii(s, c);
  // The last part of the text is still in the buffer here; ok is final only after this flush.
  s.flush();
  return s.ok;
}

bool writeQuattroExport(const ExportChoice& c, const ExportRecords& records, ExportOutput& output) {
  Sink s(output, records);
  // With both parts chosen the two tables follow each other in one file, each under its own title
  // row.
  if (c.options[EXPORT_INTEGRAL1] == 1) writeQuattroTable(s, c, Rows{s.records, false});
  if (c.options[EXPORT_INTEGRAL2] == 1) writeQuattroTable(s, c, Rows{s.records, true});
  s.flush();
  return s.ok;
}

bool writeDbaseExport(const ExportChoice& c, const ExportRecords& records, ExportOutput& output) {
  Sink s(output, records);
  writeDbase(s, c);
  s.flush();
  return s.ok;
}

int16_t writeExport(int16_t format) {
  const ExportChoice choice = exportChoiceFromSettings(format);
  // Tested before the file is opened, so a choice that writes nothing leaves an existing file
  // untouched.
  if (!exportWritesAnything(choice)) return EXPORT_NOTHING;
  char path[EXPORT_PATH_SIZE];
  const size_t d = strnlen(exportDirectory, DOS_PATH_SIZE - 1);
  const size_t n = strnlen(exportFileName, EXPORT_NAME_SIZE - 1);
  if (n == 0) return EXPORT_FAILED;
  // Directory and name are joined as they stand, with no separator added, so exportDirectory has
  // to bring its own. The two length limits and the NUL add up to exactly EXPORT_PATH_SIZE.
  std::memcpy(path, exportDirectory, d);
  std::memcpy(path + d, exportFileName, n);
  path[d + n] = 0;

  prepareDriveForPath(path);
  // Cleared after the drive is prepared, so that only an error of the open itself is judged below.
  criticalErrorCode = 0;
  DosTarget target{0};
  if (dosReplaceOpen(path, target.handle) != DOS_OK || criticalErrorCode != 0) {
    criticalErrorCode = 0;
    return EXPORT_FAILED;
  }
  ExportOutput output{writeDos, &target};
  bool ok = writeExportTo(choice, output);
  // Cleared again so that the commit is judged by its own errors; the result of the writes is
  // already in ok.
  criticalErrorCode = 0;
  if (ok) {
    ok = dosReplaceCommit(target.handle) == DOS_OK && criticalErrorCode == 0;
  } else {
    // A shortened export looks complete to whoever opens it next: the file
    // that was there stays.
    dosClose(target.handle);
  }
  // Leaves no error code of this export behind for the code that runs next.
  criticalErrorCode = 0;
  return ok ? EXPORT_WRITTEN : EXPORT_FAILED;
}
