// "Displej / graf N": channel, switches, display mode, graph scale, colour and
// line width of one display slot. Works on a copy; only "OK" stores it.

#include "graph/slot_dialog.h"

#include <cstdio>
#include <cstring>
#include "base/fixed_text.h"

#include "config/config.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "graph/slot_enables.h"
#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/msgbox.h"

namespace {

// The values index both dialog.fields and the field flags from slotEnables. Their order matters
// too: redrawFields takes ranges such as F_SWITCHES to F_THICK, so a new field must go where those
// ranges should cover it.
enum SlotField : int16_t {
  F_CONFIG_BOX,
  F_CHANNEL,
  F_SWITCHES,
  F_DISPLAY_BOX,
  F_MODES,
  F_GRAPH_BOX,
  F_MIN,
  F_MAX,
  F_COLOURS,
  F_THICK,
  F_OK,
};
static_assert(F_OK + 1 == SLOT_DIALOG_FIELDS);

constexpr int16_t CHANNEL_COLUMNS = 12;
constexpr int16_t RANGE_COLUMNS = 9;
constexpr int16_t RANGE_DIGITS = 7;
// The largest number of RANGE_DIGITS digits. It is below 2^24, so a float holds it exactly.
constexpr float RANGE_LIMIT = 9999999.0f;
constexpr int16_t GRAPH_BOX_RIGHT = 586;
constexpr int16_t SWATCH_X = 434;
constexpr int16_t SWATCH_Y = 159;

// Everything the open dialog needs, in one static object. The controls and fields hold pointers to
// its text buffers and to each other, so it must not be copied or moved once buildForm has run.
struct SlotDialog {
  // The working copy.
  int16_t channel, decimals, displayOn, graphOn, displayMode, colour, thickLine;
  char channelText[CHANNEL_COLUMNS + 1];
  char minText[EDIT_MAX_CAPACITY + 1];
  char maxText[EDIT_MAX_CAPACITY + 1];
  char unitsText[CHANNEL_UNITS_SIZE];
  EditField channelField, minField, maxField;
  GroupBox configBox, displayBox, graphBox;
  Option switches[2], modes[SLOT_DISPLAY_MODES], colours[SLOT_COLOURS], thick[1];
  Button ok;
  FormField fields[SLOT_DIALOG_FIELDS];
};
SlotDialog dialog;

// Checks page and position itself, so the result is a valid slot even if the graph view has not
// yet corrected them. It returns the stored slot, not the working copy.
DisplaySlot& selectedSlot() {
  const int16_t page = graphPage == 1 ? 1 : 0;
  const int16_t position =
      graphSelectedPosition >= 0 && graphSelectedPosition < GRAPH_POSITIONS ? graphSelectedPosition : 0;
  return displaySlots[page * DISPLAY_SLOTS_PER_PAGE + position];
}

// Values read from a file are kept inside their tables.
int16_t checkedChannel(int16_t channel) {
  return channel >= 0 && channel < CHANNEL_COUNT ? channel : 0;
}
// Limits the value to 0 to 6: -1 becomes 0 and 9 becomes 6.
int16_t checkedDecimals(int16_t decimals) {
  return decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
}

void fillChannelList() {
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    char* row = channelListItems[c];
    // The prefix is four characters for numbers up to 99, such as " 1: " or "12: ", and the name
    // is written at offset 4 to match. A three-digit channel number would need a different offset.
    std::snprintf(row, CHANNEL_LIST_STRIDE, "%2d: ", c + 1);
    row[4 + menuPlainSpan(row + 4, channels[c].name, CHANNEL_NAME_SIZE - 1)] = 0;
  }
}

// Channel text, decimals, units and the two range texts for the channel.
void takeChannel(int16_t channel) {
  SlotDialog& d = dialog;
  const DisplaySlot& slot = selectedSlot();
  d.channel = channel;
  d.decimals = checkedDecimals(channels[channel].decimals);
  // The list row without its plain-text mark: the field draws text as it is.
  std::snprintf(d.channelText, sizeof d.channelText, "%2d: ", channel + 1);
  // The prefix uses 4 of the 13 bytes, which leaves 9 for the name and its terminating zero.
  copyFixedText(d.channelText + 4, CHANNEL_NAME_SIZE, channels[channel].name);
  copyFixedText(d.unitsText, CHANNEL_UNITS_SIZE, channels[channel].units);
  // The texts are made from the stored range, not from what the user has typed, so choosing a
  // channel discards unsaved edits of Min and Max and shows the stored values with the new
  // channel's decimals.
  formatNumberText(d.minText, slot.graphMin, RANGE_DIGITS, d.decimals);
  formatNumberText(d.maxText, slot.graphMax, RANGE_DIGITS, d.decimals);
}

