// The program configuration dialog. Its time and date fields show the running
// clock through the dialog's own idle routine until the operator starts
// editing one of them; the clock is set only when the dialog is confirmed.
#include "config/program_dialog.h"

#include <cstdio>
#include <cstring>

#include "gfx/gfx.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "station/link.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/keys.h"
#include "ui/msgbox.h"
#include "ui/system.h"

namespace {

// Both clock texts fill exactly ten characters: "  08:30:00" with two leading blanks, and
// "05.03.2024".
constexpr int16_t CLOCK_COLUMNS = 10;
constexpr int16_t DIRECTORY_COLUMNS = BACKUP_DIRECTORY_SIZE - 1;
// Typed characters stop here, leaving room for the final backslash.
constexpr size_t DIRECTORY_TYPING_LIMIT = 21;
constexpr int16_t COM_OPTIONS = 4;
constexpr int16_t MONITOR_OPTIONS = 4;

// These values index dialog.fields, and P_COUNT is the number of fields handed to runForm, so a
// new control needs an entry here and one in buildForm.
enum ProgramField : int16_t {
  P_COM_BOX,
  P_COM,
  P_MONITOR_BOX,
  P_MONITOR,
  P_CLOCK_BOX,
  P_TIME,
  P_DATE,
  P_BACKUP_BOX,
  P_BACKUP,
  P_DIRECTORY,
  P_OK,
  P_COUNT
};

// A time or date field with its own editing loop.
struct ClockField {
  EditField edit;
  char text[CLOCK_COLUMNS + 1];
  int16_t live;  // 1 while the field follows the running clock
  int16_t fieldIndex;
  // Both ends are inclusive: 2..9 for the time, which skips its two leading blanks, and 0..9 for
  // the date. Neither end may fall on a separator, because stepRight and stepLeft step over one
  // without checking the range again.
  int16_t first, last;  // cursor range within text
  char separator;
  const char* clockText;  // the idle tick's copy of the clock
  int16_t (*check)(const char* text);
};

// One static instance serves every opening of the dialog. The form fields point at the controls
// inside it and the edit fields at its text buffers, so it must stay in place while the form runs.
// openDialogState refills it each time.
struct ProgramDialog {
  GroupBox comBox, monitorBox, clockBox, backupBox;
  Option com[COM_OPTIONS];
  Option monitor[MONITOR_OPTIONS];
  Option backup[1];
  ClockField time, date;
  EditField directory;
  char directoryText[DIRECTORY_COLUMNS + 1];
  Button ok;
  FormField fields[P_COUNT];
  int16_t current;
  // An index into monitorPalettes. programSettings.monitorType keeps the old value until
  // applyDialog, which is how a cancelled dialog knows the palette to return to.
  int16_t monitorChoice;  // previewed until the dialog ends
  ClockField* editing;    // the clock field whose loop runs, or null
  // Set by onDirectoryField and cleared by the next onDirectoryKey call, so it covers one key.
  bool directoryStartKey;
  // An adapter unplugged at start-up leaves the stored port unmarked; it is
  // kept unless the operator changed the COM group.
  bool comTouched;
};
ProgramDialog dialog;

bool isDigit(int16_t key) {
  return key >= '0' && key <= '9';
}

// Only the verdict matters here, 0 for a valid time; the parsed parts are dropped and applyDialog
// reads the text again.
int16_t checkTime(const char* text) {
  uint8_t h, m, s;
  return readClockTime(text, h, m, s);
}

int16_t checkDate(const char* text) {
  uint16_t y;
  uint8_t m, d;
  return readClockDate(text, y, m, d);
}

// The remainders cap each number at two digits, so the text cannot outgrow its eleven bytes. The
// two blanks in front put the first digit at index 2, the value setupClockField receives as the
// time's first cursor position.
void timeText(char* out) {
  const DosTime t = dosGetTime();
  std::snprintf(out, CLOCK_COLUMNS + 1, "  %02u:%02u:%02u", t.hour % 100u, t.minute % 100u,
                t.second % 100u);
}

void dateText(char* out) {
  const DosDate d = dosGetDate();
  std::snprintf(out, CLOCK_COLUMNS + 1, "%02u.%02u.%04u", d.day % 100u, d.month % 100u,
                d.year % 10000u);
}

// Redraws a field; the form's focus marker sits on the box edge, so a focused
// field is redrawn with the marker taken off and put back.
void redrawField(int16_t index) {
  FormField& f = dialog.fields[index];
  const bool focused = index == dialog.current && dialog.editing == nullptr && markerCount > 0;
  if (focused) popMarker();
  drawFormField(f);
  if (focused) {
    // The control is read as an edit field, so index has to be P_TIME or P_DATE; the idle routine
    // passes just those two.
    const EditField& e = *f.control.edit;
    pushMarker(static_cast<int16_t>(f.x + e.boxOffset - 1), static_cast<int16_t>(f.y + 5));
  }
}

// The idle routine that was active when the dialog opened; it runs first.
HookRoutine outerIdle = nullptr;

// Copies the clock into each field that is still live and redraws it only when the text differs,
// so a field is not repainted on every tick. A field the operator has edited has live at 0 and
// keeps the typed value.
void programDialogIdle() {
  if (outerIdle != nullptr) outerIdle();
  for (ClockField* c : {&dialog.time, &dialog.date}) {
    if (!c->live || std::strncmp(c->text, c->clockText, CLOCK_COLUMNS) == 0) continue;
    std::memcpy(c->text, c->clockText, CLOCK_COLUMNS);
    c->text[CLOCK_COLUMNS] = 0;
    redrawField(c->fieldIndex);
  }
}

// The field with the character under the cursor inverted.
void drawClockCursor(ClockField& c, int16_t position) {
  // The full redraw wipes the previous inverted cell; without it the XOR rectangles of earlier
  // cursor positions would stay on the screen.
  drawFormField(dialog.fields[c.fieldIndex]);
  char prefix[CLOCK_COLUMNS + 1];
  std::memcpy(prefix, c.text, static_cast<size_t>(position));
  prefix[position] = 0;
  const EditField& e = c.edit;
  // The cursor's x comes from the measured width of the text before it, since characters may
  // differ in width. At position 0 the prefix is empty.
  const auto x = static_cast<int16_t>(e.x + e.boxOffset + 5 + textWidth(prefix, fontBold));
  const int16_t w = charWidth(static_cast<uint8_t>(c.text[position]), fontBold);
  // A character without a width still gets a cursor, seven pixels wide.
  xorRect(x, static_cast<int16_t>(e.y - 6), static_cast<int16_t>(x + (w > 0 ? w : 7) - 1),
          static_cast<int16_t>(e.y + 5), 3);
}

// Moves one place and jumps a separator: in "  12:34:56" position 3 goes to 5, past the colon at
// 4. At the last position it stays, so further digits overwrite the final one. The cursor thus
// never rests on a separator and typing cannot destroy one.
int16_t stepRight(const ClockField& c, int16_t p) {
  if (p >= c.last) return p;
  ++p;
  if (c.text[p] == c.separator) ++p;
  return p;
}

// The mirror of stepRight: from 5 in "  12:34:56" it passes the colon at 4 and lands on 3.
int16_t stepLeft(const ClockField& c, int16_t p) {
  if (p <= c.first) return p;
  --p;
  if (c.text[p] == c.separator) --p;
  return p;
}

// Enter or a digit starts editing; the loop ends with 13 (a valid value) or
// 27 (the field goes back to what it showed before).
int16_t editClockField(ClockField& c, int16_t* key) {
  // Other keys are swallowed by zeroing them, and the field stays as it was.
  if (*key != KEY_ENTER && !isDigit(*key)) {
    *key = 0;
    return 0;
  }
  // The old live flag is saved with the text because the field may already hold a value edited
  // earlier; Esc must then bring that value back and not restart the clock.
  const int16_t liveBefore = c.live;
  char textBefore[CLOCK_COLUMNS + 1];
  std::memcpy(textBefore, c.text, sizeof textBefore);
  // Must precede the loop: the idle routine called there would otherwise overwrite the digits
  // being typed with the running clock.
  c.live = 0;
  dialog.editing = &c;
  int16_t p = c.first;
  // The digit that opened the edit counts as typed: '1' on "  08:30:00" gives "  18:30:00" with
  // the cursor on index 3.
  if (isDigit(*key)) {
    c.text[p] = static_cast<char>(*key);
    p = stepRight(c, p);
  }
  drawClockCursor(c, p);
  for (;;) {
    // This loop waits for keys in place of the form, so it runs the idle hook itself; the other
    // clock field goes on ticking meanwhile.
    if (idleHook != nullptr) idleHook();
    const int16_t k = getKey();
    if (isDigit(k)) {
      c.text[p] = static_cast<char>(k);
      p = stepRight(c, p);
    } else if (k == KEY_RIGHT) {
      p = stepRight(c, p);
    } else if (k == KEY_LEFT) {
      p = stepLeft(c, p);
    } else if (k == KEY_HOME) {
      p = c.first;
    } else if (k == KEY_END) {
      p = c.last;
    } else if (k == KEY_ENTER) {
      // An invalid value such as 25:00:00 does not end the loop; the operator corrects it or
      // presses Esc. After a valid Enter live stays 0, which tells applyDialog to set the clock
      // from this text.
      if (c.check(c.text) == 0) {
        *key = KEY_ENTER;
        break;
      }
      continue;
    } else if (k == KEY_ESC) {
      c.live = liveBefore;
      std::memcpy(c.text, textBefore, sizeof textBefore);
      *key = KEY_ESC;
      break;
    } else {
      continue;
    }
    drawClockCursor(c, p);
  }
  // Cleared before the redraw, which then shows the field without the inverted character.
  dialog.editing = nullptr;
  drawFormField(dialog.fields[c.fieldIndex]);
  return 0;
}

int16_t onTimeField(FormField*, int16_t* key, int16_t) {
  return editClockField(dialog.time, key);
}
int16_t onDateField(FormField*, int16_t* key, int16_t) {
  return editClockField(dialog.date, key);
}

// A port that was not found is never chosen, even in a group whose every
// option is disabled.
int16_t onComOptions(FormField* field, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  if (!dialog.com[field->current].enabled) return 1;
  // Set even when the choice ends up the same as before; from here on applyDialog derives the port
  // from the marks alone.
  dialog.comTouched = true;
  return 0;
}

// A newly chosen monitor type shows its palette at once as a preview. The setting itself is
// untouched until the dialog is confirmed.
int16_t onMonitorOptions(FormField* field, int16_t* key, int16_t) {
  if (*key != KEY_ENTER) return 0;
  if (!dialog.monitor[field->current].chosen) {
    dialog.monitorChoice = field->current;
    gfxSetPalette(monitorPalettes[dialog.monitorChoice]);
  }
  return 0;
}

bool directoryCharacter(int16_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'))
    return true;
  // The test for key > 0 is needed because strchr also finds the terminating NUL, so key 0 would
  // count as a permitted character. Codes from 128 up, such as accented letters, are refused.
  return key > 0 && key < 128 && std::strchr("\\.:_${}-!~", key) != nullptr;
}

// The form hands the key that starts an edit here first: that key replaces
// the whole text, so the length limit does not apply to it.
int16_t onDirectoryField(FormField*, int16_t*, int16_t) {
  dialog.directoryStartKey = true;
  return 0;
}

// Filters the keys of the directory edit: a key set to 0 is dropped, the rest go on to the edit
// field. Enter is let through only once the text has been normalized into a full path.
int16_t onDirectoryKey(EditField* field, int16_t* key) {
  // Read and cleared together, so the exemption from the length limit ends with the first key.
  const bool starting = dialog.directoryStartKey;
  dialog.directoryStartKey = false;
  const int16_t k = *key;
  if (directoryCharacter(k)) {
    if (!starting && std::strlen(field->liveText) >= DIRECTORY_TYPING_LIMIT) *key = 0;
    return 0;
  }
  if (k == KEY_ESC || k == EDIT_KEY_ACCEPT || isEditingKey(k)) return 0;
  if (k != KEY_ENTER) {
    *key = 0;
    return 0;
  }
  char normal[BACKUP_DIRECTORY_SIZE];
  // The operator sees the normalized form: "a:\zaloha" turns into "A:\ZALOHA\". The copy takes all
  // 23 bytes, the terminating NUL included.
  if (normalizeBackupDirectory(field->liveText, normal) == 0) {
    std::memcpy(field->liveText, normal, sizeof normal);
    return 0;
  }
  *key = 0;
  // While the box is open the idle hook is the outer routine alone; programDialogIdle would go on
  // drawing clock fields and could paint over the box.
  IdleHookScope plain(outerIdle);
  messageBox(K("Zálohování vyžaduje zadání uplné\r\ncesty včetně jména disku, např.\r\n"
               "\"A:\" nebo \"A:\\ZALOHA\"."),
             K("Chyba syntaxe"), MB_OK, iconWarning);
  return 0;
}

void setupClockField(ClockField& c, int16_t index, int16_t y, const char* label, int16_t first,
                     char separator, const char* clockText, int16_t (*check)(const char*)) {
  // The edit control supplies the look and the text, while the form field below is a FIELD_ACTION
  // whose event handler runs editClockField, so the digits are typed in that loop.
  c.edit = EditField{.boxOffset = 45,
                     .columns = CLOCK_COLUMNS,
                     .enabled = 1,
                     .rows = 1,
                     .label = label,
                     .text = c.text};
  c.live = 1;
  c.fieldIndex = index;
  c.first = first;
  c.last = CLOCK_COLUMNS - 1;
  c.separator = separator;
  c.clockText = clockText;
  c.check = check;
  dialog.fields[index] = {.x = 351,
                          .y = y,
                          .kind = FIELD_ACTION,
                          .enabled = 1,
                          .onEvent = index == P_TIME ? onTimeField : onDateField,
                          .control = &c.edit};
}

// Assigns every control and field as a whole, which also wipes the marks and positions left from
// the previous opening. The current settings must therefore be marked after this call, as
// openDialogState does.
void buildForm() {
  ProgramDialog& d = dialog;
  d.comBox =
      GroupBox{.x = 156, .y = 162, .width = 66, .height = 96, .enabled = 1, .caption = K("COM")};
  d.monitorBox = GroupBox{
      .x = 233, .y = 162, .width = 98, .height = 96, .enabled = 1, .caption = K("Monitor")};
  d.clockBox = GroupBox{.x = 340,
                        .y = 162,
                        .width = 148,
                        .height = 96,
                        .enabled = 1,
                        .caption = K("Systémové hodiny")};
  d.backupBox = GroupBox{.x = 156,
                         .y = 269,
                         .width = 332,
                         .height = 32,
                         .enabled = 1,
                         .caption = K("Automatické zálohování")};
  const char* const comLabels[COM_OPTIONS] = {K("COM1"), K("COM2"), K("COM3"), K("COM4")};
  const char* const monitorLabels[MONITOR_OPTIONS] = {K("COLOR"), K("MONO"), K("LCD COLOR"),
                                                      K("LCD MONO")};
  for (int16_t k = 0; k < COM_OPTIONS; ++k)
    d.com[k] =
        Option{.enabled = static_cast<int16_t>(comPortPresent[k] != 0), .label = comLabels[k]};
  for (int16_t k = 0; k < MONITOR_OPTIONS; ++k)
    d.monitor[k] = Option{.enabled = 1, .label = monitorLabels[k]};
  d.backup[0] = Option{.enabled = 1, .label = K("zap/vyp")};
  d.directory = EditField{.boxOffset = 50,
                          .columns = DIRECTORY_COLUMNS,
                          .enabled = 1,
                          .rows = 1,
                          .label = K("Adresář"),
                          .onKey = onDirectoryKey,
                          .text = d.directoryText};
  d.ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};

