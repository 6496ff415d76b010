/*
 * Draws boxed text and edits it key by key. One layout walk decides the line breaks for drawing,
 * for clearing unused rows and for finding the cursor's cell, so the three agree. An edit runs on
 * a working copy that reaches the field's own text only when accepted; until then liveText points
 * at the copy, which lets a field's key routine read or rewrite it. The cursor has to be taken off
 * before the text or its position changes and put back after the redraw. The number helpers at the
 * end are such key routines, built on a strict text-to-number check.
 */
#include "ui/edit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx.h"
#include "gfx/text.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/keys.h"

namespace {

// The pitch leaves two pixels below each 12-pixel row; the insert cursor's line is drawn in the
// first of them.
constexpr int16_t ROW_PITCH = 14;
constexpr int16_t ROW_HEIGHT = 12;
constexpr int16_t COLUMN_WIDTH = 8;
// Width of the cursor's cell behind the last character, where there is no glyph to measure.
constexpr int16_t END_CELL_WIDTH = 7;

struct Cell {
  int16_t x, y, width;
};

// Walks the wrapped layout of text: calls place(index, x, y, width) for every
// character and returns the cell that follows the text.
template <typename Place>
Cell layoutText(int16_t x, int16_t y, int16_t width, const char* text, Place place) {
  int16_t cx = x, cy = y;
  for (int i = 0; text[i] != 0; ++i) {
    // The cast keeps character codes from 128 up positive where char is signed.
    const int16_t w = charWidth(static_cast<uint8_t>(text[i]), fontBold);
    // With width 240, a glyph 8 wide at offset 236 would end at 244, so it moves to the next row
    // and the 4 pixels left are reported with index -1. The test cx > x places at least one
    // character in each row, even one wider than the row.
    if (cx > x && cx - x + w > width) {
      place(-1, cx, cy, static_cast<int16_t>(x + width - cx));  // the rest of the row
      cx = x;
      cy = static_cast<int16_t>(cy + ROW_PITCH);
    }
    place(i, cx, cy, w);
    cx = static_cast<int16_t>(cx + w);
  }
  // The end cell wraps by the same rule: in a width of 240, text ending at 233 keeps the cursor in
  // its row, while text ending at 234 sends it to the next.
  if (cx > x && cx - x + END_CELL_WIDTH > width) {
    place(-1, cx, cy, static_cast<int16_t>(x + width - cx));
    return {x, static_cast<int16_t>(cy + ROW_PITCH), END_CELL_WIDTH};
  }
  place(-1, cx, cy, static_cast<int16_t>(x + width - cx));
  return {cx, cy, END_CELL_WIDTH};
}

// Skips the zero width that a row filled to its last pixel reports. The corners given to fillRect
// are inclusive, hence the - 1.
void fillRowRest(int16_t x, int16_t y, int16_t width) {
  if (width > 0)
    fillRect(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + ROW_HEIGHT - 1),
             LightGrey);
}

int16_t textOriginX(const EditField& f) {
  return static_cast<int16_t>(f.x + f.boxOffset + 5);
}
int16_t textOriginY(const EditField& f) {
  return static_cast<int16_t>(f.y - 6);
}
int16_t boxWidth(const EditField& f) {
  return static_cast<int16_t>(COLUMN_WIDTH * f.columns);
}

// The text of the field and the empty rows of its box below it.
void drawFieldText(const EditField& f, const char* text, int16_t fg, int16_t bg, int16_t dx,
                   int16_t dy) {
  const auto ox = static_cast<int16_t>(textOriginX(f) + dx);
  const auto oy = static_cast<int16_t>(textOriginY(f) + dy);
  drawWrappedText(ox, oy, boxWidth(f), text, fg, bg);
  // A transparent pass must leave the background alone, so it clears no rows.
  if (bg < 0) return;
  // Even an empty text reports row 0 once, so clearing starts at row 1 at the earliest. In a field
  // of three rows with text up to cy - oy = 14, lastRow is 1 and row 2 is filled.
  int16_t lastRow = 0;
  layoutText(ox, oy, boxWidth(f), text, [&](int, int16_t, int16_t cy, int16_t) {
    lastRow = static_cast<int16_t>((cy - oy) / ROW_PITCH);
  });
  for (int16_t r = static_cast<int16_t>(lastRow + 1); r < f.rows; ++r)
    fillRowRest(ox, static_cast<int16_t>(oy + ROW_PITCH * r), boxWidth(f));
}

