#pragma once
// The model behind the integral tables: which records a table lists, which
// channel each of the 24 column positions shows, the six visible positions
// and the positions remembered per table while the program runs.

#include <cstdint>

constexpr int16_t TABLE_SAMPLES = 0;    // integral 1
constexpr int16_t TABLE_INTEGRALS = 1;  // integral 2
constexpr int16_t TABLE_VISIBLE_COLUMNS = 6;
constexpr int16_t TABLE_POSITIONS = 24;
constexpr int16_t TABLE_LAST_FIRST_COLUMN = TABLE_POSITIONS - TABLE_VISIBLE_COLUMNS;
/// A cell's text: formatNumberText of 7 digits, 9 characters.
constexpr int TABLE_CELL_BYTES = 10;

/// The six visible column positions and the column cursor among them.
struct ColumnWindow {
  int16_t first;   // 0..18
  int16_t column;  // 0..5
  int16_t position() const { return static_cast<int16_t>(first + column); }
};

struct TablePosition {
  int32_t record;
  ColumnWindow columns;
};
/// What the integral tables keep while the program runs.
struct IntegralTableState {
  /// Per table: the samples' and the integrals'.
  TablePosition positions[2] = {};
};
extern IntegralTableState integralTableState;
inline TablePosition (&tablePositions)[2] = integralTableState.positions;

/// Left and Right; other keys change nothing.
ColumnWindow columnWindowKey(ColumnWindow window, int16_t key);
/// The channel that column position shows, or -1 when the entry (from a
/// loaded file) is no channel number.
int16_t tableChannelAt(int16_t position);
int32_t tableRecordCount(int16_t which);
uint32_t tableRecordStamp(int16_t which, int32_t index);
/// "hh:mm:ss" of a packed stamp; out needs 9 bytes.
void formatStampTime(char* out, uint32_t stamp);
/// The cell of record index at a column position; empty for an unused
/// channel or a position that names no channel.
void tableCellText(char* out, int16_t which, int32_t index, int16_t position);
