// The command set behind the main bar: each drop-down row calls the command
// of its subsystem, and the program mode decides which rows are enabled.

#include "shell/menus.h"

#include <cstdio>
#include <cstring>

#include "calib/calibration_dialog.h"
#include "calib/calibration_files.h"
#include "calib/calibration_history.h"
#include "calib/events.h"
#include "calib/limits.h"
#include "calib/limits_dialog.h"
#include "config/channel_dialog.h"
#include "config/config.h"
#include "config/config_commands.h"
#include "config/program_dialog.h"
#include "config/validation.h"
#include "data/backup_command.h"
#include "data/choose_file.h"
#include "data/data_file.h"
#include "data/export_dialog.h"
#include "data/export_formats.h"
#include "data/integral_table.h"
#include "data/integral_table_view.h"
#include "data/notes_view.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "data/substitute_values.h"
#include "graph/graph.h"
#include "platform/kamenicky.h"
#include "shell/main_screen.h"
#include "shell/shell.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "station/measurement.h"
#include "ui/format.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/msgbox.h"

MenuState menuState;

namespace {

void resetMenuState() { menuState = {}; }
const StateReset menuStateReset(resetMenuState);

constexpr int16_t BUTTON_CONFIGURATION = 0;
constexpr int16_t BUTTON_MEASUREMENT = 1;
constexpr int16_t BUTTON_DATA = 2;
constexpr int16_t BUTTON_EXIT = 3;

// Rows per mode: setting, viewing, measuring.
constexpr int16_t CONFIGURATION_ENABLES[3][CONFIGURATION_MENU_ROWS] = {
    {1, 1, 1, 0, 1, 1},
    {0, 1, 1, 0, 1, 0},
    {0, 1, 1, 0, 1, 0},
};
constexpr int16_t MEASUREMENT_ENABLES[3][MEASUREMENT_MENU_ROWS] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 1, 0},
    {0, 1, 1, 1, 1, 1, 0, 1, 1},
};
constexpr int16_t DATA_ENABLES[3][DATA_MENU_ROWS] = {
    {1, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1, 0, 0},
};

// A row's command returns the next main button. A command that opens
// something on top of its menu closes the menu itself; the others find it
// closed. A row without a command in this build only closes the menu.
using MenuCommand = int16_t (*)();
struct MenuRow {
  MenuCommand command;
  bool closesMenuItself;
};

void redrawDisplayTiles() {
  for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p) drawDisplaySlot(graphPage, p, 1);
}

// Leaving the channel list with Esc and a valid working copy.
int16_t takeOverChannelEdits() {
  switch (programMode) {
    case MODE_SETTING:
      commitChannelEdits();
      saveConfiguration();
      return BUTTON_CONFIGURATION;
    case MODE_VIEWING:
      // Edits are never taken over while a data file is viewed.
      return BUTTON_CONFIGURATION;
    default:
      // The station refused the new input configuration: the edits are dropped.
      if (resendInputConfigurationIfChanged() == 1) return BUTTON_CONFIGURATION;
      resetNewlyCalibratableChannels();
      commitChannelEdits();
      refreshDisplaySlotRanges();
      saveConfiguration();
      computeInputCoefficients();
      redrawDisplayTiles();
      {
        MainScreenVisibility shown(1);
        redrawGraph();
      }
      return BUTTON_CONFIGURATION;
  }
}

void reopenDimmed(DropDownMenu& menu) {
  menu.barShown = 0;
  openMenu(menu);
}

int16_t channelsCommand() {
  dimMenuSelection(configurationDropDown);
  beginChannelEdits();
  for (;;) {
    fillChannelConfigurationList();
    channelList.x = 60;
    channelList.y = 40;
    channelList.selected = configuredChannel;
    const int16_t key = runMenu(channelList);
    if (channelList.selected >= 0) configuredChannel = channelList.selected;
    closeMenu(configurationDropDown);
    // A list that cannot be shown (no memory) would come back here for ever
    // when the working copy is invalid; it is left like Ctrl+Esc.
    if (key == KEY_CTRL_ESC || key < 0) return BUTTON_CONFIGURATION;
    if (key == KEY_ENTER) {
      channelDialog(configuredChannel, programMode);
      reopenDimmed(configurationDropDown);
      continue;
    }
    if (validateConfiguration(1) == 0) return takeOverChannelEdits();
    reopenDimmed(configurationDropDown);
  }
}

