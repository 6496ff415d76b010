// The main screen's fixed regions, the display tiles and the status line.

#include "shell/main_screen.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "shell/main_bar.h"
#include "shell/shell.h"
#include "station/measurement.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/keys.h"

// Paints the fixed regions of the main screen and keeps them current from the idle loop.
// drawMainScreen lays down the panels and labels, drawStatusLine fills the status fields, and
// idleTick draws the clock. While measuring, idleTick also polls the station and passes on what
// arrived: the sample count goes to its status field, new values to the tiles. drawDisplaySlot
// paints a whole tile, refreshDisplayValues only the value lines. Both read the shared slot,
// channel and mode state, so that state must be up to date before they are called.
MainScreenState mainScreenState;

namespace {

// Assigns in place, so the clockShown reference in the header stays bound to the live object.
void resetMainScreenState() { mainScreenState = {}; }
const StateReset mainScreenStateReset(resetMainScreenState);

constexpr int16_t TILE_X1 = 505;
constexpr int16_t TILE_X2 = 635;
// Tile p spans rows p * 36 + 28 to p * 36 + 61; tile 1, for example, covers 64 to 97.
constexpr int16_t TILE_PITCH = 36;

// A choice outside 0 to 5 falls back to the first colour instead of reading past the table.
int16_t slotColour(int16_t choice) {
  return slotColours[choice >= 0 && choice < 6 ? choice : 0];
}

// Fills the field from its last digit backwards, with 0x20 as the code of zero, then moves out
// past it. The value 7 in two digits gives 0x20 0x27. Digits that do not fit are dropped from the
// front, and value must not be negative.
void putDigits(char*& out, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>(0x20 + value % 10);
    value /= 10;
  }
  out += digits;
}

// Draws text and blacks out the rest of the field up to x2.
void drawFieldText(int16_t x, int16_t y, const char* text, int16_t x2) {
  drawText(x, y, text, fontNormal, LightRed, Black);
  // The rest is erased from just behind the text, so a shorter text leaves nothing of a longer
  // one. An empty text clears from x itself.
  int16_t end = static_cast<int16_t>(x + textWidth(text, fontNormal) + (text[0] ? 1 : 0));
  if (end <= x2) fillRect(end, y, x2, static_cast<int16_t>(y + 11), Black);
}

void drawStatusField(int16_t probeX, int16_t textX, int16_t x2, const char* text) {
  // drawStatusLine greys these fields in setting mode. A probe pixel that is not black means the
  // whole field must be blackened first, because drawFieldText does not reach the margin left of
  // the text.
  if (getPixel(probeX, 464) != Black) fillRect(probeX, 464, x2, 476, Black);
  drawFieldText(textX, 464, text, x2);
}

void drawCountText(int32_t count) {
  char text[16];
  std::snprintf(text, sizeof text, "%6d", static_cast<int>(count));
  drawStatusField(428, 433, 472, text);
}

// The label before the sample count turns into a warning while the data
// file takes nothing (the samples wait in the station) or once the store is
// full (the views show the first part only).
void drawStorageMark() {
  fillRect(388, 462, 425, 478, LightGrey);
  const bool measuring = programMode == MODE_MEASURING;
  // A failing write is tested first, so it hides the full-store warning when both apply.
  if (measuring && dataFileWriteFailing) {
    drawText(391, 464, K("DISK!"), fontBold, Red, -1);
  } else if (measuring && sampleStoreFull) {
    drawText(390, 464, K("PLNÁ"), fontBold, Red, -1);
  } else {
    drawText(399, 464, K("DATA"), fontNormal, Black, -1);
  }
}

// Draws labels and empty panels only; the mode, path and count come from drawStatusLine.
void drawStatusLabels() {
  fillRect(0, 461, 638, 479, LightGrey);
  drawText(6, 464, K("REŽIM"), fontNormal, Black, -1);
  drawSunkenPanel(40, 463, 110, 477, Black);
  drawText(123, 464, K("SOUBOR"), fontNormal, Black, -1);
  drawSunkenPanel(163, 463, 386, 477, Black);
  drawStorageMark();
  drawSunkenPanel(427, 463, 473, 477, Black);
  char mark[40];
  std::snprintf(mark, sizeof mark, K("KVOR %d.%02d-%c §MELKARON"), VERSION_MAJOR, VERSION_MINOR,
                VERSION_LETTER);
  // The pale copy lies one pixel right and below, so it must be drawn before the blue one.
  drawText(486, 465, mark, fontBold, PaleGrey, -1);
  drawText(485, 464, mark, fontBold, Blue, -1);
}

