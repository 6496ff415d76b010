#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kamenicky.h"
#include "platform/video.h"
#include "ui/form.h"
#include "ui/msgbox.h"
#include "ui/ui_test_util.h"
#include "support/golden_image.h"

namespace {

// What the callbacks saw; reset by the fixture.
struct Calls {
  std::vector<int16_t> okKeys;
  std::vector<int16_t> optionKeys;  // the radio group's onEvent
  int16_t okAnswer = 1;
  int16_t optionAnswer = 0;
  std::vector<int16_t> typedByOk;  // keys the OK callback types while it works
};
Calls calls;

int16_t onOk(FormField*, int16_t* key, int16_t) {
  calls.okKeys.push_back(*key);
  for (int16_t k : calls.typedByOk) typeKey(k);
  return calls.okAnswer;
}
int16_t onRadio(FormField*, int16_t* key, int16_t) {
  calls.optionKeys.push_back(*key);
  return calls.optionAnswer;
}
// Only digits reach the edit.
int16_t digitsOnly(FormField*, int16_t* key, int16_t) {
  if (*key < '0' || *key > '9') *key = 0;
  return 0;
}
int16_t actionAnswer = 0;
int16_t onAction(FormField*, int16_t* key, int16_t) {
  calls.optionKeys.push_back(*key);
  return actionAnswer;
}

enum Index : int16_t {
  I_LABEL,
  I_NAME,
  I_RADIO,
  I_CHECKS,
  I_DISABLED,
  I_LIST,
  I_OK,
  I_BACK,
  I_COUNT
};

class FormTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    calls = Calls{};
    actionAnswer = 0;
    fillScreen(LightGrey);
    std::strcpy(nameText, "ABC");
    name = EditField{.boxOffset = 60,
                     .columns = 10,
                     .enabled = 1,
                     .rows = 1,
                     .label = K("Jméno"),
                     .text = nameText};
    for (int i = 0; i < 3; ++i) radio[i] = Option{.enabled = 1, .label = K("volba")};
    radio[1].enabled = 0;
    checks[0] = Option{.enabled = 1, .label = K("první")};
    checks[1] = Option{.chosen = 1, .enabled = 1, .label = K("druhá")};
    std::memset(items, 0, sizeof items);
    for (int i = 0; i < 5; ++i) items[i][0] = static_cast<char>('a' + i);
    list = ListBox{.width = 120,
                   .visibleRows = 3,
                   .itemStride = 13,
                   .itemCount = 5,
                   .enabled = 1,
                   .drawnTop = -1,
                   .drawnCursor = -1,
                   .items = &items[0][0]};
    ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};
    back = Button{.width = 60, .height = 20, .enabled = 1, .label = K("Zpět")};
    disabled = Button{.width = 60, .height = 20, .enabled = 1, .label = K("Jiné")};
    fields[I_LABEL] = {100, 90, FIELD_LABEL, 1, 0, 0, nullptr, formLabelText(K("Údaje"))};
    fields[I_NAME] = {100, 120, FIELD_EDIT, 1, 0, 0, nullptr, &name};
    fields[I_RADIO] = {120, 160, FIELD_RADIO, 1, 3, 0, onRadio, radio};
    fields[I_CHECKS] = {320, 160, FIELD_CHECKS, 1, 2, 0, nullptr, checks};
    fields[I_DISABLED] = {300, 300, FIELD_BUTTON, 0, 0, 0, onOk, &disabled};
    fields[I_LIST] = {100, 250, FIELD_LIST, 1, 0, 0, nullptr, &list};
    fields[I_OK] = {400, 400, FIELD_BUTTON, 1, FORM_DEFAULT_BUTTON, 0, onOk, &ok};
    fields[I_BACK] = {480, 400, FIELD_BUTTON, 1, 0, 0, onOk, &back};
  }
  int16_t run(std::vector<int16_t> keys, int16_t start = I_NAME) {
    current = start;
    runScript(std::move(keys));
    return runForm(fields, &current, I_COUNT, nullptr);
  }
  char nameText[11] = {};
  EditField name{};
  Option radio[3]{}, checks[2]{};
  char items[5][13]{};
  ListBox list{};
  Button ok{}, back{}, disabled{};
  FormField fields[I_COUNT]{};
  int16_t current = 0;
};