int16_t programCommand() {
  programConfigurationCommand();
  return BUTTON_CONFIGURATION;
}

int16_t calibrationLimitsCommand() {
  editCalibrationLimits();
  return BUTTON_CONFIGURATION;
}

int16_t saveConfigurationRow() {
  saveConfigurationCommand();
  return BUTTON_CONFIGURATION;
}

int16_t loadConfigurationRow() {
  loadConfigurationCommand();
  return BUTTON_CONFIGURATION;
}

int16_t startCommand() {
  if (startMeasurement() != 0) return BUTTON_MEASUREMENT;
  setProgramMode(MODE_MEASURING);
  redrawDisplayTiles();
  mainScreenVisible = 1;
  const int32_t first = newestGraphWindow();
  graphFirstSample = first < 0 ? 0 : first;
  drawGraphScreen();
  return BUTTON_MEASUREMENT;
}

// After the measurement was left: the data stays open for viewing.
int16_t viewAfterMeasurement() {
  DataFile::release();
  setProgramMode(MODE_VIEWING);
  MainScreenVisibility shown(1);
  refreshDisplayValues();
  drawCurves();
  return BUTTON_MEASUREMENT;
}

bool confirmed(const char* question) {
  return messageBox(question, K("Kontrolní dotaz"), MB_YESNO, iconQuestion) == 1;
}

int16_t interruptCommand() {
  if (!confirmed(K("Opravdu chcete přerušit měření ?"))) return BUTTON_MEASUREMENT;
  interruptMeasurement();
  return viewAfterMeasurement();
}

int16_t endMeasurementCommand() {
  if (!confirmed(K("Opravdu chcete ukončit měření ?"))) return BUTTON_MEASUREMENT;
  // Its result does not matter: the measurement is left either way.
  endMeasurement();
  if (programSettings.autoBackup == 1) backupDataFile();
  return viewAfterMeasurement();
}

int16_t noteCommand() {
  addNote();
  return BUTTON_MEASUREMENT;
}

// A data view over the whole screen; the main screen comes back afterwards.
void afterDataView() {
  redrawMainArea();
  mainScreenVisible = 1;
  drawGraphScreen();
}

// A data view opens only when it has something to show.
template <typename View>
int16_t dataViewCommand(bool anything, View view) {
  if (anything) {
    view();
    afterDataView();
  }
  return BUTTON_DATA;
}

int16_t integral1Command() {
  return dataViewCommand(sampleCount > 0, [] { integralTableView(TABLE_SAMPLES); });
}

int16_t integral2Command() {
  return dataViewCommand(integralCount > 0, [] { integralTableView(TABLE_INTEGRALS); });
}

int16_t notesCommand() {
  return dataViewCommand(noteCount > 0, notesView);
}

int16_t calibrationCommand() {
  calibrateChannels();
  return BUTTON_MEASUREMENT;
}

int16_t saveCalibrationsRow() {
  saveCalibrationsCommand();
  return BUTTON_MEASUREMENT;
}

int16_t loadCalibrationsRow() {
  loadCalibrationsCommand();
  return BUTTON_MEASUREMENT;
}

int16_t calibrationHistoryCommand() {
  return dataViewCommand(calibrationEventCount > 0, showCalibrationHistory);
}

int16_t loadDataFileCommand() {
  if (chooseDataFileToLoad() != 0) return BUTTON_DATA;
  clearGraphArea();
  if (DataFile::load() != 0) {
    // The store no longer holds the previous data, and the tiles may show a
    // part of the file's configuration.
    setProgramMode(MODE_SETTING);
    redrawDisplayTiles();
    messageBox(K("Chyba při načítání datového souboru."), K("Chybové hlášení DOSu"), MB_OK,
               iconWarning);
    return BUTTON_DATA;
  }
  rebuildIntegrals();
  computeInputCoefficients();
  setProgramMode(MODE_VIEWING);
  redrawDisplayTiles();
  mainScreenVisible = 1;
  graphFirstSample = 0;
  drawGraphScreen();
  tellWhatTheLoadLeftOut(true);
  return BUTTON_DATA;
}

int16_t exportSubmenu() {
  dimMenuSelection(dataDropDown);
  const int16_t key = runMenu(exportDropDown);
  closeMenu(dataDropDown);
  switch (key) {
    case KEY_LEFT:
      return BUTTON_MEASUREMENT;
    case KEY_RIGHT:
      return BUTTON_EXIT;
    case KEY_ENTER:
      if (exportDropDown.selected >= 0) exportCommand(exportMenuFormat(exportDropDown.selected));
      return BUTTON_DATA;
    default:
      return BUTTON_DATA;
  }
}

