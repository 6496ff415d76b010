/*
 * Shows one integral table full screen and handles its keys until Esc. Each pass of the loop takes
 * a key, works out the next row and column windows beside the current ones, and redraws only what
 * differs between them. The column buttons and the marked column are shared by the helpers, so the
 * buttons must be set up before a marker is shown. Cursor positions outlast the view in
 * tablePositions, and channel choices go into the configuration.
 */
#include "data/integral_table_view.h"

#include <cstdio>

#include "base/fixed_text.h"
#include "config/config.h"
#include "data/integral_table.h"
#include "data/notes.h"
#include "data/notes_view.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/menu.h"

namespace {

constexpr int16_t COLUMN_PITCH = 88;
constexpr uint32_t BUTTON_PRESS_MS = 200;

Button columnButtons[TABLE_VISIBLE_COLUMNS];
// The column whose button carries the focus marker, or -1 while none is shown. Both helpers below
// test it, so a marker is hidden only if one is up.
int16_t markedColumn = -1;

int16_t columnX(int16_t k) {
  return static_cast<int16_t>(84 + COLUMN_PITCH * k);
}

void showColumnMarker(int16_t column) {
  if (markedColumn >= 0) hideFocusMarker();
  showFocusMarker(columnButtons[column]);
  markedColumn = column;
}

void hideColumnMarker() {
  if (markedColumn >= 0) hideFocusMarker();
  markedColumn = -1;
}

// nextListKey gets this pair as callbacks. The first remembers the marked column before hiding it,
// and the second restores it; -1 means no marker was up, and then none is drawn.
int16_t columnAfterFailure = 0;
void markerOffForFailure() {
  columnAfterFailure = markedColumn;
  hideColumnMarker();
}
void markerOnAfterFailure() {
  if (columnAfterFailure >= 0) showColumnMarker(columnAfterFailure);
}

void drawHeaders(const ColumnWindow& c) {
  for (int16_t k = 0; k < TABLE_VISIBLE_COLUMNS; ++k) {
    const int16_t channel = tableChannelAt(static_cast<int16_t>(c.first + k));
    char name[CHANNEL_NAME_SIZE];
    name[0] = 0;
    if (channel >= 0) copyFixedText(name, CHANNEL_NAME_SIZE, channels[channel].name);
    drawHeaderCell(columnX(k), static_cast<int16_t>(columnX(k) + COLUMN_PITCH - 1),
                   static_cast<int16_t>(columnX(k) + 11), name);
  }
}

void drawPage(int16_t which, const ListWindow& w, const ColumnWindow& c, int32_t count) {
  for (int16_t row = 0; row < LIST_VIEW_ROWS; ++row) {
    clearListRow(row, TABLE_VISIBLE_COLUMNS);
    const int32_t index = w.first + row;
    // Goes on instead of leaving the loop, so the rows below the last record are still cleared.
    if (index >= count) continue;
    char text[TABLE_CELL_BYTES];
    formatStampTime(text, tableRecordStamp(which, index));
    drawListText(23, row, text, 60);
    for (int16_t k = 0; k < TABLE_VISIBLE_COLUMNS; ++k) {
      tableCellText(text, which, index, static_cast<int16_t>(c.first + k));
      drawListText(static_cast<int16_t>(95 + COLUMN_PITCH * k), row, text, COLUMN_PITCH - 12);
    }
  }
  // White on black with the cursor row inverted: black on white.
  invertListRow(w.row);
}

void fillChannelChoice() {
  for (int16_t c = 0; c < CHANNEL_COUNT; ++c) {
    std::snprintf(channelListItems[c], CHANNEL_LIST_STRIDE, "%2d: ", c + 1);
    char* row = channelListItems[c];
    // The name starts behind the four-character number, and the returned span places the
    // terminator after it.
    row[4 + menuPlainSpan(row + 4, channels[c].name, CHANNEL_NAME_SIZE - 1)] = 0;
  }
}

// Enter on a column: its channel from the list of the 24.
bool chooseColumnChannel(const ColumnWindow& c) {
  Button& b = columnButtons[c.column];
  pressButton(b);
  pauseMs(BUTTON_PRESS_MS);
  releaseButton(b);
  fillChannelChoice();
  integralChannelList.x = static_cast<int16_t>(60 + COLUMN_PITCH * c.column);
  integralChannelList.y = 50;
  const int16_t current = tableChannelAt(c.position());
  // A position that names no channel opens the list on its first entry.
  integralChannelList.selected = current >= 0 ? current : 0;
  const int16_t key = runMenu(integralChannelList);
  // Any key but Enter leaves the column's channel unchanged, and the caller then neither redraws
  // nor saves.
  if (key != KEY_ENTER || integralChannelList.selected < 0) return false;
  integralTableChannels[c.position()] = integralChannelList.selected;
  return true;
}

// Falls back to 0 for each part out of range, so that first + column stays within 0..23.
ColumnWindow keptColumns(ColumnWindow c) {
  if (c.first < 0 || c.first > TABLE_LAST_FIRST_COLUMN) c.first = 0;
  if (c.column < 0 || c.column >= TABLE_VISIBLE_COLUMNS) c.column = 0;
  return c;
}

}  // namespace