TEST_F(FormTest, NoFocusableFieldEndsAtOnce) {
  EXPECT_EQ(runForm(fields, &current, 0, nullptr), -1);
  FormField decor[2] = {fields[I_LABEL], fields[I_DISABLED]};
  list.itemCount = 0;
  FormField emptyList[1] = {fields[I_LIST]};
  runScript({});
  EXPECT_EQ(runForm(decor, &current, 2, nullptr), -1);
  EXPECT_EQ(runForm(emptyList, &current, 1, nullptr), -1);
  EXPECT_EQ(keyScript.passes, 0) << "must not wait for keys";
}

struct EditCase {
  std::vector<int16_t> keys;
  const char* text;
  int16_t current;  // after the final Esc
};

TEST_F(FormTest, EditField) {
  const EditCase cases[] = {
      // A typed letter replaces the text; Enter ends the edit and moves on.
      {{'x', 'y', KEY_ENTER, KEY_ESC}, "xy", I_RADIO},
      // Enter first keeps the text with the cursor at its start.
      {{KEY_ENTER, 'Q', KEY_ENTER, KEY_ESC}, "QABC", I_RADIO},
      // Esc in the edit restores the text and keeps the focus; a second Esc leaves.
      {{'x', KEY_ESC, KEY_ESC}, "ABC", I_NAME},
      // Keys without a character code do not start an edit.
      {{KEY_F2, KEY_UP, KEY_ESC}, "ABC", I_NAME},
  };
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(c.keys), KEY_ESC);
    EXPECT_STREQ(nameText, c.text);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(keyScript.next, c.keys.size());
    EXPECT_EQ(markerCount, 0);
  }
}

TEST_F(FormTest, EditCallbackFiltersKeysBeforeEditing) {
  fields[I_NAME].onEvent = digitsOnly;
  EXPECT_EQ(run({'a', '7', '8', KEY_ENTER, KEY_ESC}), KEY_ESC);
  // 'a' is ignored by the form; inside the edit the field has no key filter.
  EXPECT_STREQ(nameText, "78");
}

TEST_F(FormTest, FocusOrderSkipsWhatCannotTakeTheFocus) {
  // Forward from the name: radio, checks, list (runs: Tab leaves it), OK, Zpět, name.
  EXPECT_EQ(run({KEY_TAB, KEY_RIGHT, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC}), KEY_ESC);
  EXPECT_EQ(current, I_NAME);
  // Backward with wrap-around from the name: Zpět, OK, list (Shift+Tab leaves it), checks.
  EXPECT_EQ(run({KEY_SHIFT_TAB, KEY_LEFT, KEY_SHIFT_TAB, KEY_LEFT, KEY_ESC}), KEY_ESC);
  EXPECT_EQ(current, I_CHECKS);
  // Start index past the end is clamped, a start on a label moves forward.
  EXPECT_EQ(run({KEY_ESC}, 99), KEY_ESC);
  EXPECT_EQ(current, I_BACK);
  EXPECT_EQ(run({KEY_ESC}, I_LABEL), KEY_ESC);
  EXPECT_EQ(current, I_NAME);
}

TEST_F(FormTest, ListRunsWhenFocusedAndHandsOverItsExitKey) {
  // Down twice in the list, Tab on to OK.
  EXPECT_EQ(run({KEY_DOWN, KEY_DOWN, KEY_TAB, KEY_ESC}, I_LIST), KEY_ESC);
  EXPECT_EQ(list.selected, 2);
  EXPECT_EQ(current, I_OK);
  EXPECT_EQ(list.active, 0);
  // Esc inside the list leaves the form.
  EXPECT_EQ(run({KEY_SHIFT_TAB, KEY_ESC}, I_OK), KEY_ESC);
  EXPECT_EQ(current, I_LIST);
  // Ctrl+Enter inside the list presses the default button.
  EXPECT_EQ(run({KEY_CTRL_ENTER}, I_LIST), KEY_CTRL_ENTER);
  EXPECT_EQ(current, I_OK);
  EXPECT_EQ(calls.okKeys, std::vector<int16_t>{KEY_CTRL_ENTER});
}