int16_t endViewingCommand() {
  setProgramMode(MODE_SETTING);
  redrawDisplayTiles();
  clearGraphArea();
  return BUTTON_DATA;
}

const MenuRow CONFIGURATION_ROWS[CONFIGURATION_MENU_ROWS] = {
    {programCommand, false},            // Program
    {channelsCommand, true},            // Kanály
    {calibrationLimitsCommand, false},  // Kalibrace
    {nullptr, false},                   // separator
    {saveConfigurationRow, false},      // Uložení konfigurace
    {loadConfigurationRow, false},      // Načtení konfigurace
};

const MenuRow MEASUREMENT_ROWS[MEASUREMENT_MENU_ROWS] = {
    {startCommand, false},           // Start
    {substituteValuesCommand, true}, // Náhradní hodnoty
    {noteCommand, false},            // Poznámka
    {calibrationCommand, true},      // Kalibrace
    {interruptCommand, false},       // Přerušení
    {endMeasurementCommand, false},  // Konec měření
    {nullptr, false},                // separator
    {saveCalibrationsRow, false},    // Uložení kalibrací
    {loadCalibrationsRow, false},    // Načtení kalibrací
};

const MenuRow DATA_ROWS[DATA_MENU_ROWS] = {
    {loadDataFileCommand, false},  // Soubor
    {integral1Command, false},     // Integrál 1
    {integral2Command, false},     // Integrál 2
    {notesCommand, false},         // Poznámky
    {calibrationHistoryCommand, false},  // Kalibrace
    {exportSubmenu, true},         // Export
    {endViewingCommand, false},    // Konec prohlížení
};

int16_t runMainMenu(DropDownMenu& menu, int16_t own, const MenuRow* rows) {
  menu.barShown = 1;
  openMenu(menu);
  if (menu.savedArea == nullptr) return own;  // nothing selectable, or no memory
  const int16_t key = menuLoop(menu);
  if (key == KEY_LEFT) {
    closeMenu(menu);
    return own == BUTTON_CONFIGURATION ? BUTTON_EXIT : static_cast<int16_t>(own - 1);
  }
  if (key == KEY_RIGHT) {
    closeMenu(menu);
    return static_cast<int16_t>(own + 1);
  }
  if (key != KEY_ENTER || menu.selected < 0) {
    closeMenu(menu);
    return own;
  }
  const MenuRow& row = rows[menu.selected];
  if (!row.closesMenuItself) closeMenu(menu);
  return row.command != nullptr ? row.command() : own;
}

}  // namespace

void menuEnablesForMode(int16_t mode, int16_t* configurationRows, int16_t* measurementRows,
                        int16_t* dataRows) {
  const int m = mode == MODE_VIEWING || mode == MODE_MEASURING ? mode : MODE_SETTING;
  std::memcpy(configurationRows, CONFIGURATION_ENABLES[m], sizeof CONFIGURATION_ENABLES[m]);
  std::memcpy(measurementRows, MEASUREMENT_ENABLES[m], sizeof MEASUREMENT_ENABLES[m]);
  std::memcpy(dataRows, DATA_ENABLES[m], sizeof DATA_ENABLES[m]);
}

void updateMenuEnables() {
  menuEnablesForMode(programMode, configurationMenuEnables, measurementMenuEnables,
                     dataMenuEnables);
  drawStatusLine(programMode, dataFileDirectory, dataFileName, sampleCount);
}

void fillChannelConfigurationList() {
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    char* row = channelListItems[c];
    std::snprintf(row, CHANNEL_LIST_STRIDE, "%2d: ", c + 1);
    row[4 + menuPlainSpan(row + 4, channelEdits[c].name, CHANNEL_NAME_SIZE - 1)] = 0;
  }
}

int16_t configurationMenu() {
  return runMainMenu(configurationDropDown, BUTTON_CONFIGURATION, CONFIGURATION_ROWS);
}

int16_t measurementMenu() {
  return runMainMenu(measurementDropDown, BUTTON_MEASUREMENT, MEASUREMENT_ROWS);
}

int16_t dataMenu() {
  return runMainMenu(dataDropDown, BUTTON_DATA, DATA_ROWS);
}

void redrawLoadedDisplays() {
  for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p) drawDisplaySlot(graphPage, p, 0);
}
