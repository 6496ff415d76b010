/*
 * Runs a modal form that edits, or in viewing mode only shows, one channel of channelEdits at a
 * time. channelDialog lays out the fields once; for each channel loadChannel turns the stored
 * values into texts, the form or viewChannel runs, and storeChannel reads the texts back. In
 * between, the state sits in file-wide variables that the key and option callbacks check, change
 * and redraw, so two such dialogs cannot be open at once. Leaving the form with Esc skips the
 * storing, while paging to another channel stores first.
 */
#include "config/channel_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fixed_text.h"
#include "config/config.h"
#include "config/range_rule.h"
#include "expr/expr.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

namespace {

constexpr int16_t PANEL_CX = 320;
constexpr int16_t PANEL_CY = 240;
constexpr int16_t PANEL_WIDTH = 454;
constexpr int16_t PANEL_HEIGHT = 364;
constexpr uint32_t CHANNEL_CHANGE_PAUSE_MS = 300;
constexpr int16_t UNITS_LABEL_CHARS = 11;
constexpr int16_t VALUE_DIGITS = 7;
constexpr int16_t SIGNAL_DIGITS = 4;
constexpr int16_t SIGNAL_DECIMALS = 2;
// Gap between a box and the text that follows it.
constexpr int16_t LABEL_GAP = 6;

constexpr int TEXT_SIZE = 16;  // any short field; formatted numbers need 10
// What the operator sees and types. loadChannel fills every text, the edit fields point straight
// into them, and storeChannel parses them, so an edited number exists only in its formatted form
// until it is stored.
struct DialogTexts {
  char name[TEXT_SIZE], units[TEXT_SIZE], decimals[TEXT_SIZE], input[TEXT_SIZE];
  char substitute[TEXT_SIZE];
  char expression[EDIT_MAX_CAPACITY + 1];
  char signalMin[TEXT_SIZE], valueMin[TEXT_SIZE], signalMax[TEXT_SIZE], valueMax[TEXT_SIZE];
  char recalc[EDIT_MAX_CAPACITY + 1];
  char o2Channel[TEXT_SIZE], o2Reference[TEXT_SIZE], pressure[TEXT_SIZE], temperature[TEXT_SIZE];
};
DialogTexts texts;
// One buffer behind the unit text of three boxes: substitute value, range minimum and range
// maximum. They hold a pointer to it, so rewriting it is enough to change all three at the next
// redraw.
char unitsLabel[UNITS_LABEL_CHARS + 1];
const char* signalUnitLabel = nullptr;

// The dialog variables that are not texts.
int16_t kind = CHANNEL_UNUSED;
int16_t inputSignal = SIGNAL_VOLTAGE;
int16_t recalcFlags[3] = {0, 0, 0};  // general, O2, normal conditions
// Decimals that the value boxes are formatted and checked with. After loading, it follows the
// decimals field only when Enter accepts a count there, not while digits are being typed.
int16_t shownDecimals = 0;

GroupBox groupBoxes[5];
Option kindOptions[3];
Option signalOptions[2];
Option recalcOptions[3];
Button okButton;

enum EditIndex : int16_t {
  E_NAME,
  E_UNITS,
  E_DECIMALS,
  E_INPUT,
  E_SUBSTITUTE,
  E_EXPRESSION,
  E_SIGNAL_MIN,
  E_VALUE_MIN,
  E_SIGNAL_MAX,
  E_VALUE_MAX,
  E_RECALC,
  E_O2_CHANNEL,
  E_O2_REFERENCE,
  E_PRESSURE,
  E_TEMPERATURE,
  E_COUNT
};
EditField edits[E_COUNT];
FormField fields[CHANNEL_DIALOG_FIELD_COUNT];
char title[48];

bool isDigit(int16_t key) {
  return key >= '0' && key <= '9';
}
bool isLetter(int16_t key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}
// Keys that every field lets through besides its own characters.
bool passesAlways(int16_t key) {
  return key == EDIT_KEY_ACCEPT || key == KEY_ESC || isEditingKey(key);
}

// Succeeds only if the whole text is one decimal number that fits int16_t. An empty text and
// trailing characters, as in "12a", fail. A number too big even for long comes back from strtol as
// an extreme long value, which the range test rejects. value is written on success alone.
bool readInt(const char* text, int16_t& value) {
  char buf[EDIT_MAX_CAPACITY + 1];
  std::strncpy(buf, text, sizeof buf - 1);
  buf[sizeof buf - 1] = 0;
  stripBlanks(buf);
  if (buf[0] == 0) return false;
  char* end = nullptr;
  const long v = std::strtol(buf, &end, 10);
  if (end == nullptr || *end != 0 || v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}
float floatOf(const char* text) {
  float v = 0.0f;
  readFloatText(text, v);
  return v;
}
int16_t intOf(const char* text) {
  int16_t v = 0;
  readInt(text, v);
  return v;
}

void redraw(int16_t field) {
  drawFormField(fields[field]);
}

// Unit texts are drawn on the background colour; a shorter new text must not
// leave the end of the old one behind.
void clearUnitText(int16_t field, int16_t width) {
  const EditField& e = *fields[field].control.edit;
  const auto x = static_cast<int16_t>(fields[field].x + e.unitOffset);
  fillRect(x, static_cast<int16_t>(fields[field].y - 6), static_cast<int16_t>(x + width),
           static_cast<int16_t>(fields[field].y + 6), LightGrey);
}

void redrawValueFields() {
  for (int16_t f : {CHD_SUBSTITUTE, CHD_VALUE_MIN, CHD_VALUE_MAX}) {
    clearUnitText(f, 72);
    redraw(f);
  }
}

// Copies the dialog variables into what the form draws. Options count from 0 but kinds from 1, so
// kind 2 marks option 1, and a kind outside 1..3 marks none. This has to run after setUpFields,
// which leaves the unit of both signal boxes null.
void setOptionMarks() {
  for (int16_t k = 0; k < 3; ++k) kindOptions[k].chosen = kind == k + 1 ? 1 : 0;
  for (int16_t k = 0; k < 2; ++k) signalOptions[k].chosen = inputSignal == k ? 1 : 0;
  for (int16_t k = 0; k < 3; ++k) recalcOptions[k].chosen = recalcFlags[k] ? 1 : 0;
  signalUnitLabel = inputSignal == SIGNAL_CURRENT ? K("mA") : K("V");
  edits[E_SIGNAL_MIN].unitLabel = signalUnitLabel;
  edits[E_SIGNAL_MAX].unitLabel = signalUnitLabel;
}

// The enabled states depend on kind and recalcFlags, so this must run after either changes and
// before the redraw that should show it.
void applyEnables() {
  for (int16_t i = 0; i < CHANNEL_DIALOG_FIELD_COUNT; ++i)
    fields[i].enabled =
        channelFieldEnabled(i, kind, recalcFlags[0], recalcFlags[1], recalcFlags[2]);
}

const char* expressionErrorText(uint16_t code) {
  switch (code) {
    case EXPR_ERR_UNEXPECTED_CHAR:
      return K("Chybná syntaxe - neočekávaný znak.");
    case EXPR_ERR_CONSTANT_RANGE:
      return K("Konstanta mimo povolený rozsah.");
    case EXPR_ERR_CHANNEL_NUMBER:
      return K("Chybné číslo kanálu.");
    case EXPR_ERR_UNKNOWN_FUNCTION:
      return K("Chybná syntaxe - neznámá funkce.");
    case EXPR_ERR_PARENTHESES:
      return K("Chybná syntaxe - počet levých a pravých\r\nzávorek není shodný.");
    case EXPR_ERR_UNEXPECTED_END:
      return K("Chybná syntaxe - neočekávaný konec\r\nvýrazu.");
    case EXPR_ERR_TOO_LONG:
      return K("Výraz je příliš dlouhý.");
    // Codes without a case of their own all get this message about too many operations, so a new
    // error code needs its own case above.
    default:
      return K("Výraz obsahuje příliš mnoho\r\nmatematických operací.");
  }
}

// ---- edit callbacks ----

bool nameCharacter(int16_t key, bool withPoint) {
  if (isDigit(key) || isLetter(key)) return true;
  if (key == '.') return withPoint;
  return std::strchr("/-()[]%_ ", key) != nullptr && key != 0;
}

int16_t nameKey(EditField*, int16_t* key) {
  const int16_t k = *key;
  if (!(passesAlways(k) || k == KEY_ENTER || (k > 0 && k < 256 && nameCharacter(k, true))))
    *key = 0;
  return 0;
}

// New units reach the value boxes at Enter, not at each letter. The point is a valid character in
// a name but not in units.
int16_t unitsKey(EditField* f, int16_t* key) {
  const int16_t k = *key;
  if (k == KEY_ENTER) {
    padRight(unitsLabel, f->liveText, UNITS_LABEL_CHARS);
    redrawValueFields();
    return 0;
  }
  if (!(passesAlways(k) || (k > 0 && k < 256 && nameCharacter(k, false)))) *key = 0;
  return 0;
}

// Digits only; Enter needs an integer within lo..hi.
bool integerKey(EditField* f, int16_t* key, int16_t lo, int16_t hi) {
  const int16_t k = *key;
  // True means one thing: Enter was pressed on an acceptable value. Typed digits return false too,
  // so decimalsKey acts just once, on acceptance, while the other callers ignore the result. Enter
  // on an empty text is turned into 0, just like Enter on a number out of range.
  if (k == KEY_ENTER) {
    int16_t v = 0;
    if (readInt(f->liveText, v) && v >= lo && v <= hi) return true;
    *key = 0;
    return false;
  }
  if (!(passesAlways(k) || isDigit(k))) *key = 0;
  return false;
}

int16_t decimalsKey(EditField* f, int16_t* key) {
  if (!integerKey(f, key, 0, 6)) return 0;
  // Set first, because the formatting below and valueKey both use it. Each number is parsed again
  // from its own text, so decimals dropped by a lower count are not brought back by raising it
  // again.
  shownDecimals = intOf(f->liveText);
  for (char* t : {texts.substitute, texts.valueMin, texts.valueMax})
    formatNumberField(t, floatOf(t), VALUE_DIGITS, shownDecimals);
  redrawValueFields();
  return 0;
}
int16_t inputKey(EditField* f, int16_t* key) {
  integerKey(f, key, 1, INPUT_COUNT);
  return 0;
}
int16_t auxChannelKey(EditField* f, int16_t* key) {
  integerKey(f, key, 1, CHANNEL_COUNT);
  return 0;
}

// The dialog's number fields are drawn in fontNormal.
int16_t signalKey(EditField* f, int16_t* key) {
  numberFieldKey(f, key,
                 NumberFieldRule{.lo = -9.99f,
                                 .hi = 99.99f,
                                 .digits = SIGNAL_DIGITS,
                                 .decimals = SIGNAL_DECIMALS,
                                 .font = NUMBER_FIELD_NORMAL});
  return 0;
}
int16_t valueKey(EditField* f, int16_t* key) {
  numberFieldKey(f, key,
                 NumberFieldRule{.lo = -9999999.0f,
                                 .hi = 9999999.0f,
                                 .digits = VALUE_DIGITS,
                                 .decimals = shownDecimals,
                                 .font = NUMBER_FIELD_NORMAL});
  return 0;
}
int16_t o2ReferenceKey(EditField* f, int16_t* key) {
  numberFieldKey(f, key,
                 NumberFieldRule{.lo = 0.0f,
                                 .hi = 99.99f,
                                 .digits = SIGNAL_DIGITS,
                                 .decimals = SIGNAL_DECIMALS,
                                 .minusAllowed = false,
                                 .font = NUMBER_FIELD_NORMAL});
  return 0;
}

bool formulaCharacter(int16_t key) {
  if (isDigit(key) || isLetter(key)) return true;
  // The bounds come first: strchr compares only the low byte, so key 303 would otherwise pass as
  // '/', which is 47.
  return key > 0 && key < 256 && key != 0 && std::strchr(".#+-*/() ", key) != nullptr;
}

void formulaKey(EditField* f, int16_t* key, int capacity) {
  const int16_t k = *key;
  if (k == KEY_ENTER) {
    // This compilation is a check and its output is thrown away; storeChannel compiles again into
    // the working programs. The capacity passed in must not exceed the size of scratch.
    ExprInstruction scratch[EXPR_CHANNEL_CAPACITY];
    const ExpressionStatus status = compileExpression(f->liveText, capacity, scratch);
    if (status == 0) {
      // An accepted formula is put in upper case in the edited text itself, so "a+2" becomes "A+2"
      // before it is stored.
      for (char* p = f->liveText; *p != 0; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
      return;
    }
    // Enter is not passed on after an error. Once the operator has closed the message, the key is
    // replaced by one made from the error position.
    messageBox(expressionErrorText(expressionErrorCode(status)), K("Chyba ve výrazu"), MB_OK,
               iconError);
    *key = editCursorKey(static_cast<int16_t>(expressionErrorPosition(status)));
    return;
  }
  if (!(passesAlways(k) || formulaCharacter(k))) *key = 0;
}

int16_t expressionKey(EditField* f, int16_t* key) {
  formulaKey(f, key, EXPR_CHANNEL_CAPACITY);
  return 0;
}
int16_t recalcExpressionKey(EditField* f, int16_t* key) {
  formulaKey(f, key, EXPR_RECALC_CAPACITY);
  return 0;
}

// ---- option groups ----

void redrawDependentFields() {
  for (int16_t i = CHD_KIND; i < CHD_OK; ++i) {
    if (i == CHD_SIGNAL_MIN || i == CHD_SIGNAL_MAX) clearUnitText(i, 20);
    redraw(i);
  }
}

int16_t onKind(FormField* f, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  // Choosing the kind that is already set clears it, which is the way to make a channel unused:
  // with kind 2, Enter on option 1 gives CHANNEL_UNUSED, and Enter on option 0 gives 1. Marks and
  // enables are updated before the redraw, which draws from them.
  const auto chosen = static_cast<int16_t>(f->current + 1);
  kind = kind == chosen ? CHANNEL_UNUSED : chosen;
  setOptionMarks();
  applyEnables();
  redrawDependentFields();
  return 1;
}

int16_t onSignal(FormField* f, int16_t* key, int16_t) {
  // Enter on the signal already set changes nothing, as one of the two must stay chosen. A real
  // change switches only the marks and the units; the signal range texts keep their numbers.
  if (*key != KEY_ENTER || f->current == inputSignal) return 0;
  inputSignal = f->current;
  setOptionMarks();
  redraw(CHD_SIGNAL);
  for (int16_t i : {CHD_SIGNAL_MIN, CHD_SIGNAL_MAX}) {
    clearUnitText(i, 20);
    redraw(i);
  }
  return 1;
}

int16_t onRecalc(FormField* f, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  const int16_t c = f->current;
  if (c < 0 || c > 2) return 1;
  recalcFlags[c] = recalcFlags[c] ? 0 : 1;
  setOptionMarks();
  applyEnables();
  redraw(CHD_RECALC);
  for (int16_t i = CHD_RECALC_EXPRESSION; i <= CHD_TEMPERATURE_CHANNEL; ++i) redraw(i);
  return 1;
}

// ---- the OK check ----

void configurationError(const char* text) {
  messageBox(text, K("Chyba konfigurace"), MB_OK, iconError);
}

// Returns 1 only when every check that applies to the kind passes; otherwise it shows a message
// and returns 0. An unused channel passes with nothing checked, and a substitute or computed one
// has only its value range checked. Values are taken from the texts, not from channelEdits,
// because storing comes after the form ends.
int16_t onOk(FormField*, int16_t*, int16_t) {
  const char* rangeMessage = K("Velikost rozdílu Max-Min je mimo\r\npovolenou hodnotu.");
  if (kind == CHANNEL_PHYSICAL) {
    if (!rangeDifferenceValid(floatOf(texts.signalMin), floatOf(texts.signalMax),
                              SIGNAL_DECIMALS)) {
      configurationError(rangeMessage);
      return 0;
    }
    const int16_t o2 = intOf(texts.o2Channel);
    const int16_t pressure = intOf(texts.pressure);
    const int16_t temperature = intOf(texts.temperature);
    bool same = false;
    // Only channels that an active recalculation uses are compared. With O2 on 5, pressure on 5
    // and temperature on 6, both flags set gives an error, while normal conditions alone passes
    // because 5 and 6 differ. O2 alone has nothing to compare with.
    if (recalcFlags[1] && recalcFlags[2]) {
      same = o2 == pressure || o2 == temperature || pressure == temperature;
    } else if (recalcFlags[2]) {
      same = pressure == temperature;
    }
    if (same) {
      configurationError(K("Čísla pomocných kanálů pro přepočty\r\njsou shodná."));
      return 0;
    }
  }
  if (kind >= CHANNEL_PHYSICAL && kind <= CHANNEL_COMPUTED &&
      !rangeDifferenceValid(floatOf(texts.valueMin), floatOf(texts.valueMax), shownDecimals)) {
    configurationError(rangeMessage);
    return 0;
  }
  return 1;
}

int16_t formKeys(FormField*, int16_t* key, int16_t) {
  // Answering 1 for these keys lets PgUp and PgDn end the form, so channelDialog gets them back
  // and moves to the neighbouring channel.
  return *key == KEY_PGUP || *key == KEY_PGDN ? 1 : 0;
}

// ---- layout ----

void setEdit(EditIndex i, const char* label, int16_t columns, int16_t rows, char* text,
             EditKeyRoutine onKey, const char* unitLabel) {
  EditField& e = edits[i];
  e = EditField{};
  e.label = label;
  e.boxOffset =
      label != nullptr ? static_cast<int16_t>(textWidth(label, fontNormal) + LABEL_GAP) : 0;
  e.columns = columns;
  e.rows = rows;
  // Each column counts as 8 pixels, with 8 more for the box as a whole. A signal box has 6 columns
  // and no label: 0 + 48 + 8 + 6 = 62, which puts the value boxes of the range rows at 211 + 62 +
  // 26 = 299.
  e.unitOffset = static_cast<int16_t>(e.boxOffset + 8 * columns + 8 + LABEL_GAP);
  e.unitLabel = unitLabel;
  e.onKey = onKey;
  e.text = text;
  e.liveText = text;
  e.enabled = 1;
}

void setField(int16_t i, int16_t x, int16_t y, int16_t fieldKind, int16_t count,
              FormEventRoutine onEvent, FormControl control) {
  fields[i] = FormField{.x = x,
                        .y = y,
                        .kind = fieldKind,
                        .enabled = 1,
                        .count = count,
                        .onEvent = onEvent,
                        .control = control};
}

// Builds every control first and then the fields that point to them, all in file-wide arrays so
// that the pointers stay valid after this returns. Each CHD_ position needs one setField call, and
// their number has to match CHANNEL_DIALOG_FIELD_COUNT.
void setUpFields() {
  groupBoxes[0] =
      GroupBox{.width = 434, .height = 32, .enabled = 1, .caption = K("Údaje o kanálu")};
  groupBoxes[1] = GroupBox{.width = 434, .height = 88, .enabled = 1, .caption = K("Typ kanálu")};
  groupBoxes[2] = GroupBox{.width = 85, .height = 55, .enabled = 1, .caption = K("Vstup")};
  groupBoxes[3] =
      GroupBox{.width = 337, .height = 55, .enabled = 1, .caption = K("Jmenovitý rozsah")};
  groupBoxes[4] = GroupBox{.width = 434, .height = 72, .enabled = 1, .caption = K("Přepočet")};
  kindOptions[0] = Option{.enabled = 1, .label = K("fyzický")};
  kindOptions[1] = Option{.enabled = 1, .label = K("náhradní")};
  kindOptions[2] = Option{.enabled = 1, .label = K("výpočtový")};
  signalOptions[0] = Option{.enabled = 1, .label = K("0..10V")};
  signalOptions[1] = Option{.enabled = 1, .label = K("0..20mA")};
  recalcOptions[0] = Option{.enabled = 1, .label = K("obecný")};
  recalcOptions[1] = Option{.enabled = 1, .label = K("O2")};
  recalcOptions[2] = Option{.enabled = 1, .label = K("norm. podmínky")};
  okButton = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};

  setEdit(E_NAME, K("Název"), 8, 1, texts.name, nameKey, nullptr);
  setEdit(E_UNITS, K("Jednotky"), 6, 1, texts.units, unitsKey, nullptr);
  setEdit(E_DECIMALS, K("Des. místa"), 1, 1, texts.decimals, decimalsKey, nullptr);
  setEdit(E_INPUT, nullptr, 2, 1, texts.input, inputKey, nullptr);
  setEdit(E_SUBSTITUTE, nullptr, 9, 1, texts.substitute, valueKey, unitsLabel);
  setEdit(E_EXPRESSION, nullptr, 40, 2, texts.expression, expressionKey, nullptr);
  // The signal boxes get no unit here; setOptionMarks fills in V or mA once the channel's signal
  // is known.
  setEdit(E_SIGNAL_MIN, nullptr, 6, 1, texts.signalMin, signalKey, nullptr);
  setEdit(E_VALUE_MIN, K("Min:"), 9, 1, texts.valueMin, valueKey, unitsLabel);
  setEdit(E_SIGNAL_MAX, nullptr, 6, 1, texts.signalMax, signalKey, nullptr);
  setEdit(E_VALUE_MAX, K("Max:"), 9, 1, texts.valueMax, valueKey, unitsLabel);
  setEdit(E_RECALC, nullptr, 40, 1, texts.recalc, recalcExpressionKey, nullptr);
  setEdit(E_O2_CHANNEL, K("kanál O2"), 2, 1, texts.o2Channel, auxChannelKey, nullptr);
  setEdit(E_O2_REFERENCE, K("O2ref"), 6, 1, texts.o2Reference, o2ReferenceKey, K("%"));
  setEdit(E_PRESSURE, K("kanál tlaku"), 2, 1, texts.pressure, auxChannelKey, nullptr);
  setEdit(E_TEMPERATURE, K("kanál teploty"), 2, 1, texts.temperature, auxChannelKey, nullptr);
  // The box of the value of a range row follows the unit text of its signal box.
  const auto valueX = static_cast<int16_t>(211 + edits[E_SIGNAL_MIN].unitOffset + 26);

  setField(CHD_CHANNEL_GROUP, 103, 88, FIELD_GROUPBOX, 0, nullptr, &groupBoxes[0]);
  setField(CHD_NAME, 114, 106, FIELD_EDIT, 0, nullptr, &edits[E_NAME]);
  setField(CHD_UNITS, 279, 106, FIELD_EDIT, 0, nullptr, &edits[E_UNITS]);
  setField(CHD_DECIMALS, 447, 106, FIELD_EDIT, 0, nullptr, &edits[E_DECIMALS]);
  setField(CHD_KIND_GROUP, 103, 135, FIELD_GROUPBOX, 0, nullptr, &groupBoxes[1]);
  setField(CHD_KIND, 121, 153, FIELD_RADIO_OPTIONAL, 3, onKind, kindOptions);
  setField(CHD_INPUT, 200, 153, FIELD_EDIT, 0, nullptr, &edits[E_INPUT]);
  setField(CHD_SUBSTITUTE, 200, 173, FIELD_EDIT, 0, nullptr, &edits[E_SUBSTITUTE]);
  setField(CHD_EXPRESSION, 200, 193, FIELD_EDIT, 0, nullptr, &edits[E_EXPRESSION]);
  setField(CHD_SIGNAL_GROUP, 103, 236, FIELD_GROUPBOX, 0, nullptr, &groupBoxes[2]);
  setField(CHD_SIGNAL, 121, 254, FIELD_RADIO, 2, onSignal, signalOptions);
  setField(CHD_RANGE_GROUP, 200, 236, FIELD_GROUPBOX, 0, nullptr, &groupBoxes[3]);
  setField(CHD_SIGNAL_MIN, 211, 254, FIELD_EDIT, 0, nullptr, &edits[E_SIGNAL_MIN]);
  setField(CHD_VALUE_MIN, valueX, 254, FIELD_EDIT, 0, nullptr, &edits[E_VALUE_MIN]);
  setField(CHD_SIGNAL_MAX, 211, 274, FIELD_EDIT, 0, nullptr, &edits[E_SIGNAL_MAX]);
  setField(CHD_VALUE_MAX, valueX, 274, FIELD_EDIT, 0, nullptr, &edits[E_VALUE_MAX]);
  setField(CHD_RECALC_GROUP, 103, 303, FIELD_GROUPBOX, 0, nullptr, &groupBoxes[4]);
  setField(CHD_RECALC, 121, 321, FIELD_CHECKS, 3, onRecalc, recalcOptions);
  setField(CHD_RECALC_EXPRESSION, 200, 321, FIELD_EDIT, 0, nullptr, &edits[E_RECALC]);
  setField(CHD_O2_CHANNEL, 267, 341, FIELD_EDIT, 0, nullptr, &edits[E_O2_CHANNEL]);
  setField(CHD_O2_REFERENCE, 419, 341, FIELD_EDIT, 0, nullptr, &edits[E_O2_REFERENCE]);
  setField(CHD_PRESSURE_CHANNEL, 267, 361, FIELD_EDIT, 0, nullptr, &edits[E_PRESSURE]);
  setField(CHD_TEMPERATURE_CHANNEL, 419, 361, FIELD_EDIT, 0, nullptr, &edits[E_TEMPERATURE]);
  setField(CHD_OK, 290, 390, FIELD_BUTTON, FORM_DEFAULT_BUTTON, onOk, &okButton);
}

// ---- loading and storing a channel ----

void formatChannelNumber(char* text, int16_t index) {
  // Channel and input indexes are stored from 0 and shown from 1: stored 4 appears as 5, and
  // storeChannel takes the 1 off again.
  char buf[8];
  formatClampedInt(buf, static_cast<int16_t>(index + 1), 2);
  copyFixedText(text, 3, buf);
}

void loadChannel(int16_t ch) {
  const ChannelConfig c = channelEdits[ch];
  copyFixedText(texts.name, CHANNEL_NAME_SIZE, c.name);
  copyFixedText(texts.units, CHANNEL_UNITS_SIZE, c.units);
  padRight(unitsLabel, texts.units, UNITS_LABEL_CHARS);
  char buf[8];
  formatClampedInt(buf, c.decimals, 1);
  copyFixedText(texts.decimals, 2, buf);
  // Must be set before the substitute and range values are formatted, since those calls use it.
  shownDecimals = c.decimals;
  formatChannelNumber(texts.input, c.inputNumber);
  formatNumberField(texts.substitute, c.substituteValue, VALUE_DIGITS, shownDecimals);
  copyFixedText(texts.expression, CHANNEL_EXPRESSION_SIZE, c.expression);
  formatNumberField(texts.signalMin, c.signalMin, SIGNAL_DIGITS, SIGNAL_DECIMALS);
  formatNumberField(texts.valueMin, c.valueMin, VALUE_DIGITS, shownDecimals);
  formatNumberField(texts.signalMax, c.signalMax, SIGNAL_DIGITS, SIGNAL_DECIMALS);
  formatNumberField(texts.valueMax, c.valueMax, VALUE_DIGITS, shownDecimals);
  copyFixedText(texts.recalc, RECALC_EXPRESSION_SIZE, c.recalcExpression);
  formatChannelNumber(texts.o2Channel, c.o2Channel);
  formatNumberField(texts.o2Reference, c.o2Reference, SIGNAL_DIGITS, SIGNAL_DECIMALS);
  formatChannelNumber(texts.pressure, c.pressureChannel);
  formatChannelNumber(texts.temperature, c.temperatureChannel);
  kind = c.kind;
  // Anything but SIGNAL_CURRENT loads as voltage, so one option is marked in any case;
  // storeChannel then writes that choice back.
  inputSignal = c.inputSignal == SIGNAL_CURRENT ? SIGNAL_CURRENT : SIGNAL_VOLTAGE;
  recalcFlags[0] = c.recalcGeneral;
  recalcFlags[1] = c.recalcO2;
  recalcFlags[2] = c.recalcNormal;
  for (FormField* f : {&fields[CHD_KIND], &fields[CHD_SIGNAL], &fields[CHD_RECALC]}) f->current = 0;
  // For an unused channel the cursor stays on the first option, since kind - 1 would not be a
  // position in the group.
  if (kind >= CHANNEL_PHYSICAL && kind <= CHANNEL_COMPUTED)
    fields[CHD_KIND].current = static_cast<int16_t>(kind - 1);
  fields[CHD_SIGNAL].current = inputSignal;
  setOptionMarks();
  applyEnables();
}

// A text that does not read leaves the stored value as it was.
void storeInt(const char* text, int16_t offset, int16_t& value) {
  int16_t v = 0;
  if (readInt(text, v)) value = static_cast<int16_t>(v + offset);
}
void storeFloat(const char* text, float& value) {
  float v = 0.0f;
  if (readFloatText(text, v)) value = v;
}

void storeChannel(int16_t ch) {
  // Works on a copy and writes it back in one go at the end. All fields are stored, also those
  // disabled for the present kind, so a channel switched to another kind and back keeps its
  // numbers and formulas.
  ChannelConfig c = channelEdits[ch];
  // Fixed text fields are file bytes: nothing of an older, longer text stays.
  std::memset(c.name, 0, sizeof c.name);
  std::memset(c.units, 0, sizeof c.units);
  std::memset(c.expression, 0, sizeof c.expression);
  std::memset(c.recalcExpression, 0, sizeof c.recalcExpression);
  copyFixedText(c.name, CHANNEL_NAME_SIZE, texts.name);
  copyFixedText(c.units, CHANNEL_UNITS_SIZE, texts.units);
  int16_t decimals = c.decimals, input = c.inputNumber;
  int16_t o2 = c.o2Channel, pressure = c.pressureChannel, temperature = c.temperatureChannel;
  float substitute = c.substituteValue, signalMin = c.signalMin, signalMax = c.signalMax;
  float valueMin = c.valueMin, valueMax = c.valueMax, o2Reference = c.o2Reference;
  storeInt(texts.decimals, 0, decimals);
  storeInt(texts.input, -1, input);
  storeFloat(texts.substitute, substitute);
  copyFixedText(c.expression, CHANNEL_EXPRESSION_SIZE, texts.expression);
  // Compiled from the text just copied, so that formula and program in the working copy belong
  // together. The configuration itself is not touched here; commitChannelEdits carries both over.
  compileExpression(c.expression, channelProgramEdits[ch]);
  storeFloat(texts.signalMin, signalMin);
  storeFloat(texts.valueMin, valueMin);
  storeFloat(texts.signalMax, signalMax);
  storeFloat(texts.valueMax, valueMax);
  copyFixedText(c.recalcExpression, RECALC_EXPRESSION_SIZE, texts.recalc);
  compileExpression(c.recalcExpression, recalcProgramEdits[ch]);
  storeInt(texts.o2Channel, -1, o2);
  storeFloat(texts.o2Reference, o2Reference);
  storeInt(texts.pressure, -1, pressure);
  storeInt(texts.temperature, -1, temperature);
  c.decimals = decimals;
  c.inputNumber = input;
  c.substituteValue = substitute;
  c.signalMin = signalMin;
  c.valueMin = valueMin;
  c.signalMax = signalMax;
  c.valueMax = valueMax;
  c.o2Channel = o2;
  c.o2Reference = o2Reference;
  c.pressureChannel = pressure;
  c.temperatureChannel = temperature;
  c.kind = kind;
  c.inputSignal = inputSignal;
  c.recalcGeneral = recalcFlags[0];
  c.recalcO2 = recalcFlags[1];
  c.recalcNormal = recalcFlags[2];
  channelEdits[ch] = c;
}

void makeTitle(int16_t ch, bool viewing) {
  std::snprintf(title, sizeof title, viewing ? K("Info - kanál %d") : K("Konfigurace - kanál %d"),
                ch + 1);
}

// Viewing: the fields are only drawn; the keys move between channels or leave.
int16_t viewChannel() {
  for (int16_t i = 0; i < CHANNEL_DIALOG_FIELD_COUNT; ++i) redraw(i);
  showFocusMarker(okButton);
  for (;;) {
    if (idleHook != nullptr) idleHook();
    const int16_t key = getKey();
    switch (key) {
      case KEY_ENTER:
      case KEY_CTRL_ENTER:
      case KEY_ESC:
      case KEY_PGUP:
      case KEY_PGDN:
        hideFocusMarker();
        return key;
      default:
        break;
    }
  }
}

}  // namespace

// Decides from its arguments alone, without the dialog's variables. Fields not listed, and indexes
// outside the form, count as enabled. For a physical channel with only the O2 flag set, the O2
// channel and reference are enabled while pressure, temperature and the recalculation formula are
// not.
int16_t channelFieldEnabled(int16_t field, int16_t kind, int16_t recalcGeneral, int16_t recalcO2,
                            int16_t recalcNormal) {
  const bool physical = kind == CHANNEL_PHYSICAL;
  const bool used = kind >= CHANNEL_PHYSICAL && kind <= CHANNEL_COMPUTED;
  switch (field) {
    case CHD_INPUT:
    case CHD_SIGNAL_GROUP:
    case CHD_SIGNAL:
    case CHD_SIGNAL_MIN:
    case CHD_SIGNAL_MAX:
    case CHD_RECALC_GROUP:
    case CHD_RECALC:
      return physical;
    case CHD_SUBSTITUTE:
      return kind == CHANNEL_SUBSTITUTE;
    case CHD_EXPRESSION:
      return kind == CHANNEL_COMPUTED;
    case CHD_RANGE_GROUP:
    case CHD_VALUE_MIN:
    case CHD_VALUE_MAX:
      return used;
    case CHD_RECALC_EXPRESSION:
      return physical && recalcGeneral;
    case CHD_O2_CHANNEL:
    case CHD_O2_REFERENCE:
      return physical && recalcO2;
    case CHD_PRESSURE_CHANNEL:
    case CHD_TEMPERATURE_CHANNEL:
      return physical && recalcNormal;
    default:
      return 1;
  }
}

void channelDialog(int16_t& channel, int16_t mode) {
  // An index out of range becomes 0, and since channel is a reference the caller sees the
  // correction.
  if (channel < 0 || channel >= CHANNEL_COUNT) channel = 0;
  const bool viewing = mode == MODE_VIEWING;
  setUpFields();
  makeTitle(channel, viewing);
  PanelWindow panel(PANEL_CX, PANEL_CY, PANEL_WIDTH, PANEL_HEIGHT, title);
  if (!panel) return;
  for (;;) {
    loadChannel(channel);
    int16_t key;
    if (viewing) {
      key = viewChannel();
    } else {
      int16_t current = CHD_NAME;
      key = runForm(fields, &current, CHANNEL_DIALOG_FIELD_COUNT, formKeys);
      // Esc falls through without storing, but only the channel on screen loses its changes: those
      // paged past before were stored when they were left.
      if (key == KEY_ENTER || key == KEY_CTRL_ENTER || key == KEY_PGUP || key == KEY_PGDN)
        storeChannel(channel);
    }
    if (key != KEY_PGUP && key != KEY_PGDN) break;
    if (key == KEY_PGUP) {
      // Wraps at both ends: with 24 channels, PgUp on index 0 goes to 23 and PgDn on 23 goes to 0.
      channel = static_cast<int16_t>(channel == 0 ? CHANNEL_COUNT - 1 : channel - 1);
    } else {
      channel = static_cast<int16_t>(channel == CHANNEL_COUNT - 1 ? 0 : channel + 1);
    }
    makeTitle(channel, viewing);
    drawPanelWindow(PANEL_CX, PANEL_CY, PANEL_WIDTH, PANEL_HEIGHT, title);
    // With the pause, holding PgDn moves on by about three channels a second at most.
    pauseMs(CHANNEL_CHANGE_PAUSE_MS);
  }
}