TEST_F(FormTest, RadioGroup) {
  // Down skips the disabled option and only moves the cursor.
  EXPECT_EQ(run({KEY_TAB, KEY_DOWN, KEY_ESC}), KEY_ESC);
  EXPECT_EQ(fields[I_RADIO].current, 2);
  EXPECT_EQ(radio[0].chosen, 1) << "a radio group without a choice chooses option 0";
  EXPECT_EQ(radio[2].chosen, 0);
  // Enter chooses; the others are cleared; Enter again keeps it.
  EXPECT_EQ(run({KEY_ENTER, KEY_ENTER, KEY_UP, KEY_ESC}, I_RADIO), KEY_ESC);
  EXPECT_EQ(radio[0].chosen + radio[1].chosen + radio[2].chosen, 1);
  EXPECT_EQ(radio[2].chosen, 1);
  EXPECT_EQ(fields[I_RADIO].current, 0);
  // onEvent sees Enter before the change and the key that leaves the group.
  EXPECT_EQ(calls.optionKeys, (std::vector<int16_t>{KEY_ENTER, KEY_ENTER}));
  calls.optionKeys.clear();
  calls.optionAnswer = 1;  // veto
  EXPECT_EQ(run({KEY_ENTER, KEY_TAB, KEY_ESC}, I_RADIO), KEY_ESC);
  EXPECT_EQ(radio[2].chosen, 1);
  EXPECT_EQ(radio[0].chosen, 0);
  EXPECT_EQ(calls.optionKeys, (std::vector<int16_t>{KEY_ENTER, KEY_TAB}));
}

TEST_F(FormTest, OptionalRadioAndChecks) {
  fields[I_RADIO].kind = FIELD_RADIO_OPTIONAL;
  fields[I_RADIO].onEvent = nullptr;
  EXPECT_EQ(run({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ESC}, I_RADIO), KEY_ESC);
  EXPECT_EQ(radio[0].chosen, 0);
  EXPECT_EQ(radio[2].chosen, 1);
  EXPECT_EQ(run({KEY_ENTER, KEY_ESC}, I_RADIO), KEY_ESC);
  EXPECT_EQ(radio[0].chosen + radio[1].chosen + radio[2].chosen, 0) << "Enter clears the choice";
  // Checks toggle independently.
  EXPECT_EQ(run({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ESC}, I_CHECKS), KEY_ESC);
  EXPECT_EQ(checks[0].chosen, 1);
  EXPECT_EQ(checks[1].chosen, 0);
}

TEST_F(FormTest, DrawingNormalisesOptionGroups) {
  radio[0].chosen = 1;
  radio[1].chosen = 1;  // disabled: loses its mark
  radio[2].chosen = 1;  // second chosen: dropped
  fields[I_RADIO].current = 1;
  drawFormField(fields[I_RADIO]);
  EXPECT_EQ(radio[0].chosen, 1);
  EXPECT_EQ(radio[1].chosen, 0);
  EXPECT_EQ(radio[2].chosen, 0);
  EXPECT_EQ(fields[I_RADIO].current, 2) << "the cursor leaves a disabled option";
  EXPECT_EQ(radio[2].y, 160 + 2 * FORM_OPTION_PITCH);
  EXPECT_EQ(getPixel(120, 160), LightGreen);
  EXPECT_NE(getPixel(120, 200), LightGreen);
  // A disabled group is drawn grey without losing its choice.
  fields[I_RADIO].enabled = 0;
  drawFormField(fields[I_RADIO]);
  EXPECT_EQ(radio[0].chosen, 1);
  EXPECT_NE(getPixel(120, 160), LightGreen);
}

// A callback that puts the radio group's cursor on its disabled option.
FormField* radioField = nullptr;
int16_t cursorOnDisabledRadio(FormField*, int16_t*, int16_t) {
  radioField->current = 1;
  return 0;
}