// Brings all the controls in line with the working copy: slotEnables decides what is available
// from the channel kind, both switches and the mode, and the results are spread over the fields
// and options. It draws nothing, so callers redraw the fields affected.
void applyEnables() {
  SlotDialog& d = dialog;
  const SlotEnables e = slotEnables(channels[d.channel].kind, d.displayOn, d.graphOn, d.displayMode);
  // slotEnables may return a different mode from the one passed in. It is stored before the loop
  // below, which marks the chosen option by it.
  d.displayMode = e.displayMode;
  for (int16_t f = 0; f < SLOT_DIALOG_FIELDS; ++f) d.fields[f].enabled = e.field[f];
  d.switches[0].enabled = e.switches[0];
  d.switches[1].enabled = e.switches[1];
  d.switches[0].chosen = d.displayOn != 0;
  d.switches[1].chosen = d.graphOn != 0;
  for (int16_t m = 0; m < SLOT_DISPLAY_MODES; ++m) {
    d.modes[m].enabled = e.modes[m];
    d.modes[m].chosen = m == d.displayMode;
  }
  for (int16_t c = 0; c < SLOT_COLOURS; ++c) {
    d.colours[c].enabled = e.colours[c];
    d.colours[c].chosen = c == d.colour;
  }
  d.thick[0].enabled = e.thick;
  d.thick[0].chosen = d.thickLine != 0;
  // The cursor of each radio group starts on its chosen option.
  d.fields[F_MODES].current = d.displayMode;
  d.fields[F_COLOURS].current = d.colour;
}

void redrawFields(int16_t first, int16_t last) {
  for (int16_t f = first; f <= last; ++f) drawFormField(dialog.fields[f]);
}

// The colour options have no labels; these samples stand beside them and are not part of any form
// field. They must therefore be drawn separately, after the panel opens and whenever the line
// width changes. Row i is centred at SWATCH_Y + i * FORM_OPTION_PITCH, in the order of
// slotColours.
void drawSwatches() {
  for (int16_t i = 0; i < SLOT_COLOURS; ++i) {
    const auto y = static_cast<int16_t>(SWATCH_Y + FORM_OPTION_PITCH * i);
    drawSunkenPanel(SWATCH_X + 19, static_cast<int16_t>(y - 6), SWATCH_X + 47,
                    static_cast<int16_t>(y + 6), Black);
    if (dialog.thickLine != 0) {
      drawThickHLine(SWATCH_X + 22, SWATCH_X + 44, y, slotColours[i]);
    } else {
      drawHLine(SWATCH_X + 22, SWATCH_X + 44, y, slotColours[i]);
    }
  }
}

bool readRange(const char* text, float& value) {
  return readNumberField(text, -RANGE_LIMIT, RANGE_LIMIT, value);
}

int16_t rangeKey(EditField* f, int16_t* key) {
  // The decimals are read at each key, so the same handler follows a change of channel.
  numberFieldKey(f, key, -RANGE_LIMIT, RANGE_LIMIT, RANGE_DIGITS, dialog.decimals);
  return 0;
}

int16_t onChannel(FormField*, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) {
    *key = 0;
    return 0;
  }
  // Enter opens the list with the current channel selected. The working copy changes only after a
  // choice is confirmed; leaving the list in another way clears the key and keeps the old channel.
  SlotDialog& d = dialog;
  channelList.x = 176;
  channelList.y = 90;
  channelList.selected = d.channel;
  const int16_t ending = runMenu(channelList);
  if ((ending != KEY_ENTER && ending != KEY_CTRL_ENTER) || channelList.selected < 0) {
    *key = 0;
    return 0;
  }
  // The order matters: takeChannel sets d.channel, and applyEnables then looks up the kind of that
  // channel.
  takeChannel(checkedChannel(channelList.selected));
  applyEnables();
  // A shorter unit text leaves the rest of the old one behind.
  for (int16_t f : {F_MIN, F_MAX}) {
    const EditField& e = f == F_MIN ? d.minField : d.maxField;
    const FormField& field = d.fields[f];
    // First column after the new unit text. The field starts at 427 and the unit at 113 further,
    // so a text 20 pixels wide gives 560, and columns 560 to 586 are cleared. A text reaching past
    // the box edge leaves nothing to clear.
    const auto x = static_cast<int16_t>(field.x + e.unitOffset + textWidth(d.unitsText, fontNormal));
    if (x <= GRAPH_BOX_RIGHT)
      fillRect(x, static_cast<int16_t>(field.y - 6), GRAPH_BOX_RIGHT,
               static_cast<int16_t>(field.y + 6), LightGrey);
  }
  // Comes after the clearing, so that the group box and fields are drawn over the cleared strips.
  redrawFields(F_CHANNEL, F_THICK);
  return 0;
}

