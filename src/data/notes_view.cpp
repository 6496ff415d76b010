/*
 * Draws the black 20-row list with its scroll bar, runs the notes browser on it and takes new
 * notes from the keyboard. notesView turns the remembered position into a ListWindow, paints the
 * page and loops: nextListKey delivers a key, listWindowKey the next window, and only what changed
 * is redrawn. The highlight is an XOR over the painted row, so a row must be complete before it is
 * inverted. addNote reads the station clock, edits one line and hands both to storeNote.
 */
#include "data/notes_view.h"

#include <cstring>

#include "data/integral_table.h"
#include "data/notes.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "station/commands.h"
#include "station/driver.h"
#include "station/measurement.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

namespace {

constexpr int16_t LIST_LEFT = 13, LIST_RIGHT = 611, LIST_TOP = 58, LIST_BOTTOM = 416;
constexpr int16_t BAR_LEFT = 612, BAR_RIGHT = 625;
constexpr int16_t THUMB_HEIGHT = 13;
constexpr int16_t TIME_X = 23, TEXT_X = 95;

int16_t rowY(int16_t row) {
  return static_cast<int16_t>(60 + 18 * row);
}

void drawNotesPage(const ListWindow& w) {
  for (int16_t k = 0; k < LIST_VIEW_ROWS; ++k) {
    // All 20 rows are cleared, also those past the last note, so that nothing of the previous page
    // stays in a short list.
    clearListRow(k, 1);
    const int32_t index = w.first + k;
    if (index >= noteCount) continue;
    const NoteRecord* note = noteSlot(static_cast<int16_t>(index));
    char time[9];
    char text[NOTE_TEXT_BYTES + 1];
    formatStampTime(time, note->stamp);
    // A note from a foreign file need not end within its field.
    std::memcpy(text, note->text, NOTE_TEXT_BYTES);
    text[NOTE_TEXT_BYTES] = 0;
    drawListText(TIME_X, k, time, 60);
    drawListText(TEXT_X, k, text, LIST_RIGHT - TEXT_X - 2);
  }
  // Comes last: the bar inverts the pixels already there, and text drawn after it would spoil the
  // highlight.
  invertListRow(w.row);
}

}  // namespace

void drawListFrame(int16_t dottedLines) {
  drawRaisedPanel(0, 25, 638, 460, LightGrey);
  drawSunkenFrame(12, 37, 626, 417);
  fillRect(LIST_LEFT, LIST_TOP, LIST_RIGHT, LIST_BOTTOM, Black);
  for (int16_t k = 0; k < dottedLines; ++k)
    drawDottedVLine(static_cast<int16_t>(84 + 88 * k), LIST_TOP, LIST_BOTTOM, 0, Grey);
  fillRect(BAR_LEFT, 38, BAR_RIGHT, LIST_BOTTOM, Grey);
}

void drawHeaderCell(int16_t x1, int16_t x2, int16_t captionX, const char* caption) {
  drawRaisedPanel(x1, 38, x2, 57, LightGrey);
  if (caption != nullptr) drawText(captionX, 42, caption, fontBold, Black, LightGrey);
}

void clearListRow(int16_t row, int16_t dottedLines) {
  const int16_t y = rowY(row);
  // Rows are 18 lines apart, so y - 1 to y + 16 leaves no gap between them. Row 19 has y = 402,
  // and 418 would cross the list's lower edge, so it ends at 416.
  const int16_t bottom = y + 16 < LIST_BOTTOM ? static_cast<int16_t>(y + 16) : LIST_BOTTOM;
  fillRect(14, static_cast<int16_t>(y - 1), 610, bottom, Black);
  // The dotted column lines run through the row; rows start on even lines.
  for (int16_t k = 0; k < dottedLines; ++k)
    drawDottedVLine(static_cast<int16_t>(84 + 88 * k), static_cast<int16_t>(y - 1), bottom, 0,
                    Grey);
}

// Calling it twice on the same row restores the row, which is how notesView takes the cursor away
// without redrawing text.
void invertListRow(int16_t row) {
  const int16_t y = rowY(row);
  xorRect(14, static_cast<int16_t>(y - 1), 610, static_cast<int16_t>(y + 13), 15);
}

