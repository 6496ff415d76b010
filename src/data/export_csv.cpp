/*
 * Writes one table of an export as UTF-8 text with separated cells: the values of a record kind,
 * the notes or the calibrations. writeCsvExport takes the first chosen part and runs its table
 * writer, which builds rows in the line string of a Csv; finished rows go to the ExportOutput in
 * large pieces, and a forced flush at the end sends the rest. Code page text is converted on the
 * way, and numbers keep the full precision of the float instead of the channel's decimals.
 */
#include "data/export_csv.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/kamenicky.h"
#include "state/time_stamp.h"

namespace {

// The box-drawing and block characters 0xB0..0xDF of the code page.
constexpr char16_t BOX_CHARACTERS[48] = {
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
};

// Box characters come from the table above (0xB3 is entry 3, the single vertical line) and 0xFF is
// the no-break space. A code for which kam::toUnicode gives 0 becomes U+FFFD, so no character is
// lost silently.
char32_t unicodeOf(uint8_t code) {
  if (code >= 0xB0 && code <= 0xDF) return BOX_CHARACTERS[code - 0xB0];
  if (code == 0xFF) return 0xA0;
  const char32_t c = kam::toUnicode(code);
  return c == 0 ? 0xFFFD : c;
}

struct Csv {
  ExportOutput& output;
  const ExportChoice& choice;
  const ExportRecords& records;
  const ChannelConfig* channels;
  std::string line;
  bool ok = true;

  // Called at the end of each row, so a piece holds whole rows. The text is cleared even after a
  // failed write, which keeps memory bounded while the remaining rows are dropped.
  void flush(bool force) {
    if (ok && (force || line.size() > 30000) && !line.empty())
      ok = output.write(output.context, line.data(), static_cast<uint32_t>(line.size()));
    if (force || line.size() > 30000) line.clear();
  }
  // With a decimal comma the cells need another separator, or 1,5 would read as two cells.
  char separator() const { return choice.decimalComma ? ';' : ','; }
  void cellSeparator() { line += separator(); }
  void endRow() {
    line += "\r\n";
    flush(false);
  }
  // A text cell, quoted when it holds a separator, a quote or a line end.
  void text(const std::string& utf8) {
    // Only the separator in use forces quotes: with decimalComma a comma in a name stays unquoted,
    // while a semicolon does not.
    if (utf8.find_first_of(std::string("\"\r\n") + separator()) == std::string::npos) {
      line += utf8;
      return;
    }
    line += '"';
    for (char c : utf8) {
      // A quote inside a quoted cell is doubled.
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  void kamenicky(const char* field, int size) {
    // Room for three UTF-8 bytes for each of at most 64 characters, and the NUL.
    char out[3 * 64 + 1];
    kamenickyToUtf8(field, size < 64 ? size : 64, out);
    text(out);
  }
  void stamp(uint32_t s) {
    char t[20];
    isoDateTime(s, t);
    line += t;
  }
  void number(const char* t) {
    for (const char* p = t; *p != 0; ++p) line += *p == '.' && choice.decimalComma ? ',' : *p;
  }
  void value(float v, int channel, bool integral) {
    // Returning without text leaves an empty cell, as the caller has already written the
    // separator.
    if (channels[channel].kind == CHANNEL_UNUSED) return;
    const int16_t mark = exportValueMark(v, integral);
    if (mark != 0) {
      if (choice.marks) {
        char t[16];
        // Prints the mark itself, not v, so an integral that only lies near the mark looks the
        // same as a marked sample.
        exportValueText(t, mark > 0 ? VALUE_HIGH_MARK : VALUE_LOW_MARK, channels[channel].decimals);
        number(t);
      }
      return;
    }
    exact(v);
  }
  void exact(float v) {
    char t[EXPORT_EXACT_TEXT_BYTES];
    exportExactText(t, v);
    number(t);
  }
};

bool inSpan(const ExportChoice& c, uint32_t stamp) {
  return stamp >= c.fromStamp && stamp <= c.toStamp;
}

void writeValues(Csv& csv, bool integrals) {
  const ExportChoice& c = csv.choice;
  csv.line += "time";
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    if (c.channels[ch] != 1) continue;
    csv.cellSeparator();
    char name[3 * CHANNEL_NAME_SIZE + 1], units[3 * CHANNEL_UNITS_SIZE + 1];
    kamenickyToUtf8(csv.channels[ch].name, CHANNEL_NAME_SIZE - 1, name);
    kamenickyToUtf8(csv.channels[ch].units, CHANNEL_UNITS_SIZE - 1, units);
    std::string heading = name;
    // The brackets appear only when there are units. Name and units form one cell and are quoted
    // together.
    if (units[0] != 0) heading += std::string(" [") + units + "]";
    csv.text(heading);
  }
  csv.endRow();
  const int32_t count = integrals ? csv.records.integrals() : csv.records.samples();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t stamp;
    const float* values = exportRecordValues(csv.records, integrals, i, stamp);
    if (!inSpan(c, stamp)) continue;
    csv.stamp(stamp);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      if (c.channels[ch] != 1) continue;
      // Written before the value and whatever the value turns out to be, so each row has as many
      // cells as the heading.
      csv.cellSeparator();
      csv.value(values[ch], ch, integrals);
    }
    csv.endRow();
  }
}

