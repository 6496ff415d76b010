/*
 * Edits the nine shared calibration limits in one form. setUpFields turns the stored limits into
 * texts and builds the controls, limitKey applies each row's own range while typing, and onOk
 * compares the minimum and maximum of each pair. The texts are the only working copy:
 * calibrationLimits is assigned from them after confirmation, so leaving with another key changes
 * nothing. The texts, the edit fields and the row table share one index, which follows the order
 * of the CalibrationLimits fields.
 */
#include "calib/limits_dialog.h"

#include <cstdlib>
#include <cstring>

#include "calib/limits.h"
#include "platform/kamenicky.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

namespace {

// Nine value rows, two group boxes and the OK button.
constexpr int16_t LIMITS_FIELD_COUNT = 12;
// The form's fields that are not value rows (VALUE_OF_FIELD is -1 there).
constexpr int16_t LIMITS_POINTS_GROUP = 0;
constexpr int16_t LIMITS_FIRST_VALUE = 1;
// Follows the five point rows in fields 1 to 5 and precedes the four coefficient rows in 7 to 10.
// Moving it means changing VALUE_OF_FIELD as well.
constexpr int16_t LIMITS_COEFFICIENTS_GROUP = 6;
constexpr int16_t LIMITS_OK = 11;
constexpr int16_t LIMITS_VALUE_COUNT = 9;
constexpr int16_t LIMITS_DIGITS = 4;
constexpr int16_t LIMITS_COLUMNS = 6;

// One edit row of the dialog, in the order of the CalibrationLimits fields.
struct LimitRow {
  int16_t x, y;
  const char* label;
  int16_t boxOffset;
  // Null where the maximum on the same line carries the unit, and for α, which has none.
  const char* unitLabel;
  int16_t unitOffset;
  // The range handed to the key handler for this single value; how a minimum relates to its
  // maximum is checked only in onOk.
  float minimum, maximum;
  int16_t decimals;
};

// The edit fields keep pointers into these buffers, so they must outlive the form.
char valueTexts[LIMITS_VALUE_COUNT][EDIT_MAX_CAPACITY + 1];
EditField edits[LIMITS_VALUE_COUNT];
GroupBox groupBoxes[2];
Button okButton;
FormField fields[LIMITS_FIELD_COUNT];
// The value edited in each form field, -1 for the others.
constexpr int16_t VALUE_OF_FIELD[LIMITS_FIELD_COUNT] = {-1, 0, 1, 2, 3, 4, -1, 5, 6, 7, 8, -1};

// The index selects the row by position: value 5, for example, is the α minimum, between 0.2 and 5
// with three decimals.
const LimitRow& rowOf(int16_t value) {
  static const LimitRow rows[LIMITS_VALUE_COUNT] = {
      {191, 180, K("1: min"), 42, nullptr, 0, -100.0f, 100.0f, 0},
      {307, 180, K("max"), 26, K("% rozsahu"), 90, -100.0f, 100.0f, 0},
      {191, 200, K("2: min"), 42, nullptr, 0, 0.0f, 200.0f, 0},
      {307, 200, K("max"), 26, K("% rozsahu"), 90, 0.0f, 200.0f, 0},
      {191, 220, K("Min. vzdálenost bodů"), 142, K("% rozsahu"), 206, 1.0f, 100.0f, 0},
      {191, 267, K("α: min"), 42, nullptr, 0, 0.2f, 5.0f, 3},
      {307, 267, K("max"), 26, nullptr, 0, 0.2f, 5.0f, 3},
      {191, 287, K("ß: min"), 42, nullptr, 0, -100.0f, 100.0f, 0},
      {307, 287, K("max"), 26, K("% rozsahu"), 90, -100.0f, 100.0f, 0},
  };
  return rows[value];
}

// The key callback receives only the field, so its index is found by comparing addresses; -1 means
// the field is not one of these rows.
int16_t valueIndexOf(const EditField* f) {
  for (int16_t i = 0; i < LIMITS_VALUE_COUNT; ++i)
    if (f == &edits[i]) return i;
  return -1;
}

float valueOf(int16_t i) {
  // Starting at zero gives a defined result for a text from which no number can be read.
  float v = 0.0f;
  readFloatText(valueTexts[i], v);
  return v;
}

int16_t limitKey(EditField* f, int16_t* key) {
  const int16_t i = valueIndexOf(f);
  if (i < 0) return 0;
  const LimitRow& row = rowOf(i);
  numberFieldKey(f, key, row.minimum, row.maximum, LIMITS_DIGITS, row.decimals);
  return 0;
}

// The values are matched to the struct by position. All are floats, so the compiler would not
// notice two that were swapped.
CalibrationLimits limitsFromTexts() {
  return {valueOf(0), valueOf(1), valueOf(2), valueOf(3), valueOf(4),
          valueOf(5), valueOf(6), valueOf(7), valueOf(8)};
}

int16_t onOk(FormField*, int16_t*, int16_t) {
  static const char* const messages[4] = {
      K("Minimum bodu 1 musí být menší\r\nnež maximum."),
      K("Minimum bodu 2 musí být menší\r\nnež maximum."),
      K("Minimum koeficientu α musí být menší\r\nnež maximum."),
      K("Minimum koeficientu ß musí být menší\r\nnež maximum."),
  };
  // Checks what is typed now, not the stored limits. The minimum point distance has no partner and
  // takes no part.
  const int16_t conflict = calibrationLimitsConflict(limitsFromTexts());
  if (conflict == 0) return 1;
  // Conflict codes start at 1 and messages at 0. A point 2 minimum of 150 with a maximum of 120
  // gives code 2 and so messages[1].
  messageBox(messages[conflict - 1], K("Upozornění"), MB_OK, iconWarning);
  return 0;
}

void setUpFields() {
  const CalibrationLimits& l = calibrationLimits;
  const float values[LIMITS_VALUE_COUNT] = {l.point1Min, l.point1Max,        l.point2Min,
                                            l.point2Max, l.minPointDistance, l.alphaMin,
                                            l.alphaMax,  l.betaMin,          l.betaMax};
  for (int16_t i = 0; i < LIMITS_VALUE_COUNT; ++i) {
    const LimitRow& row = rowOf(i);
    formatNumberText(valueTexts[i], values[i], LIMITS_DIGITS, row.decimals);
    EditField& e = edits[i];
    // The fields are static, so this clears whatever the previous run left in them.
    e = EditField{};
    e.boxOffset = row.boxOffset;
    e.unitOffset = row.unitOffset;
    e.columns = LIMITS_COLUMNS;
    e.rows = 1;
    e.enabled = 1;
    e.label = row.label;
    e.unitLabel = row.unitLabel;
    e.onKey = limitKey;
    // Both pointers name the same buffer, the one valueOf reads.
    e.text = valueTexts[i];
    e.liveText = valueTexts[i];
  }
  groupBoxes[0] = GroupBox{.x = 180,
                           .y = 162,
                           .width = 279,
                           .height = 75,
                           .enabled = 1,
                           .caption = K("Kalibrační body")};
  groupBoxes[1] = GroupBox{.x = 180,
                           .y = 249,
                           .width = 279,
                           .height = 55,
                           .enabled = 1,
                           .caption = K("Koeficienty α,ß")};
  okButton = Button{.x = 290, .y = 316, .width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  // Fills only the value rows; the entries marked -1 are set one by one below. Field 7, for
  // example, takes value 5 and its position 191, 267.
  for (int16_t f = 0; f < LIMITS_FIELD_COUNT; ++f) {
    const int16_t v = VALUE_OF_FIELD[f];
    if (v >= 0)
      fields[f] = FormField{
          .x = rowOf(v).x, .y = rowOf(v).y, .kind = FIELD_EDIT, .enabled = 1, .control = &edits[v]};
  }
  fields[LIMITS_POINTS_GROUP] = FormField{
      .x = 180, .y = 162, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &groupBoxes[0]};
  fields[LIMITS_COEFFICIENTS_GROUP] = FormField{
      .x = 180, .y = 249, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &groupBoxes[1]};
  fields[LIMITS_OK] = FormField{.x = 290,
                                .y = 316,
                                .kind = FIELD_BUTTON,
                                .enabled = 1,
                                .count = FORM_DEFAULT_BUTTON,
                                .onEvent = onOk,
                                .control = &okButton};
}

}  // namespace

void editCalibrationLimits() {
  // Must run on each opening, because the texts may still hold entries from a run that was left
  // without confirming.
  setUpFields();
  PanelWindow panel(320, 240, 300, 216, K("Kalibrace - omezení hodnot"));
  if (!panel) return;
  int16_t current = LIMITS_FIRST_VALUE;
  const int16_t key = runForm(fields, &current, LIMITS_FIELD_COUNT, nullptr);
  if (key == KEY_ENTER || key == KEY_CTRL_ENTER) {
    // The limits are read back from the texts, so a value keeps only the decimals its row
    // displays, even if nobody touched it.
    calibrationLimits = limitsFromTexts();
    panel.close();
    saveConfiguration();
    return;
  }
}