  // Becomes 1 if at least one port was found; with none, the whole COM group is disabled.
  int16_t anyPort = 0;
  for (const Option& o : d.com) anyPort = static_cast<int16_t>(anyPort | o.enabled);
  d.fields[P_COM_BOX] = {
      .x = 156, .y = 162, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.comBox};
  d.fields[P_COM] = {.x = 174,
                     .y = 180,
                     .kind = FIELD_RADIO_OPTIONAL,
                     .enabled = anyPort,
                     .count = COM_OPTIONS,
                     .onEvent = onComOptions,
                     .control = d.com};
  d.fields[P_MONITOR_BOX] = {
      .x = 233, .y = 162, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.monitorBox};
  d.fields[P_MONITOR] = {.x = 251,
                         .y = 180,
                         .kind = FIELD_RADIO,
                         .enabled = 1,
                         .count = MONITOR_OPTIONS,
                         .onEvent = onMonitorOptions,
                         .control = d.monitor};
  d.fields[P_CLOCK_BOX] = {
      .x = 340, .y = 162, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.clockBox};
  setupClockField(d.time, P_TIME, 190, K("Čas"), 2, ':', clockTimeText, checkTime);
  setupClockField(d.date, P_DATE, 229, K("Datum"), 0, '.', clockDateText, checkDate);
  d.fields[P_BACKUP_BOX] = {
      .x = 156, .y = 269, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &d.backupBox};
  d.fields[P_BACKUP] = {
      .x = 174, .y = 287, .kind = FIELD_CHECKS, .enabled = 1, .count = 1, .control = d.backup};
  d.fields[P_DIRECTORY] = {.x = 243,
                           .y = 287,
                           .kind = FIELD_EDIT,
                           .enabled = 1,
                           .onEvent = onDirectoryField,
                           .control = &d.directory};
  // For this button count carries the FORM_DEFAULT_BUTTON flag and not a number of options.
  d.fields[P_OK] = {.x = 290,
                    .y = 316,
                    .kind = FIELD_BUTTON,
                    .enabled = 1,
                    .count = FORM_DEFAULT_BUTTON,
                    .control = &d.ok};
}