// The switches are toggled here rather than by the form, so that the fields
// they govern change with them.
int16_t onSwitches(FormField* f, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  SlotDialog& d = dialog;
  // Option 0 is the switch for display and graph together, option 1 the one for the graph alone.
  // Each flips just its own flag; what that means for the other controls is left to applyEnables.
  if (f->current == 0) {
    d.displayOn = d.displayOn ? 0 : 1;
  } else {
    d.graphOn = d.graphOn ? 0 : 1;
  }
  applyEnables();
  redrawFields(F_SWITCHES, F_THICK);
  return 1;
}

int16_t onModes(FormField* f, int16_t* key, int16_t) {
  // Only notes the choice. The chosen flags of the options are not touched here; applyEnables sets
  // them from this value the next time it runs.
  if (*key == KEY_ENTER) dialog.displayMode = f->current;
  return 0;
}

int16_t onColours(FormField* f, int16_t* key, int16_t) {
  if (*key == KEY_ENTER) dialog.colour = f->current;
  return 0;
}

int16_t onThick(FormField* f, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  SlotDialog& d = dialog;
  d.thickLine = d.thickLine ? 0 : 1;
  d.thick[0].chosen = d.thickLine;
  drawFormField(*f);
  // The samples show the line width as well as the colour, so all of them change with this switch.
  drawSwatches();
  return 1;
}

int16_t onOk(FormField*, int16_t*, int16_t) {
  return 1;
}

// Sets every control and field afresh at each opening. The text pointers lead to buffers that
// takeChannel fills afterwards, and the enabled flags are only starting values, so applyEnables
// must run later or its results would be overwritten.
void buildForm() {
  SlotDialog& d = dialog;
  d.channelField = EditField{.boxOffset = 36,
                             .columns = CHANNEL_COLUMNS,
                             .enabled = 1,
                             .rows = 1,
                             .label = K("Kanál"),
                             .text = d.channelText};
  d.minField = EditField{.boxOffset = 26,
                         .unitOffset = 113,
                         .columns = RANGE_COLUMNS,
                         .enabled = 1,
                         .rows = 1,
                         .label = K("Min"),
                         .unitLabel = d.unitsText,
                         .onKey = rangeKey,
                         .text = d.minText};
  d.maxField = EditField{.boxOffset = 26,
                         .unitOffset = 113,
                         .columns = RANGE_COLUMNS,
                         .enabled = 1,
                         .rows = 1,
                         .label = K("Max"),
                         .unitLabel = d.unitsText,
                         .onKey = rangeKey,
                         .text = d.maxText};
  // The positions of the three group boxes are given twice, here and in their form fields below,
  // and must be changed together.
  d.configBox = GroupBox{
      .x = 246, .y = 80, .width = 158, .height = 88, .enabled = 1, .caption = K("Konfigurace")};
  d.displayBox = GroupBox{
      .x = 246, .y = 180, .width = 158, .height = 96, .enabled = 1, .caption = K("Displej")};
  d.graphBox =
      GroupBox{.x = 416, .y = 80, .width = 171, .height = 196, .enabled = 1, .caption = K("Graf")};
  d.switches[0] = Option{.enabled = 1, .label = K("displej+graf zap/vyp")};
  d.switches[1] = Option{.enabled = 1, .label = K("graf zap/vyp")};
  d.modes[0] = Option{.enabled = 1, .label = K("fyzický vstup")};
  d.modes[1] = Option{.enabled = 1, .label = K("okamžité hodnoty")};
  d.modes[2] = Option{.enabled = 1, .label = K("integrál 1")};
  d.modes[3] = Option{.enabled = 1, .label = K("integrál 2")};
  for (Option& o : d.colours) o = Option{.enabled = 1};
  d.thick[0] = Option{.enabled = 1, .label = K("tlustá č.")};
  d.ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  FormField* f = d.fields;
  f[F_CONFIG_BOX] = {
      .x = 246, .y = 80, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.configBox};
  f[F_CHANNEL] = {.x = 257,
                  .y = 102,
                  .kind = FIELD_ACTION,
                  .enabled = 1,
                  .onEvent = onChannel,
                  .control = &d.channelField};
  f[F_SWITCHES] = {.x = 264,
                   .y = 130,
                   .kind = FIELD_CHECKS,
                   .enabled = 1,
                   .count = 2,
                   .onEvent = onSwitches,
                   .control = d.switches};
  f[F_DISPLAY_BOX] = {
      .x = 246, .y = 180, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.displayBox};
  f[F_MODES] = {.x = 264,
                .y = 198,
                .kind = FIELD_RADIO,
                .enabled = 1,
                .count = SLOT_DISPLAY_MODES,
                .onEvent = onModes,
                .control = d.modes};
  f[F_GRAPH_BOX] = {
      .x = 416, .y = 80, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.graphBox};
  f[F_MIN] = {.x = 427, .y = 102, .kind = FIELD_EDIT, .enabled = 1, .control = &d.minField};
  f[F_MAX] = {.x = 427, .y = 122, .kind = FIELD_EDIT, .enabled = 1, .control = &d.maxField};
  f[F_COLOURS] = {.x = 434,
                  .y = 158,
                  .kind = FIELD_RADIO,
                  .enabled = 1,
                  .count = SLOT_COLOURS,
                  .onEvent = onColours,
                  .control = d.colours};
  f[F_THICK] = {.x = 511,
                .y = 158,
                .kind = FIELD_CHECKS,
                .enabled = 1,
                .count = 1,
                .onEvent = onThick,
                .control = d.thick};
  f[F_OK] = {.x = 387,
             .y = 288,
             .kind = FIELD_BUTTON,
             .enabled = 1,
             .count = FORM_DEFAULT_BUTTON,
             .onEvent = onOk,
             .control = &d.ok};
}

}  // namespace