void integralTableView(int16_t which) {
  int32_t count = tableRecordCount(which);
  if (count < 1) return;
  TablePosition& kept = tablePositions[which == TABLE_INTEGRALS ? 1 : 0];
  drawListFrame(TABLE_VISIBLE_COLUMNS);
  drawHeaderCell(13, 83, 23, K("Čas"));
  for (int16_t k = 0; k < TABLE_VISIBLE_COLUMNS; ++k) {
    columnButtons[k] = Button{.x = static_cast<int16_t>(108 + COLUMN_PITCH * k),
                              .y = 425,
                              .width = 40,
                              .height = 20,
                              .enabled = 1};
    drawButton(columnButtons[k]);
  }
  // The record count may have changed since the last visit; listWindowAt brings the remembered
  // record into the present range.
  ListWindow w = listWindowAt(kept.record, count);
  ColumnWindow c = keptColumns(kept.columns);
  drawHeaders(c);
  drawPage(which, w, c, count);
  int16_t thumb = listThumbY(w.index(), count);
  drawListThumb(-1, thumb);
  // The buttons have just been drawn without a marker, so the next call must not try to hide one.
  markedColumn = -1;
  showColumnMarker(c.column);
  for (;;) {
    const int16_t key = nextListKey(markerOffForFailure, markerOnAfterFailure);
    ListWindow nextRows = w;
    ColumnWindow nextColumns = c;
    bool redraw = false;
    // The count is read again on each pass, even when the key is 0, because records can arrive
    // while the table is open.
    const int32_t now = tableRecordCount(which);
    if (now != count) {
      // New records while measuring: the cursor stays on its record.
      count = now;
      // Needed only when the store has shrunk below the cursor: index 30 with 10 records left
      // moves to index 9.
      if (w.index() >= count) nextRows = listWindowAt(w.index(), count);
      redraw = true;
    }
    if (key == KEY_ESC) {
      kept = {w.index(), c};
      hideColumnMarker();
      return;
    }
    if (key == KEY_ENTER) {
      // The marker is taken off before the button is pressed and the list opens, and is put back
      // whether or not a channel was chosen.
      hideColumnMarker();
      if (chooseColumnChannel(c)) {
        drawHeaders(c);
        redraw = true;
        saveConfiguration();
      }
      showColumnMarker(c.column);
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
      nextColumns = columnWindowKey(c, key);
    } else if (key != 0) {
      // Starts from nextRows, not w, so that a window just corrected for a smaller count is not
      // lost.
      nextRows = listWindowKey(nextRows, count, key);
    }
    // Headers depend only on the first visible position; moving the cursor inside the window
    // leaves them alone.
    if (nextColumns.first != c.first) {
      drawHeaders(nextColumns);
      redraw = true;
    }
    if (nextColumns.column != c.column) showColumnMarker(nextColumns.column);
    // Scrolling or changed data needs the whole page. If only the cursor row moved, inverting the
    // old row restores it and inverting the new one marks it, so each must be inverted exactly
    // once.
    if (redraw || nextRows.first != w.first) {
      drawPage(which, nextRows, nextColumns, count);
    } else if (nextRows.row != w.row) {
      invertListRow(w.row);
      invertListRow(nextRows.row);
    }
    w = nextRows;
    c = nextColumns;
    const int16_t y = listThumbY(w.index(), count);
    // The old position is passed along with the new one, so thumb must always hold what was drawn
    // last; -1 marked the first drawing.
    drawListThumb(thumb, y);
    thumb = y;
  }
}
