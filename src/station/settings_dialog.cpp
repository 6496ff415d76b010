// The measurement settings dialog: name, data file and the two averaging
// times of a new measurement. Nothing takes effect unless the operator
// confirms with "OK".
#include "station/settings_dialog.h"

#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "gfx/sprites.h"
#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "ui/file_dialog.h"
#include "ui/form.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/msgbox.h"

namespace {

// copyChoice takes exactly this many bytes from a menu row, so the rows of both menus must be
// readable for at least seven bytes.
constexpr int16_t CHOICE_COLUMNS = 7;
constexpr int16_t NAME_COLUMNS = 30;
constexpr int16_t FILE_COLUMNS = 12;

// Indices into SettingsDialog::fields. buildForm fills the array by these names and S_COUNT gives
// its length to runForm, so a new field needs both an entry here and an assignment there.
enum SettingsField : int16_t {
  S_DATA_BOX,
  S_NAME,
  S_FILE,
  S_SAMPLING_BOX,
  S_SAMPLING,
  S_INTEGRATION,
  S_MODE_BOX,
  S_MODE,
  S_OK,
  S_COUNT
};

// Working copy of what the operator enters. It is one static object because the form fields point
// at its controls, the edit fields point at its text buffers, and the handlers reach it without a
// parameter.
struct SettingsDialog {
  char nameText[NAME_COLUMNS + 1];
  char fileText[FILE_COLUMNS + 1];
  char samplingText[CHOICE_COLUMNS + 1];
  char integrationText[CHOICE_COLUMNS + 1];
  // Where the file dialog starts; becomes dataFileDirectory only on "OK".
  char chosenDirectory[DOS_PATH_SIZE];
  EditField name, file, sampling, integration;
  GroupBox dataBox, samplingBox, modeBox;
  Option modes[2];
  Button ok;
  FormField fields[S_COUNT];
};
SettingsDialog dialog;
// On confirmation the buffers are copied whole with memcpy, so their sizes must equal those of the
// destinations. A changed column count then stops the build instead of overrunning a setting.
static_assert(sizeof dialog.nameText == MEASUREMENT_NAME_SIZE);
static_assert(sizeof dialog.fileText == DATA_FILE_NAME_SIZE);
static_assert(sizeof dialog.chosenDirectory == DOS_PATH_SIZE);

// Copies a fixed number of bytes without looking for the end of the row's text, then adds the
// terminator itself. The destination therefore needs CHOICE_COLUMNS + 1 bytes.
void copyChoice(char* destination, const DropDownMenu& menu, int16_t row) {
  std::memcpy(destination, menuItemText(menu, row), CHOICE_COLUMNS);
  destination[CHOICE_COLUMNS] = 0;
}

// Makes a stored code usable as a menu row: with 5 rows, codes 0 to 4 pass, while -1 and 5 both
// become 0.
int16_t clampCode(int16_t code, int16_t rows) {
  return code < 0 || code >= rows ? 0 : code;
}

// Opens the file dialog on Enter or on a key that can stand in a file name. Such a key is pushed
// back first, so that it becomes input for the file dialog instead of being lost; other keys are
// swallowed.
int16_t onFileField(FormField* field, int16_t* key, int16_t) {
  if (fileDialogNameKey(*key)) {
    pushBackKey(*key);
  } else if (*key != KEY_ENTER) {
    *key = 0;
    return 0;
  }
  // The file dialog gets local copies of directory and name, so the dialog's own pair changes only
  // after a confirmed choice.
  char directory[DOS_PATH_SIZE];
  std::memcpy(directory, dialog.chosenDirectory, sizeof directory);
  directory[sizeof directory - 1] = 0;
  char name[FILE_NAME_FIELD_COLUMNS + 1] = {};
  std::memcpy(name, dialog.fileText, sizeof dialog.fileText);
  const int16_t result =
      fileDialog(FILE_DIALOG_SAVE | FILE_DIALOG_PATH_LIMIT, K("Datový soubor"), directory, "*",
                 ".KDT", name);
  // A key pushed back for a dialog that never ran must not reach the form.
  pushedBackKey = 0;
  // Both a cancelled dialog (1) and one that could not open (-1) leave the earlier choice in place
  // and clear the key.
  if (result != 0) {
    *key = 0;
    return 0;
  }
  std::memcpy(dialog.chosenDirectory, directory, sizeof dialog.chosenDirectory);
  // Twelve characters hold a name of 8, the dot and an extension of 3. strncpy writes no
  // terminator when the name fills them all, hence the next line.
  std::strncpy(dialog.fileText, name, FILE_COLUMNS);
  dialog.fileText[FILE_COLUMNS] = 0;
  // Whichever key opened the dialog, the form gets Enter back after a successful choice.
  drawFormField(*field);
  *key = KEY_ENTER;
  return 0;
}

// Shared by both averaging times. The real choice is menu.selected, which
// measurementSettingsDialog stores on confirmation; text is just what the field shows, so the two
// must change together.
int16_t runChoiceMenu(FormField* field, int16_t* key, DropDownMenu& menu, char* text) {
  if (*key != KEY_ENTER) {
    *key = 0;
    return 0;
  }
  // Kept so that leaving the menu without a choice can put the old row back; otherwise the stored
  // row could differ from the text still shown.
  const int16_t before = menu.selected;
  const int16_t ending = runMenu(menu);
  if ((ending == KEY_ENTER || ending == KEY_CTRL_ENTER) && menu.selected >= 0) {
    copyChoice(text, menu, menu.selected);
    drawFormField(*field);
  } else {
    menu.selected = before;
    *key = 0;
  }
  return 0;
}

int16_t onSamplingField(FormField* field, int16_t* key, int16_t) {
  return runChoiceMenu(field, key, samplingIntervalMenu, dialog.samplingText);
}

int16_t onIntegrationField(FormField* field, int16_t* key, int16_t) {
  return runChoiceMenu(field, key, integrationIntervalMenu, dialog.integrationText);
}

// Gives 1 when both name and file are filled in. Otherwise it shows a message naming exactly what
// is absent and gives 0.
int16_t onOk(FormField*, int16_t*, int16_t) {
  const bool noName = dialog.nameText[0] == 0;
  const bool noFile = dialog.fileText[0] == 0;
  if (!noName && !noFile) return 1;
  const char* text = noName && noFile ? K("Nebyl zadán název měření a datový soubor.")
                     : noName         ? K("Nebyl zadán název měření.")
                                      : K("Nebyl zadán datový soubor.");
  messageBox(text, K("Upozornění"), MB_OK, iconWarning);
  return 0;
}

// Assigns whole controls, which also resets what an earlier run left in them, such as the chosen
// mark of an option. It must therefore run before the current settings are put in.
void buildForm() {
  SettingsDialog& d = dialog;
  d.name = EditField{.boxOffset = 53,
                     .columns = NAME_COLUMNS,
                     .enabled = 1,
                     .rows = 1,
                     .label = K("Název"),
                     .text = d.nameText};
  d.file = EditField{.boxOffset = 53,
                     .columns = FILE_COLUMNS,
                     .enabled = 1,
                     .rows = 1,
                     .label = K("Soubor"),
                     .text = d.fileText};
  d.sampling = EditField{.boxOffset = 68,
                         .columns = CHOICE_COLUMNS,
                         .enabled = 1,
                         .rows = 1,
                         .label = K("Int. čas 1"),
                         .text = d.samplingText};
  d.integration = EditField{.boxOffset = 68,
                            .columns = CHOICE_COLUMNS,
                            .enabled = 1,
                            .rows = 1,
                            .label = K("Int. čas 2"),
                            .text = d.integrationText};
  d.dataBox = GroupBox{
      .x = 159, .y = 172, .width = 321, .height = 55, .enabled = 1, .caption = K("Údaje o měření")};
  d.samplingBox = GroupBox{
      .x = 159, .y = 239, .width = 152, .height = 55, .enabled = 1, .caption = K("Vzorkování")};
  d.modeBox = GroupBox{.x = 323,
                       .y = 239,
                       .width = 157,
                       .height = 55,
                       .enabled = 1,
                       .caption = K("Výpočet integrálu 2")};
  // The position in this array is the stored value: the first option stands for integral2Mode 0,
  // the second for 1.
  d.modes[0] = Option{.enabled = 1, .label = K("od začátku měření")};
  d.modes[1] = Option{.enabled = 1, .label = K("od celého intervalu")};
  d.ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  d.fields[S_DATA_BOX] = {
      .x = 159, .y = 172, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.dataBox};
  d.fields[S_NAME] = {.x = 170, .y = 190, .kind = FIELD_EDIT, .enabled = 1, .control = &d.name};
  // The file and both times are action fields: an EditField displays the text, but the text
  // changes through the handler and not by typing.
  d.fields[S_FILE] = {.x = 170,
                      .y = 210,
                      .kind = FIELD_ACTION,
                      .enabled = 1,
                      .onEvent = onFileField,
                      .control = &d.file};
  d.fields[S_SAMPLING_BOX] = {
      .x = 159, .y = 239, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.samplingBox};
  d.fields[S_SAMPLING] = {.x = 170,
                          .y = 257,
                          .kind = FIELD_ACTION,
                          .enabled = 1,
                          .onEvent = onSamplingField,
                          .control = &d.sampling};
  d.fields[S_INTEGRATION] = {.x = 170,
                             .y = 277,
                             .kind = FIELD_ACTION,
                             .enabled = 1,
                             .onEvent = onIntegrationField,
                             .control = &d.integration};
  d.fields[S_MODE_BOX] = {
      .x = 323, .y = 239, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.modeBox};
  d.fields[S_MODE] = {
      .x = 341, .y = 257, .kind = FIELD_RADIO, .enabled = 1, .count = 2, .control = d.modes};
  d.fields[S_OK] = {.x = 290,
                    .y = 306,
                    .kind = FIELD_BUTTON,
                    .enabled = 1,
                    .count = FORM_DEFAULT_BUTTON,
                    .onEvent = onOk,
                    .control = &d.ok};
}

}  // namespace

