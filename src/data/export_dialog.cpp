/*
 * Carries one export from a chosen format to the written file. exportCommand presets channels,
 * file name and directory, fills the one static dialog object from the stored choices and runs the
 * form on it. Only Enter or Ctrl+Enter copies the choices back, saves the configuration and starts
 * the writer. The form's fields point at controls inside that static object, so buildForm has to
 * run before each runForm. Leaving with another key keeps the stored part flags, but the channel,
 * name and directory presets have replaced the earlier ones by then.
 */
#include "data/export_dialog.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/export.h"
#include "data/export_formats.h"
#include "gfx/sprites.h"
#include "platform/kamenicky.h"
#include "ui/file_dialog.h"
#include "ui/form.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

namespace {

constexpr int16_t FILE_COLUMNS = 12;
constexpr int16_t CHANNELS_PER_COLUMN = 8;
// The prefix "%2d: " takes four characters, as in " 7: ", and the name with its terminator takes
// the rest.
constexpr int16_t CHANNEL_LABEL_SIZE = 4 + CHANNEL_NAME_SIZE;

// The values index ExportDialog::fields. The three column entries must stay consecutive, because
// onChannelColumn steps to index - 1 or index + 1 and buildForm fills E_COLUMN1 + k.
enum ExportField : int16_t {
  E_FILE_BOX,
  E_FILE,
  E_PARTS_BOX,
  E_PARTS,
  E_CHANNELS_BOX,
  E_COLUMN1,
  E_COLUMN2,
  E_COLUMN3,
  E_OK,
  E_COUNT
};

struct ExportDialog {
  int16_t format;
  // What the field shows; the name itself stays whole in exportFileName.
  char fileText[FILE_COLUMNS + 1];
  EditField file;
  GroupBox fileBox, partsBox, channelsBox;
  Option parts[EXPORT_OPTION_COUNT];
  Option channelOptions[CHANNEL_COUNT];
  char channelLabels[CHANNEL_COUNT][CHANNEL_LABEL_SIZE];
  Button ok;
  FormField fields[E_COUNT];
};
ExportDialog dialog;

constexpr int16_t MENU_STRIDE = 20;

struct MenuItems {
  char text[EXPORT_MENU_ROWS][MENU_STRIDE];
};

// Packs the labels into fixed-length rows at compile time. A format without a label takes no row,
// so rows follow the same count as exportMenuFormat, which skips the same formats.
consteval MenuItems menuItems() {
  MenuItems items{};
  int16_t row = 0;
  for (const ExportFormat& f : EXPORT_FORMATS) {
    if (f.menuLabel == nullptr) continue;
    // Stops one short of the stride: the array starts zeroed, so at most 19 characters are copied
    // and a terminator is left in each row.
    for (int k = 0; f.menuLabel[k] != 0 && k + 1 < MENU_STRIDE; ++k)
      items.text[row][k] = f.menuLabel[k];
    ++row;
  }
  return items;
}
constexpr MenuItems MENU_ITEMS = menuItems();

void showFileName() {
  copyFixedText(dialog.fileText, sizeof dialog.fileText, exportFileName, sizeof exportFileName);
}

// The data file's name without its extension, and the format's extension.
void proposeFileName(int16_t format) {
  // The length is bounded by the field, so a name that fills it without a terminator is not read
  // past its end.
  const size_t n = strnlen(dataFileName, DATA_FILE_NAME_SIZE);
  // The stem ends at the first dot: "A1.B.DAT" with the ASCII format becomes "A1.TXT". Without a
  // dot the whole name is the stem.
  size_t stem = 0;
  while (stem < n && dataFileName[stem] != '.') ++stem;
  std::memcpy(exportExtension, EXPORT_FORMATS[format].extension, EXPORT_EXTENSION_SIZE);
  std::memcpy(exportFileName, dataFileName, stem);
  std::memcpy(exportFileName + stem, exportExtension, EXPORT_EXTENSION_SIZE);
}

int16_t onFileField(FormField* field, int16_t* key, int16_t) {
  if (fileDialogNameKey(*key)) {
    // The key that opened the dialog is put back so that it can count as the first character typed
    // there.
    pushBackKey(*key);
  } else if (*key != KEY_ENTER) {
    *key = 0;
    return 0;
  }
  // The dialog edits local copies, so a nonzero result leaves the stored directory and name as
  // they were.
  char directory[DOS_PATH_SIZE];
  copyFixedText(directory, sizeof directory, exportDirectory, sizeof exportDirectory);
  char name[FILE_NAME_FIELD_COLUMNS + 1];
  copyFixedText(name, sizeof name, exportFileName, sizeof exportFileName);
  const int16_t result =
      fileDialog(FILE_DIALOG_SAVE, K("Datový soubor"), directory, "*", exportExtension, name);
  // Drops a key still waiting from the push-back above, so it cannot turn up later as input to the
  // form.
  pushedBackKey = 0;
  if (result != 0) {
    *key = 0;
    return 0;
  }
  copyFixedText(exportDirectory, sizeof exportDirectory, directory, sizeof directory);
  copyFixedText(exportFileName, sizeof exportFileName, name, sizeof name);
  showFileName();
  drawFormField(*field);
  *key = KEY_ENTER;
  return 0;
}

// The three columns share one cursor row.
int16_t onChannelColumn(FormField* field, int16_t* key, int16_t index) {
  // Stays -1 when the move leaves the columns, such as Tab in the third one; then no cursor is
  // copied.
  int16_t next = -1;
  if ((*key == KEY_TAB || *key == KEY_RIGHT) && index < E_COLUMN3) next = index + 1;
  if ((*key == KEY_SHIFT_TAB || *key == KEY_LEFT) && index > E_COLUMN1) next = index - 1;
  // Only the row is handed over here; the key is left unchanged for the form to move the focus.
  // Right on row 5 of the first column sets row 5 in the second.
  if (next >= 0) dialog.fields[next].current = field->current;
  return 0;
}

void buildForm(int16_t format) {
  ExportDialog& d = dialog;
  d.format = format;
  d.file = EditField{.boxOffset = 53,
                     .columns = FILE_COLUMNS,
                     .enabled = 1,
                     .rows = 1,
                     .label = K("Soubor"),
                     .text = d.fileText};
  d.fileBox = GroupBox{
      .x = 149, .y = 92, .width = 208, .height = 95, .enabled = 1, .caption = K("Údaje o exportu")};
  d.partsBox = GroupBox{
      .x = 369, .y = 92, .width = 121, .height = 95, .enabled = 1, .caption = K("Exportovat")};
  d.channelsBox = GroupBox{.x = 149,
                           .y = 199,
                           .width = 341,
                           .height = 175,
                           .enabled = 1,
                           .caption = K("Exportované kanály")};
  const char* partLabels[EXPORT_OPTION_COUNT] = {K("Integrál 1"), K("Integrál 2"), K("Poznámky"),
                                                 K("Kalibrace")};
  const ExportFormat& f = EXPORT_FORMATS[format];
  for (int i = 0; i < EXPORT_OPTION_COUNT; ++i) {
    // A part the format cannot write is shown disabled and unchosen even if its stored flag is 1.
    const bool enabled = (f.allowedParts & exportPartBit(i)) != 0;
    d.parts[i] = Option{.chosen = static_cast<int16_t>(enabled && exportOptions[i] == 1),
                        .enabled = static_cast<int16_t>(enabled),
                        .label = partLabels[i]};
  }
  // Radio buttons need exactly one choice, while the stored flags may hold none or both. Flags 1
  // and 1 select integral 1 alone, and so do 0 and 0.
  if (f.parts == EXPORT_PARTS_ONE) {
    const int16_t choice = dbaseTableChoice(exportOptions);
    d.parts[EXPORT_INTEGRAL1].chosen = choice == 0;
    d.parts[EXPORT_INTEGRAL2].chosen = choice == 1;
  }
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    char* label = d.channelLabels[c];
    std::snprintf(label, CHANNEL_LABEL_SIZE, "%2d: ", c + 1);
    // At most CHANNEL_NAME_SIZE - 1 bytes of the name are taken, which leaves room for the
    // terminator behind the four-character prefix.
    copyFixedText(label + 4, CHANNEL_NAME_SIZE, channels[c].name, CHANNEL_NAME_SIZE - 1);
    d.channelOptions[c] = Option{.chosen = exportChannels[c], .enabled = 1, .label = label};
  }
  d.ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  const int16_t partsKind = f.parts == EXPORT_PARTS_ONE ? FIELD_RADIO : FIELD_CHECKS;
  d.fields[E_FILE_BOX] = {
      .x = 149, .y = 92, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.fileBox};
  d.fields[E_FILE] = {.x = 160,
                      .y = 110,
                      .kind = FIELD_ACTION,
                      .enabled = 1,
                      .onEvent = onFileField,
                      .control = &d.file};
  d.fields[E_PARTS_BOX] = {
      .x = 369, .y = 92, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.partsBox};
  d.fields[E_PARTS] = {387, 110, partsKind, 1, EXPORT_OPTION_COUNT, 0, nullptr, d.parts};
  d.fields[E_CHANNELS_BOX] = {
      .x = 149, .y = 199, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.channelsBox};
  // Column k shows the options from 8 * k on, so the third ends at option 23. CHANNEL_COUNT and
  // the number of columns have to change together.
  for (int16_t k = 0; k < 3; ++k)
    d.fields[E_COLUMN1 + k] = {.x = static_cast<int16_t>(167 + 110 * k),
                               .y = 217,
                               .kind = FIELD_CHECKS,
                               .enabled = 1,
                               .count = CHANNELS_PER_COLUMN,
                               .onEvent = onChannelColumn,
                               .control = &d.channelOptions[CHANNELS_PER_COLUMN * k]};
  d.fields[E_OK] = {.x = 290,
                    .y = 386,
                    .kind = FIELD_BUTTON,
                    .enabled = 1,
                    .count = FORM_DEFAULT_BUTTON,
                    .control = &d.ok};
}