void drawEngravable(int16_t x, int16_t y, const char* text, bool enabled) {
  if (text == nullptr) return;
  if (enabled) {
    drawHLine(x, static_cast<int16_t>(x + textWidth(text, fontNormal)), static_cast<int16_t>(y + 6),
              LightGrey);
    drawText(x, static_cast<int16_t>(y - 6), text, fontNormal, Black, LightGrey);
  } else {
    drawVLine(x, static_cast<int16_t>(y - 6), static_cast<int16_t>(y + 6), LightGrey);
    // A disabled label is a pale copy one pixel right and down with the grey text over it. The
    // grey pass is transparent, because a filled background would wipe out the pale edge.
    drawText(static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 5), text, fontNormal, PaleGrey,
             LightGrey);
    drawText(x, static_cast<int16_t>(y - 6), text, fontNormal, Grey, -1);
  }
}

// Finds where position p is drawn. Row rests carry index -1 and do not match a position from 0 up;
// a p behind the text gives the end cell.
Cell cellAt(const EditField& f, const char* text, int16_t p) {
  Cell found{0, 0, 0};
  bool seen = false;
  const Cell end = layoutText(textOriginX(f), textOriginY(f), boxWidth(f), text,
                              [&](int i, int16_t cx, int16_t cy, int16_t w) {
                                if (i == p) {
                                  found = {cx, cy, w};
                                  seen = true;
                                }
                              });
  return seen ? found : end;
}

struct EditState {
  EditField& field;
  // An insert into 80 characters moves the terminator to index 81 before the text is cut back, so
  // 82 bytes are needed.
  char work[EDIT_MAX_CAPACITY + 2];  // one more for an insert at capacity
  int16_t capacity;
  int16_t p = 0;
  bool insert = true;

  int16_t length() const { return static_cast<int16_t>(std::strlen(work)); }

  // Where the cursor was drawn: a key routine may rewrite the text before the
  // cursor is removed, and it must go from where it is, not from the new layout.
  bool cursorShown = false;
  bool cursorInsert = true;
  Cell cursorCell{0, 0, 0};

  void drawCursor(bool shown) {
    // The overwrite cursor is drawn by inverting pixels, so drawing it twice would remove it. This
    // test makes repeated calls harmless.
    if (shown == cursorShown) return;
    if (shown) {
      cursorCell = cellAt(field, work, p);
      cursorInsert = insert;
    }
    cursorShown = shown;
    const Cell c = cursorCell;
    const auto x2 = static_cast<int16_t>(c.x + c.width - 1);
    if (cursorInsert) {
      drawHLine(c.x, x2, static_cast<int16_t>(c.y + ROW_HEIGHT), shown ? Black : LightGrey);
    } else {
      xorRect(c.x, c.y, x2, static_cast<int16_t>(c.y + ROW_HEIGHT - 1), 3);
    }
  }
  void redraw() { drawFieldText(field, work, Black, LightGrey, 0, 0); }
  // Used at the start and again on Esc, when it brings back the field's untouched text. strncpy
  // adds no terminator if the text fills the capacity.
  void copyFromField() {
    std::strncpy(work, field.text, static_cast<size_t>(capacity));
    work[capacity] = 0;
  }
  void accept() {
    drawCursor(false);
    std::memcpy(field.text, work, static_cast<size_t>(length()) + 1);
    redraw();
  }
};

bool passesWithoutFilter(int16_t key) {
  if ((key >= 32 && key <= 126) || (key >= 128 && key <= 254)) return true;
  return key == KEY_ENTER || key == KEY_ESC || isEditingKey(key);
}

// Recognises editCursorKey values by their high byte: position 5 arrives as 0x8005, which is
// negative as int16_t. EDIT_KEY_ACCEPT is 0xFFFF and does not match.
bool isCursorKey(int16_t key) {
  return (static_cast<uint16_t>(key) & 0xFF00) == 0x8000;
}

}  // namespace

void drawWrappedText(int16_t x, int16_t y, int16_t width, const char* text, int16_t fg,
                     int16_t bg) {
  layoutText(x, y, width, text, [&](int i, int16_t cx, int16_t cy, int16_t w) {
    if (i >= 0) {
      drawChar(cx, cy, static_cast<uint8_t>(text[i]), fontBold, fg, bg);
    } else if (bg >= 0) {
      fillRowRest(cx, cy, w);
    }
  });
}

