#pragma once
// The edit field: a boxed text of one or more rows, edited in insert or
// overwrite mode, with a per-field key filter.

#include <cstdint>

struct EditField;

// Called with the starting key and then with every key; may change *key:
// 0 = ignore it, EDIT_KEY_ACCEPT = accept the text and leave,
// editCursorKey(n) = move the cursor to position n, anything else is a key.
using EditKeyRoutine = int16_t (*)(EditField* field, int16_t* key);

// Every member has a default, so a table names only what it sets.
struct EditField {
  int16_t x = 0, y = 0;   // y is the vertical middle of the first text row
  int16_t boxOffset = 0;  // the box starts at x + boxOffset
  int16_t unitOffset = 0;
  int16_t columns = 0;  // box width in 8-pixel columns
  int16_t enabled = 0;
  int16_t rows = 0;  // capacity = columns * rows characters
  const char* label = nullptr;
  const char* unitLabel = nullptr;
  EditKeyRoutine onKey = nullptr;
  char* text = nullptr;      // capacity + 1 bytes
  char* liveText = nullptr;  // the working copy while an edit runs
};

constexpr int16_t EDIT_KEY_ACCEPT = -1;
constexpr int16_t EDIT_MAX_CAPACITY = 80;

constexpr int16_t editCursorKey(int16_t position) {
  return static_cast<int16_t>(0x8000 | (position & 0xFF));
}

inline int16_t editCapacity(const EditField& f) {
  const int capacity = f.columns * f.rows;
  return static_cast<int16_t>(capacity < 0                   ? 0
                              : capacity > EDIT_MAX_CAPACITY ? EDIT_MAX_CAPACITY
                                                             : capacity);
}

// The keys the edit line itself handles: Ins, Del, Backspace, Left, Right,
// Home, End.
bool isEditingKey(int16_t key);

// Returns 13 (accepted), 27 (abandoned, text unchanged) or 0 (accepted through
// EDIT_KEY_ACCEPT, or a starting key of 0 or below other than -1).
int16_t runEdit(EditField& field, int16_t startKey);
void drawEditField(EditField& field);

// The text, blanks aside, as exactly one number (no range check).
bool readFloatText(const char* text, float& value);

// Number fields with a sign. The text, blanks aside, as exactly one number
// within lo..hi.
bool readNumberField(const char* text, float lo, float hi, float& value);
// Their key check: the starting key strips the blanks; digits, '.', '-' and the
// editing keys pass; Enter passes only with a number readNumberField takes,
// and the text is then rewritten with formatNumberText; other keys become 0.
void numberFieldKey(EditField* field, int16_t* key, float lo, float hi, int16_t digits,
                    int16_t decimals);
/// The same rule with its choices named: whether '-' may be typed, and the
/// font the field is drawn in (its formatter's filler codes follow it).
constexpr int16_t NUMBER_FIELD_BOLD = 0;    // formatNumberText
constexpr int16_t NUMBER_FIELD_NORMAL = 1;  // formatNumberField
struct NumberFieldRule {
  float lo = 0.0f;
  float hi = 0.0f;
  int16_t digits = 7;
  int16_t decimals = 0;
  bool minusAllowed = true;
  int16_t font = NUMBER_FIELD_BOLD;
};
void numberFieldKey(EditField* field, int16_t* key, const NumberFieldRule& rule);
// The keys a number field lets through as typed: digits, '.', '-' and the
// editing keys (Enter is each field's own check).
bool isNumberFieldKey(int16_t key);

// fontBold text broken before any character that would pass width pixels;
// lines 14 pixels apart, the rest of each line filled LightGrey (bg -1 =
// transparent, and then nothing is filled).
void drawWrappedText(int16_t x, int16_t y, int16_t width, const char* text, int16_t fg, int16_t bg);
