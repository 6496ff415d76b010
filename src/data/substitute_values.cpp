/*
 * Lets the operator give a substitute channel a new fixed value from the measurement menu. The
 * command lists the channels of kind CHANNEL_SUBSTITUTE, runs the list as a menu, opens a value
 * window for the chosen row and starts again with a refilled list until the menu is left without
 * Enter. fillList sets both the row texts and listChannels, so a row number leads back to its
 * channel. editedDecimals carries the channel's decimals to the key filter, so beginSubstituteEdit
 * must come before runEdit.
 */
#include "data/substitute_values.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "config/config.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/msgbox.h"

namespace {

constexpr uint32_t CLOSE_PAUSE_MS = 300;
constexpr int LABEL_CHARS = 12;  // "%2d: " and the name padded to 8

int16_t editedDecimals = 0;
// Channel index behind a list row; entries from the count returned by fillList onwards are stale.
int16_t listChannels[CHANNEL_COUNT];
int16_t rememberedRow = 0;

// Clamps to 0..6, which leaves at least one of the 7 digits before the decimal point: 9 becomes 6,
// -1 becomes 0.
int16_t decimalsOf(const ChannelConfig& c) {
  return c.decimals < 0 ? 0 : c.decimals > SUBSTITUTE_DIGITS - 1 ? SUBSTITUTE_DIGITS - 1 : c.decimals;
}

void formatValue(char* out, int16_t channel) {
  formatNumberText(out, channels[channel].substituteValue, SUBSTITUTE_DIGITS,
                   decimalsOf(channels[channel]));
}

int16_t fillList() {
  int16_t n = 0;
  for (int16_t c = 0; c < CHANNEL_COUNT; ++c) {
    if (channels[c].kind != CHANNEL_SUBSTITUTE) continue;
    substituteListItem(channelListItems[n], c);
    listChannels[n++] = c;
  }
  return n;
}

void reopenWithoutBar(DropDownMenu& menu) {
  menu.barShown = 0;
  openMenu(menu);
}

// The value window waits here; the idle tick goes on, so a measurement is
// polled meanwhile.
int16_t waitForKey() {
  for (;;) {
    // Without this call a measurement would stand still while the window is open.
    if (idleHook != nullptr) idleHook();
    const int16_t key = getKey();
    if (key != 0) return key;
  }
}

bool startsEdit(int16_t key) {
  return (key >= '0' && key <= '9') || key == '.' || key == '-';
}

void editValue(int16_t channel) {
  char label[LABEL_CHARS + 1];
  substituteLabel(label, channel);
  char units[CHANNEL_UNITS_SIZE];
  copyFixedText(units, CHANNEL_UNITS_SIZE, channels[channel].units);
  char text[SUBSTITUTE_TEXT_BYTES];
  formatValue(text, channel);
  beginSubstituteEdit(channel);
  EditField field{.x = 216,
                  .y = 250,
                  .boxOffset = 85,
                  .unitOffset = 172,
                  .columns = 9,
                  .enabled = 1,
                  .rows = 1,
                  .label = label,
                  .unitLabel = units,
                  .onKey = substituteValueKeyFilter,
                  .text = text,
                  .liveText = text};
  PanelWindow panel(320, 240, 250, 76, K("Náhradní hodnota"));
  if (!panel) {
    showOutOfMemoryBox();
    return;
  }
  drawGroupBox(GroupBox{.x = 205, .y = 232, .width = 229, .height = 35, .enabled = 1});
  drawEditField(field);
  const int16_t key = waitForKey();
  // The key that opened the edit is handed on to runEdit as its first input. Another key, or an
  // edit not ended by Enter, leaves the value as it was.
  if (startsEdit(key) && runEdit(field, key) == KEY_ENTER) {
    // The filter rewrote the text as shown; that is the value kept.
    float value = 0.0f;
    if (readSubstituteValue(text, value)) {
      channels[channel].substituteValue = value;
      saveConfiguration();
    }
  }
  pauseMs(CLOSE_PAUSE_MS);
}

}  // namespace

void substituteListItem(char* out, int16_t channel) {
  const ChannelConfig& c = channels[channel];
  char name[9], value[SUBSTITUTE_TEXT_BYTES], units[CHANNEL_UNITS_SIZE];
  padRight(name, c.name, 8);
  formatValue(value, channel);
  copyFixedText(units, CHANNEL_UNITS_SIZE, c.units);
  char plainName[2 + sizeof name];
  plainName[menuPlainSpan(plainName, name, 8)] = 0;
  std::snprintf(out, CHANNEL_LIST_STRIDE, "%2d: %s^\x32%s^\x54%s", channel + 1, plainName, value,
                units);
}

void substituteLabel(char* out, int16_t channel) {
  // The list row holds mark bytes around the name; the label is drawn as it is.
  std::snprintf(out, LABEL_CHARS + 1, "%2d: ", (channel + 1) % 100);
  // The prefix is 4 characters, so the name starts over its NUL: 4 + 8 + 1 fills the 13 bytes.
  // Channel index 4 gives " 5: " and the name.
  padRight(out + 4, channels[channel].name, 8);
}

void beginSubstituteEdit(int16_t channel) {
  editedDecimals = decimalsOf(channels[channel]);
}

bool readSubstituteValue(const char* text, float& value) {
  return readNumberField(text, -SUBSTITUTE_LIMIT, SUBSTITUTE_LIMIT, value);
}

int16_t substituteValueKeyFilter(EditField* field, int16_t* key) {
  numberFieldKey(field, key, -SUBSTITUTE_LIMIT, SUBSTITUTE_LIMIT, SUBSTITUTE_DIGITS,
                 editedDecimals);
  return 0;
}

int16_t substituteValuesCommand() {
  if (fillList() == 0) {
    closeMenu(measurementDropDown);
    messageBox(K("Žádný kanál není zkonfigurován\r\njako náhradní."), K("Upozornění"), MB_OK,
               iconWarning);
    return 1;
  }
  dimMenuSelection(measurementDropDown);
  for (;;) {
    // Filled again on each round so that the row shows a value just changed.
    const int16_t n = fillList();
    substituteChannelList.itemCount = n;
    // The remembered row may lie beyond a list that has become shorter; the first row is taken
    // then.
    substituteChannelList.selected = rememberedRow < n ? rememberedRow : 0;
    const int16_t key = runMenu(substituteChannelList);
    // A negative selection is not remembered, so the last real row survives a cancelled menu.
    if (substituteChannelList.selected >= 0) rememberedRow = substituteChannelList.selected;
    closeMenu(measurementDropDown);
    if (key != KEY_ENTER || substituteChannelList.selected < 0) return 1;
    const int16_t row = substituteChannelList.selected;
    editValue(listChannels[row]);
    reopenWithoutBar(measurementDropDown);
  }
}