void drawGraphFrame() {
  drawRaisedFrame(0, 25, 476, 460);
  drawRect(1, 26, 475, 459, LightGrey);
  drawRect(2, 27, 474, 458, LightGrey);
  drawSunkenFrame(3, 28, 473, 457);
}

void drawDisplayColumn() {
  drawRaisedPanel(477, 25, 638, 460, LightGrey);
  for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p) drawDisplaySlot(graphPage, p, 0);
}

constexpr char DIGIT_WIDE_BLANK = 0x2F;
// Matches the nine codes formatDisplayValue writes before its NUL.
constexpr int VALUE_CODES = 9;

bool inputInRange(int16_t input) {
  return input >= 0 && input < INPUT_COUNT;
}

// A damaged file's slot may name no channel: it shows as an empty tile.
bool slotInRange(const DisplaySlot& slot) {
  return slot.channel >= 0 && slot.channel < CHANNEL_COUNT;
}

// Outside measuring, valid stays 0 and the line shows the grey placeholder. The clamped indexes
// only keep the array reads in bounds.
void drawValueLine(int16_t position, const DisplaySlot& slot, const ChannelConfig& channel) {
  char text[16];
  int16_t colour = LightGreen;
  float value = 0.0f;
  int16_t decimals = channel.decimals;
  int16_t valid = 0;
  if (programMode == MODE_MEASURING) {
    int channelIndex = slot.channel >= 0 && slot.channel < CHANNEL_COUNT ? slot.channel : 0;
    int input =
        channel.inputNumber >= 0 && channel.inputNumber < INPUT_COUNT ? channel.inputNumber : 0;
    switch (slot.displayMode) {
      case 0:
        value = channel.inputSignal == SIGNAL_CURRENT ? inputMilliamps[input] : inputVolts[input];
        decimals = 2;
        valid = 1;
        break;
      case 1:
        value = currentValues[channelIndex];
        valid = 1;
        break;
      case 2:
        value = sampleValues[channelIndex];
        valid = sampleValuesValid;
        break;
      default:
        value = integralMeans[channelIndex];
        valid = sampleValuesValid;
        break;
    }
  }
  // colour goes in by reference and comes back dark grey when the value is not valid.
  formatDisplayValue(text, value, decimals, valid, colour);
  if (slot.displayMode == 0 && !inputInRange(channel.inputNumber)) {
    // A damaged file's input number: no input to show.
    std::memset(text, DIGIT_WIDE_BLANK, VALUE_CODES);
    text[VALUE_CODES] = 0;
  }
  drawText(511, static_cast<int16_t>(position * TILE_PITCH + 45), text, fontDigits, colour, Black);
}

// Always yields a usable reference: a bad slot gets channel 0, so callers also test slotInRange
// before showing anything.
const ChannelConfig& slotChannel(const DisplaySlot& slot) {
  return channels[slot.channel >= 0 && slot.channel < CHANNEL_COUNT ? slot.channel : 0];
}

}  // namespace

// Writes 2+1+2+1+4+1+2+1+2+1+2 = 19 codes and a NUL, so destination needs 20 bytes. When another
// idle hook is installed, the same date and time also go to setClockTexts.
void formatClock(char* destination) {
  DosDate date = dosGetDate();
  DosTime time = dosGetTime();
  if (idleHook != idleTick) setClockTexts(date, time);
  char* out = destination;
  putDigits(out, date.day, 2);
  *out++ = 0x2A;
  putDigits(out, date.month, 2);
  *out++ = 0x2A;
  putDigits(out, date.year, 4);
  *out++ = 0x2F;
  putDigits(out, time.hour, 2);
  *out++ = 0x2B;
  putDigits(out, time.minute, 2);
  *out++ = 0x2B;
  putDigits(out, time.second, 2);
  *out = 0;
}