int16_t measurementSettingsDialog() {
  SettingsDialog& d = dialog;
  buildForm();
  // Name and file start empty on each call, so onOk makes the operator enter them anew for every
  // measurement.
  d.nameText[0] = 0;
  d.fileText[0] = 0;
  std::memcpy(d.chosenDirectory, dataFileDirectory, sizeof d.chosenDirectory);
  d.chosenDirectory[sizeof d.chosenDirectory - 1] = 0;

  // The two menus live outside this dialog. Loading their rows from the settings on each call
  // discards whatever a cancelled run selected.
  samplingIntervalMenu.selected = clampCode(measurementSettings.samplingCode, SAMPLING_MENU_ROWS);
  integrationIntervalMenu.selected =
      clampCode(measurementSettings.integrationTimeCode, INTEGRATION_MENU_ROWS);
  copyChoice(d.samplingText, samplingIntervalMenu, samplingIntervalMenu.selected);
  copyChoice(d.integrationText, integrationIntervalMenu, integrationIntervalMenu.selected);
  // Any nonzero mode shows as the second option; a stored 3 is displayed as 1 and becomes 1 on
  // confirmation.
  const int16_t mode = measurementSettings.integral2Mode == 0 ? 0 : 1;
  d.modes[mode].chosen = 1;
  d.fields[S_MODE].current = mode;

  PanelWindow panel(320, 240, 342, 196, K("Měření"));
  // A panel that could not open counts as cancelled; so far no setting has been touched.
  if (!panel) return 1;
  int16_t current = S_NAME;
  const int16_t key = runForm(d.fields, &current, S_COUNT, nullptr);
  // Nothing global is written before this test, so leaving with another key needs no undo.
  if (key != KEY_ENTER && key != KEY_CTRL_ENTER) {
    return 1;
  }
  std::memcpy(measurementSettings.measurementName, d.nameText, sizeof d.nameText);
  std::memcpy(dataFileDirectory, d.chosenDirectory, sizeof d.chosenDirectory);
  std::memcpy(dataFileName, d.fileText, sizeof d.fileText);
  measurementSettings.samplingCode = samplingIntervalMenu.selected;
  measurementSettings.integrationTimeCode = integrationIntervalMenu.selected;
  measurementSettings.integral2Mode = d.modes[0].chosen ? 0 : 1;
  panel.close();
  // Must come after all the assignments above, since it takes no values and can save just what is
  // already stored.
  saveConfiguration();
  return 0;
}