void openDialogState() {
  ProgramDialog& d = dialog;
  // Has to run before buildForm, which enables the COM options from comPortPresent.
  detectComPorts();  // a station link or an adapter may have come since start-up
  buildForm();
  const int16_t port = programSettings.comPort;
  // Ports are numbered from 1 and options from 0, so COM3 marks com[2]. Port 0 (none) or a number
  // outside 1..4 marks nothing.
  if (port >= 1 && port <= COM_OPTIONS) {
    d.com[port - 1].chosen = 1;
    d.fields[P_COM].current = static_cast<int16_t>(port - 1);
  }
  // Keeps the type within 0..3, since it indexes both the options here and monitorPalettes; a
  // stored 5 becomes 1. The setting itself is corrected because a cancelled dialog uses it as an
  // index too.
  programSettings.monitorType = static_cast<int16_t>(programSettings.monitorType & 3);
  d.monitorChoice = programSettings.monitorType;
  d.monitor[d.monitorChoice].chosen = 1;
  d.fields[P_MONITOR].current = d.monitorChoice;
  d.backup[0].chosen = static_cast<int16_t>(programSettings.autoBackup != 0);
  // At most 22 characters are taken and the NUL is set separately, so the copy ends properly
  // whatever the stored bytes are.
  std::memcpy(d.directoryText, programSettings.backupDirectory, DIRECTORY_COLUMNS);
  d.directoryText[DIRECTORY_COLUMNS] = 0;
  // The clock is read directly so that both fields show a value before the first idle tick.
  timeText(d.time.text);
  dateText(d.date.text);
  d.editing = nullptr;
  d.directoryStartKey = false;
  d.comTouched = false;
  d.current = P_COM;
}