TEST_F(FormTest, TheMarkerNeverRestsOnADisabledOption) {
  radioField = &fields[I_RADIO];
  struct Case {
    const char* what;
    int16_t start, key, landed;
  } cases[] = {
      {"forward from the action field", I_NAME, KEY_ENTER, 2},
      {"backward from the checks", I_CHECKS, KEY_SHIFT_TAB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fields[I_NAME].kind = c.start == I_NAME ? FIELD_ACTION : FIELD_EDIT;
    fields[I_NAME].onEvent = c.start == I_NAME ? cursorOnDisabledRadio : nullptr;
    fields[I_CHECKS].onEvent = c.start == I_CHECKS ? cursorOnDisabledRadio : nullptr;
    fields[I_RADIO].current = 0;
    current = c.start;
    runScript({c.key, KEY_ESC});
    keyScript.captureEveryPass = true;
    EXPECT_EQ(runForm(fields, &current, I_COUNT, nullptr), KEY_ESC);
    EXPECT_EQ(current, I_RADIO);
    EXPECT_EQ(fields[I_RADIO].current, c.landed);
    ASSERT_EQ(keyScript.passes_.size(), 2u);
    EXPECT_TRUE(handShownAt(keyScript.passes_[1], 120 - 4, 160 + FORM_OPTION_PITCH * c.landed));
    EXPECT_FALSE(handShownAt(keyScript.passes_[1], 120 - 4, 160 + FORM_OPTION_PITCH));
  }
}

TEST_F(FormTest, DefaultButton) {
  // Ctrl+Enter from the edit presses OK, whose callback ends the form.
  EXPECT_EQ(run({KEY_CTRL_ENTER}), KEY_CTRL_ENTER);
  EXPECT_EQ(current, I_OK);
  EXPECT_EQ(ok.pressed, 0);
  // A callback that lets the form go on leaves the focus on OK.
  calls = Calls{};
  calls.okAnswer = 0;
  EXPECT_EQ(run({KEY_CTRL_ENTER, KEY_ESC}, I_CHECKS), KEY_ESC);
  EXPECT_EQ(current, I_OK);
  EXPECT_EQ(calls.okKeys, std::vector<int16_t>{KEY_CTRL_ENTER});
  // Enter on another button presses that one.
  calls = Calls{};
  EXPECT_EQ(run({KEY_ENTER}, I_BACK), KEY_ENTER);
  EXPECT_EQ(current, I_BACK);
  // Without an enabled default button Ctrl+Enter does nothing.
  fields[I_OK].enabled = 0;
  calls = Calls{};
  EXPECT_EQ(run({KEY_CTRL_ENTER, KEY_ESC}), KEY_ESC);
  EXPECT_TRUE(calls.okKeys.empty());
  EXPECT_EQ(current, I_NAME);
}

int16_t filterF9(FormField*, int16_t* key, int16_t) {
  return *key == KEY_F9;
}

TEST_F(FormTest, KeyFilterActsAsDefaultButton) {
  current = I_NAME;
  runScript({KEY_F9});
  EXPECT_EQ(runForm(fields, &current, I_COUNT, filterF9), KEY_F9);
  EXPECT_EQ(current, I_OK);
}

TEST_F(FormTest, KeysTypedDuringCallbackAreDiscarded) {
  calls.okAnswer = 0;
  calls.typedByOk = {KEY_TAB, KEY_TAB, KEY_ESC};
  EXPECT_EQ(run({KEY_ENTER, KEY_TAB, KEY_ESC}, I_OK), KEY_ESC);
  EXPECT_EQ(current, I_BACK);
  EXPECT_EQ(keyScript.next, 3u);
}

TEST_F(FormTest, ActionField) {
  fields[I_NAME].kind = FIELD_ACTION;
  fields[I_NAME].onEvent = onAction;
  // Answer 0 with Enter moves on; other keys stay.
  EXPECT_EQ(run({'x', KEY_ENTER, KEY_ESC}), KEY_ESC);
  EXPECT_EQ(current, I_RADIO);
  EXPECT_EQ(calls.optionKeys, (std::vector<int16_t>{'x', KEY_ENTER}));
  EXPECT_STREQ(nameText, "ABC");
  actionAnswer = 1;
  EXPECT_EQ(run({KEY_F4}), KEY_F4);
}

TEST_F(FormTest, FocusMarkers) {
  current = I_NAME;
  runScript({KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC});
  keyScript.captureEveryPass = true;
  EXPECT_EQ(runForm(fields, &current, I_COUNT, nullptr), KEY_ESC);
  ASSERT_EQ(keyScript.passes_.size(), 4u);
  const auto& p = keyScript.passes_;
  // The edit: at the box's left edge. Option groups: at the cursor's option.
  EXPECT_TRUE(handShownAt(p[0], 100 + 60 - 1, 120 + 5));
  EXPECT_TRUE(handShownAt(p[1], 120 - 4, 160));
  EXPECT_FALSE(handShownAt(p[1], 100 + 60 - 1, 120 + 5));
  EXPECT_TRUE(handShownAt(p[2], 320 - 4, 160));
  EXPECT_FALSE(handShownAt(p[2], 120 - 4, 160));
  // The running list shows its cursor row inverted instead of a marker.
  EXPECT_FALSE(handShownAt(p[3], 320 - 4, 160));
  EXPECT_EQ(pixelOf(p[3], 103, 265), Black);
}

TEST_F(FormTest, GroupBoxAndLabel) {
  GroupBox plain{.x = 50, .y = 50, .width = 100, .height = 40, .enabled = 1};
  drawGroupBox(plain);
  EXPECT_EQ(getPixel(50, 50), DarkGrey);
  EXPECT_EQ(getPixel(150, 90), DarkGrey);
  EXPECT_EQ(getPixel(151, 91), PaleGrey);
  EXPECT_EQ(getPixel(51, 51), PaleGrey);
  EXPECT_EQ(getPixel(100, 70), LightGrey);

  const char* caption = K("Info");
  const int t = textWidth(caption, fontNormal);
  GroupBox boxed{.x = 50,
                 .y = 200,
                 .width = 10,
                 .height = 40,
                 .enabled = 1,
                 .caption = caption};  // too narrow: widened to t + 21
  drawGroupBox(boxed);
  EXPECT_EQ(getPixel(57, 200), DarkGrey);
  EXPECT_EQ(getPixel(58, 200), LightGrey) << "the top edge leaves room for the caption";
  EXPECT_EQ(getPixel(50 + t + 14, 200), DarkGrey);
  EXPECT_EQ(getPixel(50 + t + 21, 240), DarkGrey);
  EXPECT_EQ(getPixel(50 + t + 22, 241), PaleGrey);
  EXPECT_TRUE(textShownAt(screenCopy(), 61, 194, caption, fontNormal, Black));

  drawFormField(fields[I_LABEL]);
  EXPECT_TRUE(textShownAt(screenCopy(), 100, 84, K("Údaje"), fontNormal, Black));
  fields[I_LABEL].enabled = 0;
  drawFormField(fields[I_LABEL]);
  EXPECT_TRUE(textShownAt(screenCopy(), 100, 84, K("Údaje"), fontNormal, Grey));
}

// A form in a panel window with a group box, as stored.
TEST_F(FormTest, Screenshot) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  fillScreen(Blue);
  drawPanelWindow(320, 240, 600, 420, K("Zkušební formulář"));
  GroupBox frame{
      .x = 90, .y = 140, .width = 330, .height = 90, .enabled = 1, .caption = K("Volby")};
  FormField withFrame[I_COUNT + 1];
  std::copy(fields, fields + I_COUNT, withFrame);
  withFrame[I_COUNT] = {90, 140, FIELD_GROUPBOX, 1, 0, 0, nullptr, &frame};
  runScript({KEY_TAB, KEY_DOWN, KEY_ENTER, KEY_CTRL_ENTER}, 4);
  current = I_NAME;
  EXPECT_EQ(runForm(withFrame, &current, I_COUNT + 1, nullptr), KEY_CTRL_ENTER);
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("form"));
}

}  // namespace