void drawEditField(EditField& f) {
  const int16_t capacity = editCapacity(f);
  // Text beyond the capacity is cut in the field's own buffer, not just on the screen.
  if (f.text != nullptr && static_cast<int16_t>(std::strlen(f.text)) > capacity)
    f.text[capacity] = 0;
  drawEngravable(f.x, f.y, f.label, f.enabled != 0);
  const auto bx = static_cast<int16_t>(f.x + f.boxOffset);
  // For one row the frame runs from y - 8 to y + 8 around text 12 pixels high; each further row
  // adds 14.
  drawSunkenFrame(bx, static_cast<int16_t>(f.y - 8), static_cast<int16_t>(bx + boxWidth(f) + 8),
                  static_cast<int16_t>(f.y + ROW_PITCH * f.rows - 6));
  const char* text = f.text != nullptr ? f.text : "";
  if (f.enabled) {
    drawFieldText(f, text, Black, LightGrey, 0, 0);
  } else {
    drawFieldText(f, text, PaleGrey, LightGrey, 1, 1);
    drawFieldText(f, text, Grey, -1, 0, 0);
  }
  drawEngravable(static_cast<int16_t>(f.x + f.unitOffset), f.y, f.unitLabel, f.enabled != 0);
}

// The starting key goes through onKey first. Enter or EDIT_KEY_ACCEPT opens the existing text with
// the cursor at its start; another positive key replaces the whole text, so starting "12" with '7'
// gives "7".
int16_t runEdit(EditField& f, int16_t startKey) {
  EditState e{f, {}, editCapacity(f)};
  e.copyFromField();
  // The working copy is a local of this call, so every return below must first point liveText back
  // at f.text.
  f.liveText = e.work;
  int16_t key = startKey;
  if (f.onKey != nullptr) f.onKey(&f, &key);
  if (key == KEY_ENTER || key == EDIT_KEY_ACCEPT) {
    e.redraw();
  } else if (key <= 0) {
    f.liveText = f.text;
    return 0;
  } else {
    e.work[0] = static_cast<char>(key & 0xFF);
    e.work[e.capacity > 0 ? 1 : 0] = 0;
    e.p = f.columns < 2 ? 0 : 1;
    // The cursor stays within the last character place; in a field of one column it remains at 0.
    if (e.p > e.capacity - 1) e.p = static_cast<int16_t>(e.capacity > 0 ? e.capacity - 1 : 0);
    e.redraw();
  }
  e.drawCursor(true);

  for (;;) {
    if (idleHook != nullptr) idleHook();
    key = getKey();
    if (f.onKey != nullptr) {
      f.onKey(&f, &key);
      if (isCursorKey(key)) {
        // The wanted position is limited to the text's end: 5 in "abc" becomes 3. The key is then
        // cleared so that it is not taken for a character.
        int16_t n = static_cast<int16_t>(key & 0xFF);
        if (n > e.length()) n = e.length();
        // Limited by the capacity, not by one row: an error in the second row
        // of a two-row field still gets the cursor.
        if (n > e.capacity - 1) n = static_cast<int16_t>(e.capacity - 1);
        if (n < 0) n = 0;
        e.drawCursor(false);
        e.p = n;
        e.drawCursor(true);
        key = 0;
      }
    } else if (!passesWithoutFilter(key)) {
      key = 0;
    }
    if (key == 0) continue;

    const int16_t len = e.length();
    switch (key) {
      case KEY_ENTER:
        e.accept();
        f.liveText = f.text;
        return KEY_ENTER;
      case EDIT_KEY_ACCEPT:
        e.accept();
        f.liveText = f.text;
        return 0;
      case KEY_ESC:
        e.drawCursor(false);
        e.copyFromField();
        e.redraw();
        f.liveText = f.text;
        return KEY_ESC;
      case KEY_LEFT:
      case KEY_RIGHT:
      case KEY_HOME:
      case KEY_END: {
        int16_t p = e.p;
        if (key == KEY_LEFT && p >= 1) --p;
        if (key == KEY_RIGHT && p < len && p < e.capacity - 1) ++p;
        if (key == KEY_HOME) p = 0;
        // With capacity 12, End goes to 7 in a text of 7 characters, but to 11 in a full one.
        if (key == KEY_END) p = len < e.capacity - 1 ? len : static_cast<int16_t>(e.capacity - 1);
        if (p < 0) p = 0;
        e.drawCursor(false);
        e.p = p;
        e.drawCursor(true);
        break;
      }
      case KEY_INS:
        e.drawCursor(false);
        e.insert = !e.insert;
        e.drawCursor(true);
        break;
      case KEY_DEL:
        if (e.p < len) {
          e.drawCursor(false);
          // The count includes the terminator: in "abcd" with p = 1, the three bytes "cd" and NUL
          // move down, giving "acd".
          std::memmove(e.work + e.p, e.work + e.p + 1, static_cast<size_t>(len - e.p));
          e.redraw();
          e.drawCursor(true);
        }
        break;
      case KEY_BACKSPACE:
        if (e.p >= 1) {
          e.drawCursor(false);
          std::memmove(e.work + e.p - 1, e.work + e.p, static_cast<size_t>(len - e.p + 1));
          --e.p;
          e.redraw();
          e.drawCursor(true);
        }
        break;
      default: {
        const char c = static_cast<char>(key & 0xFF);
        if (e.capacity <= 0 || c == 0) break;
        e.drawCursor(false);
        // Overwriting behind the last character also takes this branch, because the terminator
        // must move along.
        if (e.insert || e.p >= len) {
          // In insert mode the last character falls off at capacity.
          std::memmove(e.work + e.p + 1, e.work + e.p, static_cast<size_t>(len - e.p + 1));
          e.work[e.p] = c;
          // With capacity 4, typing x at position 1 of "abcd" first gives "axbcd", and this cuts
          // it to "axbc".
          e.work[e.capacity] = 0;
        } else {
          e.work[e.p] = c;
        }
        // At the last place the cursor stops, so further typing replaces the last character.
        if (e.p < e.capacity - 1) ++e.p;
        e.redraw();
        e.drawCursor(true);
        break;
      }
    }
  }
}