// Carries the confirmed dialog into the system clock and programSettings, then saves. The settings
// must all be in place before saveConfiguration, which writes them to KVOR.KCF and to the header
// of the open data file.
void applyDialog() {
  ProgramDialog& d = dialog;
  uint8_t hour, minute, second;
  // A field that is still live is skipped: writing back its displayed text would reset the clock
  // to a whole second already partly gone. The date below follows the same rule.
  if (!d.time.live && readClockTime(d.time.text, hour, minute, second) == 0)
    dosSetTime(hour, minute, second, 0);
  uint16_t year;
  uint8_t month, day;
  if (!d.date.live && readClockDate(d.date.text, year, month, day) == 0)
    dosSetDate(year, month, day);
  if (d.comTouched) {
    // Starts from "none" and takes the option that is both marked and present, so a group left
    // without a mark stores port 0.
    programSettings.comPort = 0;
    for (int16_t k = 0; k < COM_OPTIONS; ++k)
      if (d.com[k].chosen && d.com[k].enabled) programSettings.comPort = static_cast<int16_t>(k + 1);
  }
  programSettings.monitorType = d.monitorChoice;
  programSettings.autoBackup = static_cast<int16_t>(d.backup[0].chosen ? 1 : 0);
  // Clearing all 23 bytes first guarantees the final NUL, as only 22 are copied over it.
  std::memset(programSettings.backupDirectory, 0, BACKUP_DIRECTORY_SIZE);
  std::memcpy(programSettings.backupDirectory, d.directoryText, DIRECTORY_COLUMNS);
  // The backup routine works from its own copy, which has to be updated along with the setting or
  // it would go on using the previous directory.
  std::memcpy(backupRoutineDirectory, programSettings.backupDirectory, BACKUP_DIRECTORY_SIZE);
  saveConfiguration();
}