void drawListThumb(int16_t oldY, int16_t y) {
  if (oldY == y) return;
  // The old thumb is erased before the new one is drawn; in the other order a move of less than 13
  // pixels would cut into the new thumb.
  if (oldY >= 0)
    fillRect(BAR_LEFT, oldY, BAR_RIGHT, static_cast<int16_t>(oldY + THUMB_HEIGHT - 1), Grey);
  drawRaisedPanel(BAR_LEFT, y, BAR_RIGHT, static_cast<int16_t>(y + THUMB_HEIGHT - 1), LightGrey);
}

void drawListText(int16_t x, int16_t row, const char* text, int16_t maxWidth) {
  char fitted[80];
  int16_t width = 0;
  size_t n = 0;
  for (; text[n] != 0 && n + 1 < sizeof fitted; ++n) {
    width = static_cast<int16_t>(width + charWidth(static_cast<uint8_t>(text[n]), fontBold));
    // The character that would pass maxWidth is left out whole, and the terminator takes its
    // place. The buffer also limits the text to 79 characters.
    if (width > maxWidth) break;
    fitted[n] = text[n];
  }
  fitted[n] = 0;
  drawText(x, rowY(row), fitted, fontBold, White, Black);
}

int16_t nextListKey(void (*beforeFailure)(), void (*afterFailure)()) {
  if (idleHook != nullptr) idleHook();
  // A communication error is handled here, inside the wait, because a list view keeps control
  // until the user leaves it.
  if (programMode == MODE_MEASURING && commErrorFlag) {
    if (beforeFailure != nullptr) beforeFailure();
    stationFailure(1);
    if (afterFailure != nullptr) afterFailure();
  }
  const int16_t key = getKey();
  if (key != 0) limitTypeAhead();
  return key;
}

int16_t addNote() {
  if (noteCount >= NOTE_LIMIT) {
    messageBox(K("Měření má již 1024 poznámek,\r\ndalší poznámku nelze uložit."), K("Upozornění"),
               MB_OK, iconWarning);
    return 1;
  }
  uint32_t stamp = 0;
  // The clock is read before the editor opens, so the time spent typing does not shift the note's
  // stamp.
  if (stationDriver().readClock(stamp) != 0) {
    commErrorFlag = 1;
    return 1;
  }
  static char text[NOTE_TEXT_BYTES];
  text[0] = 0;
  EditField field{.x = 96,
                  .y = 250,
                  .columns = NOTE_TEXT_BYTES - 1,
                  .enabled = 1,
                  .rows = 1,
                  .text = text,
                  .liveText = text};
  PanelWindow panel(320, 240, 486, 76, K("Poznámka"));
  if (!panel) {
    showOutOfMemoryBox();
    return 1;
  }
  drawGroupBox(GroupBox{.x = 87, .y = 232, .width = 465, .height = 35, .enabled = 1});
  drawEditField(field);
  const int16_t result = runEdit(field, EDIT_KEY_ACCEPT);
  panel.close();
  // Any other way out of the editor discards the text.
  if (result == KEY_ENTER) storeNote(stamp, text);
  return 1;
}

void notesView() {
  if (noteCount < 1) return;
  drawListFrame(1);
  drawHeaderCell(13, 83, 23, K("Čas"));
  drawHeaderCell(84, 611, 95, K("Poznámka"));
  ListWindow w = listWindowAt(notesViewPosition, noteCount);
  drawNotesPage(w);
  int16_t thumb = listThumbY(w.index(), noteCount);
  drawListThumb(-1, thumb);
  for (;;) {
    const int16_t key = nextListKey(nullptr, nullptr);
    if (key == 0) continue;
    if (key == KEY_ESC) {
      notesViewPosition = static_cast<int16_t>(w.index());
      return;
    }
    const ListWindow next = listWindowKey(w, noteCount, key);
    // A key that moves nothing, such as Up on the first note, causes no redraw.
    if (next.first == w.first && next.row == w.row) continue;
    if (next.first == w.first) {
      invertListRow(w.row);
      invertListRow(next.row);
    } else {
      drawNotesPage(next);
    }
    w = next;
    const int16_t y = listThumbY(w.index(), noteCount);
    drawListThumb(thumb, y);
    thumb = y;
  }
}