void writeNotes(Csv& csv) {
  csv.line += "time";
  csv.cellSeparator();
  csv.line += "note";
  csv.endRow();
  for (int32_t i = 0; i < csv.records.notes(); ++i) {
    const NoteRecord* n = &csv.records.note(i);
    if (!inSpan(csv.choice, n->stamp)) continue;
    csv.stamp(n->stamp);
    csv.cellSeparator();
    csv.kamenicky(n->text, NOTE_TEXT_BYTES);
    csv.endRow();
  }
}

void writeCalibrations(Csv& csv) {
  for (const char* h : {"time", "channel", "name", "alpha", "beta"}) {
    // Only "time" begins with a t, so every heading but the first gets a separator in front.
    if (h[0] != 't') csv.cellSeparator();
    csv.line += h;
  }
  csv.endRow();
  for (int32_t i = 0; i < csv.records.calibrationEvents(); ++i) {
    const CalibrationEventRecord* e = &csv.records.calibrationEvent(i);
    if (!inSpan(csv.choice, e->stamp)) continue;
    const bool known = e->channel >= 0 && e->channel < CHANNEL_COUNT;
    csv.stamp(e->stamp);
    csv.cellSeparator();
    // Channels are numbered from 1. One outside the table leaves both its number and its name
    // empty, but alpha and beta are still written.
    if (known) csv.line += std::to_string(e->channel + 1);
    csv.cellSeparator();
    if (known) csv.kamenicky(csv.channels[e->channel].name, CHANNEL_NAME_SIZE - 1);
    csv.cellSeparator();
    csv.exact(e->alpha);
    csv.cellSeparator();
    csv.exact(e->beta);
    csv.endRow();
  }
}

}  // namespace

// Answers 1 for the high mark, -1 for the low one and 0 for a real value. A sample must match the
// mark bit for bit; an integral counts as marked from half the mark on.
int16_t exportValueMark(float value, bool integral) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if (bits == VALUE_HIGH_MARK_BITS) return 1;
  if (bits == VALUE_LOW_MARK_BITS) return -1;
  // Means over marked samples are float sums of the marks, near them but not equal.
  if (integral && value >= VALUE_HIGH_MARK * 0.5f) return 1;
  if (integral && value <= VALUE_LOW_MARK * 0.5f) return -1;
  return 0;
}

void exportExactText(char* out, float value) {
  // Without a precision to_chars gives the shortest text that reads back as the same float: 0.1f
  // prints as "0.1". One byte is held back for the NUL.
  const std::to_chars_result r = std::to_chars(out, out + EXPORT_EXACT_TEXT_BYTES - 1, value);
  *r.ptr = 0;
}

// Stops at size or at a NUL, whichever comes first, so a field without its NUL is fine. The
// callers give out three bytes per character and one more.
void kamenickyToUtf8(const char* text, int size, char* out) {
  char* p = out;
  for (int i = 0; i < size && text[i] != 0; ++i)
    p = kam::encodeUtf8(p, unicodeOf(static_cast<uint8_t>(text[i])));
  *p = 0;
}

void isoDateTime(uint32_t stamp, char* out) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  const int parts[6] = {year, month, day, hour, minute, second};
  // The character after each part; the last one is the NUL. The result is 19 characters, such as
  // 2024-03-05T07:08:09, so out needs 20 bytes.
  const char after[6] = {'-', '-', 'T', ':', ':', 0};
  char* p = out;
  for (int i = 0; i < 6; ++i) {
    if (i == 0) {
      *p++ = static_cast<char>('0' + parts[0] / 1000 % 10);
      *p++ = static_cast<char>('0' + parts[0] / 100 % 10);
    }
    *p++ = static_cast<char>('0' + parts[i] / 10 % 10);
    *p++ = static_cast<char>('0' + parts[i] % 10);
    *p++ = after[i];
  }
}

bool writeCsvExport(const ExportChoice& choice, const ExportRecords& records,
                    ExportOutput& output) {
  Csv csv{output, choice, records, records.channels(), {}};
  // Larger than the flush threshold of 30000, so a row of usual length does not make the string
  // grow again.
  csv.line.reserve(32768);
  // Only one table goes into a file: the first part whose flag is 1, in the order of the options.
  // Calibrations are taken without a test when the three before them are not chosen; writeExportTo
  // has already made sure that some part is.
  int table = EXPORT_INTEGRAL1;
  while (table < EXPORT_CALIBRATIONS && choice.options[table] != 1) ++table;
  switch (table) {
    case EXPORT_NOTES:
      writeNotes(csv);
      break;
    case EXPORT_CALIBRATIONS:
      writeCalibrations(csv);
      break;
    default:
      writeValues(csv, table == EXPORT_INTEGRAL2);
      break;
  }
  csv.flush(true);
  return csv.ok;
}