void idleTick() {
  // The clock is drawn only when its text changes: idle loops run this many
  // times a second, and every drawing makes the window compare its picture.
  static char shownClock[20];
  char clock[20];
  formatClock(clock);
  if (std::strcmp(clock, shownClock) != 0 || !clockShown) {
    drawText(487, 6, clock, fontDigits, LightRed, Black);
    std::memcpy(shownClock, clock, sizeof clock);
    clockShown = true;
  }
  if (programMode != MODE_MEASURING) return;
  int16_t news = pollStation();
  // Processing comes before the refresh at the end, so the tiles are drawn after it.
  if (news & POLL_CURRENT_VALUES) processCurrentValues();
  // A sample was already processed, stored and written by the poll, before the
  // station was allowed to drop it.
  if (news & POLL_NEW_SAMPLE) drawSampleCount(sampleCount);
  if (news != 0) refreshDisplayValues();
}

void drawStatusLine(int16_t mode, const char* directory, const char* name, int32_t sampleCount) {
  drawStorageMark();
  if (mode == MODE_VIEWING || mode == MODE_MEASURING) {
    // Trailing spaces bring the three mode names to ten characters each, so that a shorter name
    // overwrites a longer one.
    drawText(46, 464, mode == MODE_VIEWING ? K("PROHLÍŽENÍ") : K("MĚŘENÍ    "), fontNormal,
             LightRed, Black);
    char path[DOS_PATH_SIZE + 16];
    abbreviatePath(path, directory, name, 36);
    drawStatusField(164, 169, 385, path);
    drawCountText(sampleCount);
    return;
  }
  drawText(46, 464, K("NASTAVENÍ "), fontNormal, LightRed, Black);
  // The grey left here is what drawStatusField later detects with its probe pixel.
  fillRect(164, 464, 385, 476, LightGrey);
  fillRect(428, 464, 472, 476, LightGrey);
}

void storageMarkChanged() {
  // Nothing is lost while the screen is hidden: drawStatusLine draws the mark again.
  if (mainScreenVisible) drawStorageMark();
}

void drawSampleCount(int32_t count) {
  drawCountText(count);
}

// The caller presets colour, as it is changed only for an invalid value. The placeholder needs ten
// bytes. With decimals 2 it is 0x2C and eight 0x28, with 0x2A then put at index 8 - 2 = 6; from 8
// decimals on, the 0x2A is left out.
void formatDisplayValue(char* buffer, float value, int16_t decimals, int16_t valid,
                        int16_t& colour) {
  if (valid) {
    formatSegmentDigits(buffer, value, 7, decimals, 0x20);
    return;
  }
  colour = DarkGrey;
  if (decimals <= 0) {
    buffer[0] = 0x2E;
    buffer[1] = 0x2C;
    for (int i = 2; i < 9; ++i) buffer[i] = 0x28;
  } else {
    buffer[0] = 0x2C;
    for (int i = 1; i < 9; ++i) buffer[i] = 0x28;
    if (decimals < 8) buffer[8 - decimals] = 0x2A;
  }
  buffer[9] = 0;
}

