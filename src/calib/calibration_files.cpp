/*
 * Moves the α,ß pairs between the channel table and a calibration file. Saving copies them from
 * channels into the shared buffer loadedCalibrations, asks for a file and writes it. Loading reads
 * a file into the same buffer, then a form of check boxes chooses the channels that take over
 * their pair. A confirmed choice goes to channels, is logged and is saved with the configuration.
 * calibrationLoadSelection carries the ticks to the next run of the form and tells
 * logLoadedCalibrations which channels to log.
 */
#include "calib/calibration_files.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "calib/events.h"
#include "config/calibration_file.h"
#include "config/config.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "ui/file_dialog.h"
#include "ui/form.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

namespace {

constexpr int16_t GROUP_SIZE = 8;
// Three groups of eight index options 0 to 23, so CHANNEL_COUNT may not be smaller than their
// product. With the group box before them and the button after them they make up LOAD_FIELD_COUNT.
constexpr int16_t GROUP_COUNT = 3;
constexpr int16_t LOAD_FIELD_COUNT = 5;
constexpr int16_t OPTION_LABEL_BYTES = 16;

// The fields point at the other members and the options point at the labels, so the object has to
// stay in place while the form runs.
struct LoadDialog {
  Option options[CHANNEL_COUNT];
  char labels[CHANNEL_COUNT][OPTION_LABEL_BYTES];
  GroupBox group;
  Button ok;
  FormField fields[LOAD_FIELD_COUNT];
};
LoadDialog load;

void warnNoCalibratable() {
  messageBox(K("Žádný kanál není kalibrovatelný."), K("Upozornění"), MB_OK, iconWarning);
}

bool anyCalibratable() {
  for (const ChannelConfig& c : channels)
    if (channelCalibratable(c)) return true;
  return false;
}

bool chooseFile(uint16_t flags, const char* title) {
  return chooseRememberedFile(flags, title, calibrationDirectory, ".KCL", calibrationFileName);
}

void setUpLoadDialog() {
  LoadDialog& d = load;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    char name[CHANNEL_NAME_SIZE];
    copyFixedText(name, CHANNEL_NAME_SIZE, channels[k].name);
    std::snprintf(d.labels[k], OPTION_LABEL_BYTES, "%2d: ", k + 1);
    // Offset 4 is the length of the number prefix: channel index 0 gives " 1: " and the name
    // follows it.
    padRight(d.labels[k] + 4, name, CHANNEL_NAME_SIZE - 1);
    // Two conditions must hold: the channel is calibratable now, and the file brought a pair for
    // it that the decoder accepted.
    const bool enabled = channelCalibratable(channels[k]) && loadedCalibrations.present[k] == 1;
    // A remembered tick counts only on an enabled channel, so a disabled one does not start out
    // chosen.
    d.options[k] =
        Option{.chosen = static_cast<int16_t>(enabled && calibrationLoadSelection[k] == 1),
               .enabled = static_cast<int16_t>(enabled),
               .label = d.labels[k]};
  }
  d.group = GroupBox{.x = 149,
                     .y = 146,
                     .width = 332,
                     .height = 176,
                     .enabled = 1,
                     .caption = K("Načíst kalibrace do kanálů")};
  d.ok = Button{.x = 290, .y = 333, .width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  d.fields[0] =
      FormField{.x = 149, .y = 146, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.group};
  for (int16_t g = 0; g < GROUP_COUNT; ++g) {
    int16_t enabled = 0;
    // A column is enabled as soon as one of its channels is. Column 1, for example, covers options
    // 8 to 15, which are channels 9 to 16.
    for (int16_t i = 0; i < GROUP_SIZE; ++i) enabled |= d.options[g * GROUP_SIZE + i].enabled;
    d.fields[1 + g] = FormField{.x = static_cast<int16_t>(167 + 110 * g),
                                .y = 164,
                                .kind = FIELD_CHECKS,
                                .enabled = enabled,
                                .count = GROUP_SIZE,
                                .control = &d.options[g * GROUP_SIZE]};
  }
  d.fields[4] = FormField{.x = 290,
                          .y = 333,
                          .kind = FIELD_BUTTON,
                          .enabled = 1,
                          .count = FORM_DEFAULT_BUTTON,
                          .control = &d.ok};
}

}  // namespace

void saveCalibrationsCommand() {
  CalibrationFileBuffer& b = loadedCalibrations;
  // The buffer is filled before the file is chosen, so a cancelled save also replaces the pairs
  // left by an earlier load.
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    const bool calibratable = channelCalibratable(channels[k]);
    b.present[k] = calibratable ? 1 : 0;
    b.pairs[k][0] = calibratable ? channels[k].calAlpha : 0.0f;
    b.pairs[k][1] = calibratable ? channels[k].calBeta : 0.0f;
  }
  if (!anyCalibratable()) {
    warnNoCalibratable();
    return;
  }
  if (!chooseFile(FILE_DIALOG_SAVE, K("Uložení kalibrací"))) return;
  if (writeCalibrationFile(calibrationDirectory, calibrationFileName, b) != CALIBRATION_FILE_OK)
    messageBox(K("Chyba při zápisu kalibrací."), K("Chybové hlášení DOSu"), MB_OK, iconWarning);
}

void loadCalibrationsCommand() {
  if (!anyCalibratable()) {
    warnNoCalibratable();
    return;
  }
  if (!chooseFile(FILE_DIALOG_OPEN, K("Načtení kalibrací"))) return;
  // Only a decoded file leads on to the form; after either error the buffer still holds its former
  // contents.
  switch (readCalibrationFile(calibrationDirectory, calibrationFileName, loadedCalibrations)) {
    case CALIBRATION_FILE_OK:
      applyCalibrationsDialog();
      return;
    case CALIBRATION_FILE_FORMAT:
      messageBox(K("Zadaný soubor kalibrací má\r\nchybný formát."), K("Chyba formátu"), MB_OK,
                 iconWarning);
      return;
    default:
      messageBox(K("Chyba při načítání kalibrací."), K("Chybové hlášení DOSu"), MB_OK,
                 iconWarning);
      return;
  }
}

void applyCalibrationsDialog() {
  setUpLoadDialog();
  bool anyEnabled = false;
  for (const Option& o : load.options) anyEnabled = anyEnabled || o.enabled != 0;
  // A well-formed file can still offer nothing, for example when its only pair belongs to a
  // channel that is no longer calibratable.
  if (!anyEnabled) {
    messageBox(K("Žádný kanál nelze zkalibrovat."), K("Upozornění"), MB_OK, iconWarning);
    return;
  }
  PanelWindow panel(320, 240, 362, 249, K("Načtení kalibrací"));
  if (!panel) return;
  // Field 0 is the group box, so the form starts on the first column of check boxes.
  int16_t current = 1;
  const int16_t key = runForm(load.fields, &current, LOAD_FIELD_COUNT, nullptr);
  // Leaving by another key keeps the channels and the remembered ticks as they were.
  if (key != KEY_ENTER && key != KEY_CTRL_ENTER) {
    return;
  }
  bool taken = false;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    const Option& o = load.options[k];
    const bool mark = o.chosen != 0;
    // Cleared ticks are stored too, and this must happen before logLoadedCalibrations, which reads
    // the selection to find the channels to log.
    calibrationLoadSelection[k] = mark ? 1 : 0;
    if (!mark) continue;
    channels[k].calAlpha = loadedCalibrations.pairs[k][0];
    channels[k].calBeta = loadedCalibrations.pairs[k][1];
    taken = true;
  }
  if (taken) logLoadedCalibrations();
  panel.close();
  saveConfiguration();
}