bool isEditingKey(int16_t key) {
  switch (key) {
    case KEY_INS:
    case KEY_DEL:
    case KEY_BACKSPACE:
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END:
      return true;
    default:
      return false;
  }
}

bool readFloatText(const char* text, float& value) {
  char buf[EDIT_MAX_CAPACITY + 1];
  std::strncpy(buf, text, EDIT_MAX_CAPACITY);
  buf[EDIT_MAX_CAPACITY] = 0;
  stripBlanks(buf);
  // Needed because strtof stops at once on an empty text, and the end test below would then accept
  // it as 0.
  if (buf[0] == 0) return false;
  char* end = nullptr;
  const float v = std::strtof(buf, &end);
  // The number must use up the text: "1.5" passes, "1.5x" and "1-2" do not. On failure value keeps
  // its old contents.
  if (end == nullptr || *end != 0) return false;
  value = v;
  return true;
}

bool readNumberField(const char* text, float lo, float hi, float& value) {
  float v = 0.0f;
  // Written as a negated range so that NaN, which strtof can return, is refused too: both
  // comparisons are false for it.
  if (!readFloatText(text, v) || !(v >= lo && v <= hi)) return false;
  value = v;
  return true;
}

void numberFieldKey(EditField* field, int16_t* key, float lo, float hi, int16_t digits,
                    int16_t decimals) {
  numberFieldKey(field, key, NumberFieldRule{.lo = lo, .hi = hi, .digits = digits, .decimals = decimals});
}

void numberFieldKey(EditField* field, int16_t* key, const NumberFieldRule& rule) {
  char* text = field->liveText;
  switch (*key) {
    case EDIT_KEY_ACCEPT:
      stripBlanks(text);
      return;
    // A refused number turns Enter into 0, which keeps the edit running. An accepted one is
    // reformatted in the working copy first, so runEdit then stores the formatted text.
    case KEY_ENTER: {
      float value = 0.0f;
      if (!readNumberField(text, rule.lo, rule.hi, value)) {
        *key = 0;
      } else if (rule.font == NUMBER_FIELD_NORMAL) {
        formatNumberField(text, value, rule.digits, rule.decimals);
      } else {
        formatNumberText(text, value, rule.digits, rule.decimals);
      }
      return;
    }
    default:
      if (!isNumberFieldKey(*key) || (*key == '-' && !rule.minusAllowed)) *key = 0;
      return;
  }
}

bool isNumberFieldKey(int16_t key) {
  // Esc is included so that the field can be left while its text is not a valid number.
  return (key >= '0' && key <= '9') || key == '.' || key == '-' || key == KEY_ESC ||
         isEditingKey(key);
}