void drawDisplaySlot(int16_t page, int16_t position, int16_t keep) {
  int16_t y0 = static_cast<int16_t>(position * TILE_PITCH);
  // One index serves both displaySlots and slotButtons, so the two arrays must keep the same
  // order.
  int index = page * DISPLAY_SLOTS_PER_PAGE + position;
  const DisplaySlot& slot = displaySlots[index];
  const ChannelConfig& channel = slotChannel(slot);
  Button& button = slotButtons[index];
  if (programMode == MODE_SETTING || !slotInRange(slot) || channel.kind == CHANNEL_UNUSED ||
      !slot.displayOn) {
    drawSunkenPanel(TILE_X1, static_cast<int16_t>(y0 + 28), TILE_X2, static_cast<int16_t>(y0 + 61),
                    LightGrey);
    drawButton(button);
    return;
  }
  drawButton(button);
  // With keep set, the panel is repainted only if the pixel just inside its corner is still grey
  // from an empty tile. This avoids blanking a tile that is already black.
  if (!keep || getPixel(506, static_cast<int16_t>(y0 + 29)) == LightGrey)
    drawSunkenPanel(TILE_X1, static_cast<int16_t>(y0 + 28), TILE_X2, static_cast<int16_t>(y0 + 61),
                    Black);
  int16_t colour = slotColour(slot.colour);
  int16_t lineY = static_cast<int16_t>(y0 + 36);
  if (slot.graphOn) {
    // Clears what a previous K("VYP") left above and below the three rows of the line sample.
    fillRect(603, static_cast<int16_t>(y0 + 31), 623, static_cast<int16_t>(y0 + 34), Black);
    fillRect(603, static_cast<int16_t>(y0 + 38), 623, static_cast<int16_t>(y0 + 41), Black);
    if (slot.thickLine) {
      drawThickHLine(595, 631, lineY, colour);
    } else {
      // The black rows on either side erase a thick line drawn here before.
      drawHLine(595, 631, static_cast<int16_t>(lineY - 1), Black);
      drawHLine(595, 631, lineY, colour);
      drawHLine(595, 631, static_cast<int16_t>(lineY + 1), Black);
    }
  } else {
    // Graph off: only two stubs are drawn, 595 to 602 and 624 to 631, leaving the gap between them
    // for the text.
    if (slot.thickLine) {
      drawThickHLine(595, 602, lineY, colour);
      drawThickHLine(624, 631, lineY, colour);
    } else {
      for (int16_t x1 : {int16_t{595}, int16_t{624}}) {
        int16_t x2 = static_cast<int16_t>(x1 + 7);
        drawHLine(x1, x2, static_cast<int16_t>(lineY - 1), Black);
        drawHLine(x1, x2, lineY, colour);
        drawHLine(x1, x2, static_cast<int16_t>(lineY + 1), Black);
      }
    }
    fillRect(603, static_cast<int16_t>(y0 + 30), 623, static_cast<int16_t>(y0 + 41), Black);
    drawText(605, static_cast<int16_t>(y0 + 30), K("VYP"), fontNormal, colour, -1);
  }
  char name[CHANNEL_NAME_SIZE];
  // The copy gets a forced NUL, since the stored name may fill its whole array without one.
  std::memcpy(name, channel.name, sizeof name);
  name[CHANNEL_NAME_SIZE - 1] = 0;
  drawFieldText(511, static_cast<int16_t>(y0 + 30), name, 593);
  int16_t unitY = static_cast<int16_t>(y0 + 47);
  // Mode 0 shows the raw input, so its unit follows the signal type rather than the channel's own
  // units.
  if (slot.displayMode != 0) {
    char units[CHANNEL_UNITS_SIZE];
    std::memcpy(units, channel.units, sizeof units);
    units[CHANNEL_UNITS_SIZE - 1] = 0;
    drawFieldText(595, unitY, units, 633);
  } else {
    drawText(595, unitY, channel.inputSignal == SIGNAL_CURRENT ? "mA    " : "V     ", fontNormal,
             LightRed, Black);
  }
  const char* mark = slot.displayMode == 2 ? K("⌠1") : slot.displayMode == 3 ? K("⌠2") : "  ";
  // Must follow the name, whose field is blacked out up to column 593 and would wipe the mark at
  // 575.
  drawText(575, static_cast<int16_t>(y0 + 30), mark, fontNormal, LightRed, Black);
  drawValueLine(position, slot, channel);
}

void refreshDisplayValues() {
  if (!mainScreenVisible) return;
  for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p) {
    const DisplaySlot& slot = displaySlots[graphPage * DISPLAY_SLOTS_PER_PAGE + p];
    const ChannelConfig& channel = slotChannel(slot);
    // Skips empty tiles, whose grey panel a value line would otherwise overwrite.
    if (slotInRange(slot) && channel.kind != CHANNEL_UNUSED && slot.displayOn)
      drawValueLine(p, slot, channel);
  }
}

void drawMainScreen() {
  // The panel painted below covers the clock, so the next idle tick has to draw it even if the
  // text is unchanged.
  clockShown = false;
  drawRaisedPanel(0, 0, 638, 24, LightGrey);
  for (Button& button : mainMenuBar) drawButton(button);
  drawSunkenPanel(481, 3, 635, 21, Black);
  drawGraphFrame();
  drawDisplayColumn();
  drawStatusLabels();
}

// Leaves the menu strip and status line alone. The graph frame comes back without its curves,
// which the caller must draw.
void redrawMainArea() {
  clockShown = false;
  drawDisplayColumn();
  drawGraphFrame();
}