void takeOverChoices() {
  const ExportDialog& d = dialog;
  // A part the format cannot write keeps its flag as it was.
  const uint8_t allowed = EXPORT_FORMATS[d.format].allowedParts;
  // For a radio format this also stores the exclusive choice: flags 1 and 1 come back as 1 and 0
  // once the dialog is confirmed.
  for (int i = 0; i < EXPORT_OPTION_COUNT; ++i)
    if (allowed & exportPartBit(i)) exportOptions[i] = d.parts[i].chosen ? 1 : 0;
  for (int c = 0; c < CHANNEL_COUNT; ++c) exportChannels[c] = d.channelOptions[c].chosen ? 1 : 0;
}

}  // namespace

// The items are passed as one flat block of characters, so itemStride must equal the row length of
// MenuItems.
DropDownMenu exportDropDown{.x = 264,
                            .y = 40,
                            .width = 120,
                            .itemCount = EXPORT_MENU_ROWS,
                            .itemStride = MENU_STRIDE,
                            .barShown = 1,
                            .keyFilter = menuKeyFilterLeftRight,
                            .items = &MENU_ITEMS.text[0][0]};

int16_t dbaseTableChoice(const int16_t* options) {
  // A flag counts only when it is exactly 1, the same test buildForm applies to the check boxes.
  if (options[EXPORT_INTEGRAL1] == 1) return 0;
  return options[EXPORT_INTEGRAL2] == 1 ? 1 : 0;
}