// Checks one path element against the DOS 8.3 form: at most one dot, eight characters before it
// and three after. "ZALOHA.001" fits with 6 and 3; "ZALOHOVANI" fails with 10.
bool pathElementFits(const char* element, size_t length) {
  size_t dots = 0, before = 0, after = 0;
  for (size_t i = 0; i < length; ++i) {
    if (element[i] == '.') {
      ++dots;
    } else if (dots == 0) {
      ++before;
    } else {
      ++after;
    }
  }
  return dots <= 1 && before <= 8 && after <= 3;
}

int monthLength(int month, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The plain rule of four is enough for the accepted years 1980..2040, because 2000 was a leap
  // year and no other century year falls in that range. The month must already be within 1..12, as
  // it indexes the table.
  if (month == 2 && year % 4 == 0) return 29;
  return lengths[month - 1];
}

}  // namespace

// Returns 0 for a valid time and 1 otherwise, and writes the outputs only on success. The %d
// conversions skip leading blanks, so the field's "  08:30:00" is read as it stands.
int16_t readClockTime(const char* text, uint8_t& hour, uint8_t& minute, uint8_t& second) {
  int h = 0, m = 0, s = 0;
  if (std::sscanf(text, "%4d:%4d:%4d", &h, &m, &s) != 3) return 1;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return 1;
  hour = static_cast<uint8_t>(h);
  minute = static_cast<uint8_t>(m);
  second = static_cast<uint8_t>(s);
  return 0;
}

