/*
 * Lets the user choose a calibratable channel and set the line Xk = α.Xm + ß for it, from two
 * measured points or by typing the coefficients. calibrateChannels alternates between the channel
 * list and calibrationDialog, which loads the channel into one shared Dialog object, runs the form
 * on it and writes the result back only after Enter or Ctrl+Enter. Until then the form's routines
 * change nothing but that object, so leaving in another way keeps the channel as it was. While the
 * form runs, the idle hook redraws the live values; it has to be put back on the way out.
 */
#include "calib/calibration_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fixed_text.h"
#include "calib/calibration_math.h"
#include "calib/events.h"
#include "config/config.h"
#include "data/processing.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/system.h"

namespace {

// The form's fields by position.
constexpr int16_t FIELD_MEASURED_GROUP = 0;
constexpr int16_t FIELD_CORRECTED_GROUP = 1;
constexpr int16_t FIELD_POINTS_GROUP = 2;
constexpr int16_t FIELD_MEASURED1 = 3;
constexpr int16_t FIELD_REFERENCE1 = 4;
constexpr int16_t FIELD_MEASURED2 = 5;
constexpr int16_t FIELD_REFERENCE2 = 6;
constexpr int16_t FIELD_COEFFICIENTS_GROUP = 7;
constexpr int16_t FIELD_ALPHA_EDIT = 8;
constexpr int16_t FIELD_BETA_EDIT = 9;
constexpr int16_t FIELD_IDENTITY_BUTTON = 10;
constexpr int16_t FIELD_POINT1_BUTTON = 11;
constexpr int16_t FIELD_POINT2_BUTTON = 12;
constexpr int16_t FIELD_COMPUTE_BUTTON = 13;
constexpr int16_t FIELD_OK = 14;
// Size of Dialog::fields and the count given to runForm. setUpDialog fills every position below
// it, so a new field needs a constant, a larger count and an entry there.
constexpr int16_t FIELD_COUNT = 15;
constexpr int16_t VALUE_DIGITS = 7;
constexpr int16_t ALPHA_DIGITS = 4;
constexpr int16_t ALPHA_DECIMALS = 3;
constexpr int16_t ELECTRICAL_DIGITS = 4;
constexpr int16_t ELECTRICAL_DECIMALS = 2;
constexpr int16_t SEGMENT_BASE = 0x40;
constexpr int16_t SEGMENT_PITCH = 12;
// Names are cut to this many characters in both the channel list and the dialog title.
constexpr int16_t NAME_SHOWN = 8;

// The three live boxes: electrical input, Xm, Xk.
struct ValueBox {
  int16_t x, y, digits;
};
// The order is shared with the value and decimals arrays in drawLiveValues and the units in
// drawValueBoxes; a change here has to be made in all of them.
constexpr ValueBox VALUE_BOXES[3] = {
    {194, 155, ELECTRICAL_DIGITS}, {331, 155, VALUE_DIGITS}, {331, 215, VALUE_DIGITS}};

// The edit fields point at the text buffers of this same object, and the form fields at its
// controls, so a copy would still refer to the original. The one instance is reused for every
// channel.
struct Dialog {
  int16_t channel;
  int16_t decimals;
  float measured[2];
  char measuredText[2][EDIT_MAX_CAPACITY + 1];  // empty: the point is not taken
  float reference[2];
  char referenceText[2][EDIT_MAX_CAPACITY + 1];
  float alphaEdit, betaEdit;
  char alphaText[EDIT_MAX_CAPACITY + 1];
  char betaText[EDIT_MAX_CAPACITY + 1];
  // Goes into the calibration event: 0 only when the present coefficients come from onCompute, 1
  // when they were typed, reset to identity or simply loaded from the channel.
  int16_t coefficientsByHand;
  // 1 while a point or reference value is newer than the last computation. onOk then asks before
  // leaving; computing or resetting to identity clears it.
  int16_t pointsPending;
  CalibrationScale scale;
  char units[CHANNEL_UNITS_SIZE];
  EditField measuredFields[2];
  EditField referenceFields[2];
  EditField alphaField, betaField;
  GroupBox groups[4];
  Button buttons[5];
  FormField fields[FIELD_COUNT];
  char shown[3][24];     // the live digits last drawn in each box ("" = none yet)
  float shownValues[3];  // and the values they were formatted from
  HookRoutine outerIdle;
};
Dialog dialog;

void liveTick();

// Boxes of the dialog run with the outer idle routine, not the live values.
int16_t box(const char* text, const char* title, int16_t kind, const Icon& icon) {
  // liveTick draws at fixed screen positions whatever lies there, so it is taken off the hook
  // while a message box is up and put back once the box has answered.
  idleHook = dialog.outerIdle;
  const int16_t answer = messageBox(text, title, kind, icon);
  idleHook = liveTick;
  return answer;
}

void warn(const char* text) {
  box(text, K("Upozornění"), MB_OK, iconWarning);
}

bool confirmedWarning(const char* text) {
  // Only the answer 1 counts as yes; any other way out of the box is a no, and the callers then
  // leave the step undone.
  return box(text, K("Upozornění"), MB_YESNO_NO, iconWarning) == 1;
}

bool confirmedQuestion(const char* text) {
  return box(text, K("Kontrolní dotaz"), MB_YESNO_NO, iconQuestion) == 1;
}

float electricalValue(const ChannelConfig& c) {
  // A channel without a valid input number shows 0 instead of reading outside the input arrays.
  if (c.inputNumber < 0 || c.inputNumber >= INPUT_COUNT) return 0.0f;
  return c.inputSignal == SIGNAL_CURRENT ? inputMilliamps[c.inputNumber]
                                         : inputVolts[c.inputNumber];
}

float presentMeasured() {
  return measuredValues[dialog.channel];
}

void drawLiveValues() {
  const float xm = presentMeasured();
  // The third value uses the coefficients being edited, not those stored in the channel, so the Xk
  // box previews the calibration before it is accepted.
  const float values[3] = {electricalValue(channels[dialog.channel]), xm,
                           dialog.alphaEdit * xm + dialog.betaEdit};
  const int16_t decimals[3] = {ELECTRICAL_DECIMALS, dialog.decimals, dialog.decimals};
  for (int i = 0; i < 3; ++i) {
    // Most idle passes bring no new sample: the same bits, the same digits.
    if (dialog.shown[i][0] != 0 &&
        std::memcmp(&values[i], &dialog.shownValues[i], sizeof values[i]) == 0)
      continue;
    // Noted before the digits are compared, so a change too small to see is formatted only once.
    dialog.shownValues[i] = values[i];
    char digits[24];
    formatSegmentDigits(digits, values[i], VALUE_BOXES[i].digits, decimals[i], SEGMENT_BASE);
    // Different values can give the same digits, such as 20.001 and 20.002 at two decimals; the
    // box is then left alone and not drawn again.
    if (std::strcmp(digits, dialog.shown[i]) == 0) continue;
    drawText(static_cast<int16_t>(VALUE_BOXES[i].x + 6), static_cast<int16_t>(VALUE_BOXES[i].y + 5),
             digits, fontDigits, LightRed, Black);
    std::memcpy(dialog.shown[i], digits, sizeof digits);
  }
}

void liveTick() {
  // The outer routine runs first, so anything it updates is drawn in this same pass. There may be
  // none.
  if (dialog.outerIdle != nullptr) dialog.outerIdle();
  drawLiveValues();
}

void drawValueBoxes() {
  const ChannelConfig& c = channels[dialog.channel];
  const char* units[3] = {c.inputSignal == SIGNAL_CURRENT ? "mA" : "V ", dialog.units,
                          dialog.units};
  for (int i = 0; i < 3; ++i) {
    const ValueBox& b = VALUE_BOXES[i];
    // The width follows the number of digits: the electrical box with 4 ends at 194 + 48 + 30 =
    // 272, the others with 7 at 331 + 84 + 30 = 445.
    const auto right = static_cast<int16_t>(b.x + SEGMENT_PITCH * b.digits + 30);
    drawSunkenPanel(b.x, b.y, right, static_cast<int16_t>(b.y + 29), Black);
    drawText(static_cast<int16_t>(right + 8), static_cast<int16_t>(b.y + 15 - 6), units[i],
             fontNormal, Black, -1);
    // The fresh panel has covered the old digits. Without this, digits remembered from the last
    // opening could match the new ones and the box would stay black.
    dialog.shown[i][0] = 0;
  }
}

bool readNumber(const char* text, float& value) {
  float v = 0.0f;
  // Infinity and NaN are refused along with unreadable text, and value is left untouched, so they
  // cannot reach the bounds check or the coefficients.
  if (!readFloatText(text, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void formatCoefficients() {
  formatNumberText(dialog.alphaText, dialog.alphaEdit, ALPHA_DIGITS, ALPHA_DECIMALS);
  formatNumberText(dialog.betaText, dialog.betaEdit, VALUE_DIGITS, dialog.decimals);
}

void redrawCoefficients() {
  // The edit fields show these very buffers, so the texts must be formatted before the fields are
  // drawn.
  formatCoefficients();
  drawFormField(dialog.fields[FIELD_ALPHA_EDIT]);
  drawFormField(dialog.fields[FIELD_BETA_EDIT]);
}

// The four typed values: which one an edit field holds.
int16_t typedFieldOf(const EditField* f) {
  // A field is known by its address within the dialog object. The measured fields give -1, as
  // nothing can be typed into them.
  if (f == &dialog.referenceFields[0]) return CAL_FIELD_REFERENCE1;
  if (f == &dialog.referenceFields[1]) return CAL_FIELD_REFERENCE2;
  if (f == &dialog.alphaField) return CAL_FIELD_ALPHA;
  if (f == &dialog.betaField) return CAL_FIELD_BETA;
  return -1;
}

// Shared by typed and computed values, so both put the same question. Beta is the default case.
const char* outsideQuestion(int16_t field) {
  switch (field) {
    case CAL_FIELD_REFERENCE1:
      return K("Kalibrační bod 1 leží mimo zadané\r\nhranice. Pokračovat ?");
    case CAL_FIELD_REFERENCE2:
      return K("Kalibrační bod 2 leží mimo zadané\r\nhranice. Pokračovat ?");
    case CAL_FIELD_ALPHA:
      return K("Hodnota koeficientu α leží mimo zadané\r\nhranice. Pokračovat ?");
    default:
      return K("Hodnota koeficientu ß leží mimo zadané\r\nhranice. Pokračovat ?");
  }
}

void storeTyped(int16_t field, float v, char* text) {
  switch (field) {
    case CAL_FIELD_REFERENCE1:
    case CAL_FIELD_REFERENCE2:
      // The field constant doubles as the index of the point, which requires the two reference
      // constants to be 0 and 1.
      dialog.reference[field] = v;
      // The typed text is replaced by the number in the field's standard form, so that what is
      // shown agrees with the decimals in use.
      formatNumberText(text, v, VALUE_DIGITS, dialog.decimals);
      dialog.pointsPending = 1;
      break;
    case CAL_FIELD_ALPHA:
      dialog.alphaEdit = v;
      formatNumberText(text, v, ALPHA_DIGITS, ALPHA_DECIMALS);
      dialog.coefficientsByHand = 1;
      break;
    default:
      dialog.betaEdit = v;
      formatNumberText(text, v, VALUE_DIGITS, dialog.decimals);
      dialog.coefficientsByHand = 1;
      break;
  }
}

// Always returns 0; a key is refused by setting *key to 0. Enter passes on only if the text is a
// finite number within the limits, or one in the questionable range that the user confirms. The
// value is stored before Enter passes on.
int16_t typedKey(EditField* f, int16_t* key) {
  const int16_t field = typedFieldOf(f);
  const int16_t k = *key;
  if (field < 0) return 0;
  if (k == EDIT_KEY_ACCEPT) {
    stripBlanks(f->liveText);
    return 0;
  }
  if (k == KEY_ENTER) {
    float v = 0.0f;
    const int16_t where = readNumber(f->liveText, v)
                              ? calibrationBoundsCheck(calibrationFieldBounds(dialog.scale, field), v)
                              : CAL_REFUSED;
    if (where == CAL_REFUSED || (where == CAL_ASK && !confirmedWarning(outsideQuestion(field)))) {
      *key = 0;
      return 0;
    }
    storeTyped(field, v, f->liveText);
    return 0;
  }
  // Keys that have no place in a number field are dropped here, before they can alter the text.
  if (!isNumberFieldKey(k)) *key = 0;
  return 0;
}

int16_t takePoint(int p) {
  static const char* const refused[2] = {K("Kalibrační bod 1 leží mimo\r\npovolený rozsah."),
                                         K("Kalibrační bod 2 leží mimo\r\npovolený rozsah.")};
  // Read once and kept: the measurement may move on while the questions below are open, and the
  // value stored has to be the one that was checked.
  const float v = presentMeasured();
  const int16_t where = calibrationBoundsCheck(dialog.scale.point[p], v);
  if (where == CAL_REFUSED) {
    warn(refused[p]);
    return 0;
  }
  if (where == CAL_ASK &&
      !confirmedWarning(outsideQuestion(p == 0 ? CAL_FIELD_REFERENCE1 : CAL_FIELD_REFERENCE2)))
    return 0;
  // A text that is not empty marks a point already taken. This question comes after the range
  // checks, so nobody is asked to overwrite a point with a value that is then refused.
  if (dialog.measuredText[p][0] != 0 &&
      !confirmedQuestion(K("Opravdu chcete přepsat předchozí hodnotu ?\r\n")))
    return 0;
  dialog.measured[p] = v;
  formatNumberText(dialog.measuredText[p], v, VALUE_DIGITS, dialog.decimals);
  drawFormField(dialog.fields[p == 0 ? FIELD_MEASURED1 : FIELD_MEASURED2]);
  // The coefficients no longer match the points until onCompute runs again.
  dialog.pointsPending = 1;
  return 0;
}

int16_t onPoint1(FormField*, int16_t*, int16_t) {
  return takePoint(0);
}

int16_t onPoint2(FormField*, int16_t*, int16_t) {
  return takePoint(1);
}

int16_t onCompute(FormField*, int16_t*, int16_t) {
  // A missing point gets its reference as the measured value: with point 1 measured as 10 for
  // reference 12 and point 2 missing with reference 50, the pairs are (10, 12) and (50, 50). Its
  // text stays empty, so it still counts as missing and is filled afresh next time.
  if (dialog.measuredText[0][0] == 0 || dialog.measuredText[1][0] == 0) {
    if (!confirmedWarning(K("Nejsou zadány oba kalibrační body.\r\nPokračovat ?"))) return 0;
    // A point not taken counts as already correct.
    for (int p = 0; p < 2; ++p)
      if (dialog.measuredText[p][0] == 0) dialog.measured[p] = dialog.reference[p];
  }
  // The outcome holds one refusal and a set of question bits. They are taken in the order
  // distance, alpha, beta, with the refusal before the question for each. Both coefficients are
  // stored only after all have passed, so any return on the way leaves the old pair whole.
  const CoefficientOutcome o = computeCoefficients(dialog.scale, dialog.measured[0],
                                                   dialog.reference[0], dialog.measured[1],
                                                   dialog.reference[1]);
  if (o.refusal == CAL_REFUSE_DISTANCE) {
    warn(K("Vzdálenost kalibračních bodů je\r\npříliš malá."));
    return 0;
  }
  if ((o.questions & CAL_ASK_DISTANCE) != 0 &&
      !confirmedWarning(K("Vzdálenost kalibračních bodů je\r\nmenší než zadaná hodnota.")))
    return 0;
  if (o.refusal == CAL_REFUSE_ALPHA) {
    warn(K("Hodnota koeficientu α leží mimo\r\npovolený rozsah."));
    return 0;
  }
  if ((o.questions & CAL_ASK_ALPHA) != 0 && !confirmedWarning(outsideQuestion(CAL_FIELD_ALPHA)))
    return 0;
  if (o.refusal == CAL_REFUSE_BETA) {
    warn(K("Hodnota koeficientu ß leží mimo\r\npovolený rozsah."));
    return 0;
  }
  if ((o.questions & CAL_ASK_BETA) != 0 && !confirmedWarning(outsideQuestion(CAL_FIELD_BETA)))
    return 0;
  dialog.alphaEdit = o.alpha;
  dialog.betaEdit = o.beta;
  redrawCoefficients();
  dialog.coefficientsByHand = 0;
  dialog.pointsPending = 0;
  return 0;
}

int16_t onIdentity(FormField*, int16_t*, int16_t) {
  if (!confirmedQuestion(K("Opravdu chcete inicializovat\r\nkoeficienty α,ß ?"))) return 0;
  // With 1 and 0 the corrected value equals the measured one. Points already taken are kept, so
  // the coefficients can still be computed from them afterwards.
  dialog.alphaEdit = 1.0f;
  dialog.betaEdit = 0.0f;
  redrawCoefficients();
  dialog.pointsPending = 0;
  dialog.coefficientsByHand = 1;
  return 0;
}

// The other button routines always return 0 and leave the form running; this one returns 1 to end
// it, unless the user declines to leave with points not yet computed.
int16_t onOk(FormField*, int16_t*, int16_t) {
  if (dialog.pointsPending == 1 &&
      !confirmedQuestion(K("Koeficienty α,ß nebyly přepočteny podle\r\nposledních zadaných "
                           "hodnot. Opravdu chcete\r\nukončit kalibraci ?")))
    return 0;
  return 1;
}

// The stored text and the live text are the same buffer, so typing changes the dialog's text
// directly and there is no earlier text to go back to. The caller's strings are kept by pointer
// and must outlive the form.
EditField editOf(int16_t columns, const char* label, int16_t boxOffset, const char* unitLabel,
                 int16_t unitOffset, char* text, EditKeyRoutine onKey) {
  EditField e{};
  e.boxOffset = boxOffset;
  e.unitOffset = unitOffset;
  e.columns = columns;
  e.rows = 1;
  e.enabled = 1;
  e.label = label;
  e.unitLabel = unitLabel;
  e.onKey = onKey;
  e.text = text;
  e.liveText = text;
  return e;
}

void setUpDialog(int16_t ch) {
  // Static because the edit fields keep its address after this function has returned.
  static const char ARROW[2] = {static_cast<char>(0xB1), 0};
  Dialog& d = dialog;
  const ChannelConfig& c = channels[ch];
  d.channel = ch;
  d.decimals = c.decimals;
  for (int p = 0; p < 2; ++p) {
    // A point never taken stays 0 here and goes into the calibration event as 0, unless onCompute
    // has filled it in.
    d.measured[p] = 0.0f;
    d.measuredText[p][0] = 0;
  }
  d.reference[0] = c.calReference1;
  d.reference[1] = c.calReference2;
  d.alphaEdit = c.calAlpha;
  d.betaEdit = c.calBeta;
  // The coefficients loaded below from the channel were not computed in this dialog, so they count
  // as set by hand until onCompute replaces them.
  d.coefficientsByHand = 1;
  d.pointsPending = 0;
  // The limits are worked out once for this channel, and every later check of points, typed values
  // and results uses this scale.
  d.scale = calibrationScaleFor(c, calibrationLimits);
  copyFixedText(d.units, CHANNEL_UNITS_SIZE, c.units);
  for (int p = 0; p < 2; ++p)
    formatNumberText(d.referenceText[p], d.reference[p], VALUE_DIGITS, d.decimals);
  formatCoefficients();

  // The measured fields have no key routine and are placed as display fields below, so only
  // takePoint changes their text.
  d.measuredFields[0] = editOf(9, "1:", 16, ARROW, 104, d.measuredText[0], nullptr);
  d.measuredFields[1] = editOf(9, "2:", 16, ARROW, 104, d.measuredText[1], nullptr);
  for (int p = 0; p < 2; ++p)
    d.referenceFields[p] = editOf(9, nullptr, 0, d.units, 87, d.referenceText[p], typedKey);
  d.alphaField = editOf(6, K("α"), 16, nullptr, 0, d.alphaText, typedKey);
  d.betaField = editOf(9, K("ß"), 16, d.units, 103, d.betaText, typedKey);
  d.groups[0] = GroupBox{.x = 104,
                         .y = 145,
                         .width = 431,
                         .height = 48,
                         .enabled = 1,
                         .caption = K("Měřená hodnota (Xm)")};
  d.groups[1] = GroupBox{.x = 104,
                         .y = 205,
                         .width = 431,
                         .height = 48,
                         .enabled = 1,
                         .caption = K("Korigovaná hodnota (Xk)")};
  d.groups[2] = GroupBox{.x = 104,
                         .y = 265,
                         .width = 260,
                         .height = 55,
                         .enabled = 1,
                         .caption = K("Kalibrační body")};
  d.groups[3] = GroupBox{.x = 376,
                         .y = 265,
                         .width = 159,
                         .height = 55,
                         .enabled = 1,
                         .caption = K("α,ß (Xk=α.Xm+ß)")};
  d.buttons[0] =
      Button{.x = 150, .y = 332, .width = 60, .height = 20, .enabled = 1, .label = K("α=1,ß=0")};
  d.buttons[1] =
      Button{.x = 220, .y = 332, .width = 60, .height = 20, .enabled = 1, .label = K("Bod 1")};
  d.buttons[2] =
      Button{.x = 290, .y = 332, .width = 60, .height = 20, .enabled = 1, .label = K("Bod 2")};
  d.buttons[3] =
      Button{.x = 360, .y = 332, .width = 60, .height = 20, .enabled = 1, .label = K("α,ß")};
  d.buttons[4] =
      Button{.x = 430, .y = 332, .width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  // Group boxes and buttons carry their position twice, in the control and in the form field. The
  // pairs are equal, as 430, 332 for OK, and have to be moved together; edit fields have theirs
  // only here.
  FormField* f = d.fields;
  f[FIELD_MEASURED_GROUP] = {
      .x = 104, .y = 145, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.groups[0]};
  f[FIELD_CORRECTED_GROUP] = {
      .x = 104, .y = 205, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.groups[1]};
  f[FIELD_POINTS_GROUP] = {
      .x = 104, .y = 265, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.groups[2]};
  f[FIELD_MEASURED1] = {
      .x = 115, .y = 283, .kind = FIELD_DISPLAY, .enabled = 1, .control = &d.measuredFields[0]};
  f[FIELD_REFERENCE1] = {
      .x = 232, .y = 283, .kind = FIELD_EDIT, .enabled = 1, .control = &d.referenceFields[0]};
  f[FIELD_MEASURED2] = {
      .x = 115, .y = 303, .kind = FIELD_DISPLAY, .enabled = 1, .control = &d.measuredFields[1]};
  f[FIELD_REFERENCE2] = {
      .x = 232, .y = 303, .kind = FIELD_EDIT, .enabled = 1, .control = &d.referenceFields[1]};
  f[FIELD_COEFFICIENTS_GROUP] = {
      .x = 376, .y = 265, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.groups[3]};
  f[FIELD_ALPHA_EDIT] = {
      .x = 387, .y = 283, .kind = FIELD_EDIT, .enabled = 1, .control = &d.alphaField};
  f[FIELD_BETA_EDIT] = {
      .x = 387, .y = 303, .kind = FIELD_EDIT, .enabled = 1, .control = &d.betaField};
  f[FIELD_IDENTITY_BUTTON] = {.x = 150,
                              .y = 332,
                              .kind = FIELD_BUTTON,
                              .enabled = 1,
                              .onEvent = onIdentity,
                              .control = &d.buttons[0]};
  f[FIELD_POINT1_BUTTON] = {.x = 220,
                            .y = 332,
                            .kind = FIELD_BUTTON,
                            .enabled = 1,
                            .onEvent = onPoint1,
                            .control = &d.buttons[1]};
  f[FIELD_POINT2_BUTTON] = {.x = 290,
                            .y = 332,
                            .kind = FIELD_BUTTON,
                            .enabled = 1,
                            .onEvent = onPoint2,
                            .control = &d.buttons[2]};
  f[FIELD_COMPUTE_BUTTON] = {.x = 360,
                             .y = 332,
                             .kind = FIELD_BUTTON,
                             .enabled = 1,
                             .onEvent = onCompute,
                             .control = &d.buttons[3]};
  f[FIELD_OK] = {.x = 430,
                 .y = 332,
                 .kind = FIELD_BUTTON,
                 .enabled = 1,
                 .count = FORM_DEFAULT_BUTTON,
                 .onEvent = onOk,
                 .control = &d.buttons[4]};
}

void logCalibrationEvent() {
  uint32_t stamp = 0;
  // Without a time from the station no event is written, but the caller still saves the
  // calibration itself.
  if (!readStationTimeStamp(stamp)) return;
  CalibrationEventRecord r;
  // Clears the whole record, padding and unset members included, so that no stray memory goes into
  // the stored event.
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_CALIBRATION_EVENT;
  r.coefficientsByHand = static_cast<uint8_t>(dialog.coefficientsByHand);
  r.channel = dialog.channel;
  r.stamp = stamp;
  r.alpha = dialog.alphaEdit;
  r.beta = dialog.betaEdit;
  // Stored as pairs: measured and reference of point 1, then of point 2.
  r.points[0] = dialog.measured[0];
  r.points[1] = dialog.reference[0];
  r.points[2] = dialog.measured[1];
  r.points[3] = dialog.reference[1];
  appendCalibrationEvent(r);
}

// A position in the filtered list, not a channel number. It outlives the call, so the list opens
// again on the item used last.
int16_t lastChosenItem = 0;

}  // namespace

// Writes the menu texts and channelOfItem in step and returns their count. If only channels 0, 2
// and 5 can be calibrated, items 0, 1 and 2 map to them and the result is 3. The array needs room
// for CHANNEL_COUNT entries.
int16_t fillCalibrationChannelList(int16_t channelOfItem[]) {
  int16_t n = 0;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    const ChannelConfig& c = channels[k];
    if (!channelCalibratable(c)) continue;
    char name[CHANNEL_NAME_SIZE], alpha[16], beta[16], betaShown[16];
    // A name from a file need not end within its field.
    copyFixedText(name, NAME_SHOWN + 1, c.name);
    formatNumberText(alpha, c.calAlpha, ALPHA_DIGITS, ALPHA_DECIMALS);
    formatNumberText(beta, c.calBeta, VALUE_DIGITS, c.decimals);
    // The blanks are stripped first so that the padding to 9 lines every beta up on the left.
    stripBlanks(beta);
    padRight(betaShown, beta, 9);
    char* item = channelListItems[n];
    // Two digits, a colon and a blank make the four characters skipped below: channel index 2
    // gives " 3: ".
    std::snprintf(item, CHANNEL_LIST_STRIDE, "%2d: ", k + 1);
    // A name may hold mark-up characters: it goes in as plain text.
    char padded[CHANNEL_NAME_SIZE];
    padRight(padded, name, NAME_SHOWN);
    // The plain form may take more bytes than the characters it shows, so the next column starts
    // where the span ends and not at a fixed offset.
    char* at = item + 4 + menuPlainSpan(item + 4, padded, NAME_SHOWN);
    const char columns[2][5] = {{'^', 0x37, static_cast<char>(0xE0), '=', 0},
                                {'^', 0x59, static_cast<char>(0xE1), '=', 0}};
    for (const char* part : {columns[0], static_cast<const char*>(alpha), columns[1],
                             static_cast<const char*>(betaShown)}) {
      // One byte is held back for the closing NUL. A part that does not fit is cut, and once the
      // item is full the room is 0 and the remaining parts add nothing.
      const size_t room = static_cast<size_t>(item + CHANNEL_LIST_STRIDE - 1 - at);
      const size_t length = std::min(std::strlen(part), room);
      std::memcpy(at, part, length);
      at += length;
    }
    *at = 0;
    channelOfItem[n++] = k;
  }
  return n;
}

void calibrationDialog(int16_t ch) {
  if (ch < 0 || ch >= CHANNEL_COUNT) return;
  setUpDialog(ch);
  char name[CHANNEL_NAME_SIZE];
  copyFixedText(name, NAME_SHOWN + 1, channels[ch].name);
  char title[64];
  std::snprintf(title, sizeof title, K("Kalibrace - kanál %d: %s"), ch + 1, name);
  PanelWindow panel(320, 240, 452, 249, title);
  // Nothing has been changed yet except the dialog object, so a window that fails to open needs no
  // clean-up.
  if (!panel) return;
  // Has to come before liveTick goes on the hook, as it also forgets the digits of the previous
  // opening.
  drawValueBoxes();
  // Saved before the hook is replaced; the other way round liveTick would be its own outer routine
  // and call itself without end.
  dialog.outerIdle = idleHook;
  idleHook = liveTick;
  int16_t current = FIELD_POINT1_BUTTON;
  const int16_t key = runForm(dialog.fields, &current, FIELD_COUNT, nullptr);
  // Put back before the panel closes, so that no live digits are drawn where the window was.
  idleHook = dialog.outerIdle;
  panel.close();
  // Any other key drops the edits: the channel, the event log and the saved configuration all stay
  // as they were.
  if (key != KEY_ENTER && key != KEY_CTRL_ENTER) return;
  ChannelConfig& c = channels[ch];
  c.calReference1 = dialog.reference[0];
  c.calReference2 = dialog.reference[1];
  c.calAlpha = dialog.alphaEdit;
  c.calBeta = dialog.betaEdit;
  // The event takes its numbers from the dialog object, which keeps them until the next
  // setUpDialog.
  logCalibrationEvent();
  saveConfiguration();
}

void calibrateChannels() {
  int16_t channelOfItem[CHANNEL_COUNT];
  // This first fill only tells whether there is anything to offer; the list is built again before
  // each showing.
  if (fillCalibrationChannelList(channelOfItem) == 0) {
    closeMenu(measurementDropDown);
    messageBox(K("Žádný kanál není kalibrovatelný."), K("Upozornění"), MB_OK, iconWarning);
    return;
  }
  dimMenuSelection(measurementDropDown);
  for (;;) {
    // Built anew on every round, because the item texts contain the coefficients that the dialog
    // may just have changed.
    const int16_t n = fillCalibrationChannelList(channelOfItem);
    calibrationChannelList.itemCount = n;
    // The remembered item may lie beyond a list that has become shorter; the first item is chosen
    // then.
    calibrationChannelList.selected = lastChosenItem < n ? lastChosenItem : 0;
    const int16_t key = runMenu(calibrationChannelList);
    closeMenu(measurementDropDown);
    const int16_t item = calibrationChannelList.selected;
    // Any key but Enter ends the loop, and so does a selection outside the list, which would
    // otherwise index channelOfItem out of range.
    if (key != KEY_ENTER || item < 0 || item >= n) return;
    lastChosenItem = item;
    calibrationDialog(channelOfItem[item]);
    measurementDropDown.barShown = 0;
    // The drop-down was closed to clear the screen for the dialog, so it is opened again before
    // the next round shows the list.
    openMenu(measurementDropDown);
  }
}