// Loads the selected slot into the working copy, runs the form and writes the copy back if it was
// confirmed. Stored values are corrected while loading, so only valid channel, mode and colour
// indices reach the tables.
void editDisplaySlot() {
  SlotDialog& d = dialog;
  DisplaySlot& slot = selectedSlot();
  buildForm();
  fillChannelList();
  takeChannel(checkedChannel(slot.channel));
  d.displayOn = slot.displayOn != 0;
  d.graphOn = slot.graphOn != 0;
  // A mode outside the list becomes 1 and a colour outside it becomes 0; a stored mode of -1, for
  // example, opens as mode 1.
  d.displayMode = slot.displayMode >= 0 && slot.displayMode < SLOT_DISPLAY_MODES ? slot.displayMode : 1;
  d.colour = slot.colour >= 0 && slot.colour < SLOT_COLOURS ? slot.colour : 0;
  d.thickLine = slot.thickLine != 0;
  applyEnables();

  char title[32];
  std::snprintf(title, sizeof title, K("Displej / graf %d"),
                graphPage * DISPLAY_SLOTS_PER_PAGE + graphSelectedPosition + 1);
  PanelWindow panel(417, 185, 362, 270, title);
  // If the panel cannot be opened, the slot and the stored configuration stay unchanged.
  if (!panel) return;
  drawSwatches();
  int16_t current = F_CHANNEL;
  const int16_t key = runForm(d.fields, &current, SLOT_DIALOG_FIELDS, nullptr);
  // Any other ending cancels the dialog. Nothing has been written to the slot up to here, so there
  // is nothing to restore.
  if (key != KEY_ENTER && key != KEY_CTRL_ENTER) {
    return;
  }
  slot.channel = d.channel;
  // Both start from the stored range, so a limit that readRange does not assign keeps its old
  // value.
  float min = slot.graphMin, max = slot.graphMax;
  readRange(d.minText, min);
  readRange(d.maxText, max);
  slot.graphMin = min;
  slot.graphMax = max;
  slot.displayOn = d.displayOn;
  slot.graphOn = d.graphOn;
  slot.displayMode = d.displayMode;
  slot.colour = d.colour;
  slot.thickLine = d.thickLine;
  // Closed explicitly instead of at the end of the function, so that the slot display below is
  // drawn with the panel already gone.
  panel.close();
  saveConfiguration();
  if (programHooks.drawDisplaySlot != nullptr)
    programHooks.drawDisplaySlot(graphPage, graphSelectedPosition, 1);
}