int16_t readClockDate(const char* text, uint16_t& year, uint8_t& month, uint8_t& day) {
  int d = 0, m = 0, y = 0;
  if (std::sscanf(text, "%4d.%4d.%4d", &d, &m, &y) != 3) return 1;
  // The month is tested before monthLength is called, and the short-circuit keeps a month like 13
  // away from its table. 29.02.2024 passes, 29.02.2023 does not.
  if (y < 1980 || y > 2040 || m < 1 || m > 12 || d < 1 || d > monthLength(m, y)) return 1;
  year = static_cast<uint16_t>(y);
  month = static_cast<uint8_t>(m);
  day = static_cast<uint8_t>(d);
  return 0;
}

// Turns a typed directory into an upper-case absolute path ending in a backslash, or returns 1.
// The work is done in a local buffer, so out is unchanged after a refusal.
int16_t normalizeBackupDirectory(const char* text, char (&out)[BACKUP_DIRECTORY_SIZE]) {
  constexpr size_t limit = BACKUP_DIRECTORY_SIZE - 1;
  char s[BACKUP_DIRECTORY_SIZE] = {};
  size_t n = 0;
  for (; text[n] != 0; ++n) {
    if (n == limit) return 1;
    char ch = text[n];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!directoryCharacter(static_cast<uint8_t>(ch))) return 1;
    s[n] = ch;
  }
  if (n == 0) return 1;
  // The added backslash needs a free place: a 22-character text passes this step only if it
  // already ends with one.
  if (s[n - 1] != '\\') {
    if (n == limit) return 1;
    s[n++] = '\\';
  }
  // The shortest accepted result is a bare root: "A:" has just grown to "A:\", three characters
  // long.
  if (n < 3 || s[0] < 'A' || s[0] > 'Z' || s[1] != ':' || s[2] != '\\') return 1;
  // Starting at index 2 leaves the drive's colon out and refuses a second one. The pair test
  // refuses empty elements and elements that begin or end with a dot, so "A:\..\X" and "A:\\X"
  // both fail.
  for (size_t i = 2; i < n; ++i) {
    if (s[i] == ':') return 1;
    if (i + 1 < n) {
      const char a = s[i], b = s[i + 1];
      if ((a == '\\' && (b == '.' || b == '\\')) || (a == '.' && (b == '\\' || b == '.'))) return 1;
    }
  }
  // Elements start after "A:\". Because the text always ends with a backslash by now, the loop
  // also checks the last element; for a bare root it finds nothing to check.
  size_t start = 3;
  for (size_t i = 3; i < n; ++i) {
    if (s[i] != '\\') continue;
    if (!pathElementFits(s + start, i - start)) return 1;
    start = i + 1;
  }
  // The zero-filled tail is copied too, so no bytes of an older, longer path remain behind the new
  // one.
  std::memcpy(out, s, sizeof s);
  return 0;
}

void programConfigurationCommand() {
  openDialogState();
  PanelWindow panel(320, 240, 348, 216, K("Konfigurace programu"));
  if (!panel) return;
  ProgramDialog& d = dialog;
  d.time.live = 1;
  d.date.live = 1;
  int16_t key;
  {
    IdleHookScope idle(programDialogIdle);
    // The earlier routine must be stored before the form starts, since programDialogIdle calls it
    // on each tick. The scope ends before the panel closes, so no tick can draw a clock field
    // after the dialog has gone.
    outerIdle = idle.outer();
    key = runForm(d.fields, &d.current, P_COUNT, nullptr);
  }
  panel.close();
  // Enter and Ctrl+Enter confirm; any other closing key discards the edits, and just the previewed
  // palette needs to be undone.
  if (key == KEY_ENTER || key == KEY_CTRL_ENTER) {
    applyDialog();
  } else if (d.monitorChoice != programSettings.monitorType) {
    gfxSetPalette(monitorPalettes[programSettings.monitorType]);
  }
}