void exportCommand(int16_t format) {
  // The range is tested before the table is indexed. A format without a menu label, such as CSV,
  // has no dialog title either and is turned away here.
  if (format < 0 || format >= EXPORT_FORMAT_COUNT || EXPORT_FORMATS[format].menuLabel == nullptr)
    return;
  // Each run starts with the channels in use, whatever was ticked in the last export.
  for (int c = 0; c < CHANNEL_COUNT; ++c)
    exportChannels[c] = channels[c].kind != CHANNEL_UNUSED ? 1 : 0;
  proposeFileName(format);
  copyFixedText(exportDirectory, sizeof exportDirectory, dataFileDirectory,
                sizeof dataFileDirectory);
  showFileName();
  buildForm(format);

  PanelWindow panel(320, 240, 362, 356, EXPORT_FORMATS[format].title);
  if (!panel) return;
  int16_t current = E_FILE;
  const int16_t key = runForm(dialog.fields, &current, E_COUNT, nullptr);
  if (key != KEY_ENTER && key != KEY_CTRL_ENTER) {
    return;
  }
  // writeExport receives only the format, so the choices must be in the stored settings before it
  // runs, and before saveConfiguration for them to be saved.
  takeOverChoices();
  panel.close();
  saveConfiguration();
  switch (writeExport(format)) {
    case EXPORT_NOTHING:
      messageBox(K("Není co exportovat."), K("Upozornění"), MB_OK, iconWarning);
      break;
    case EXPORT_FAILED:
      messageBox(K("Chyba při zápisu exportu."), K("Chybové hlášení DOSu"), MB_OK, iconWarning);
      break;
    default:
      break;
  }
}
