/*
 * Lets the operator pick a directory and file name in a panel with a name field, a list and an
 * info box. A single static state is shared by the callbacks and the public functions; its list
 * memory exists from fileDialogPrepare to fileDialogRelease, and scanning needs it. fileDialog
 * fills the state, scans the directory, then builds and runs the form, and hands directory and
 * name to the caller on confirmation. Paths typed in the name field and directories picked in the
 * list both go through changeDirectory, which tests the target before storing it, after which the
 * list is rebuilt. criticalErrorCode has to be cleared before a directory search starts, because
 * callFailed reads it afterwards.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "gfx/gfx.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/memory.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/keys.h"
#include "ui/msgbox.h"
#include "ui/system.h"

namespace {

constexpr int16_t PANEL_WIDTH = 292, PANEL_HEIGHT = 268;
constexpr int16_t INFO_X = 192, INFO_DATE_X = 304, INFO_TIME_X = 390, INFO_RIGHT = 454;
constexpr int16_t INFO_LINE1_Y = 338, INFO_LINE2_Y = 351;
constexpr int16_t INFO_LINE_CHARS = 40;
// Room for the longest directory, both filters and a few more characters, enough for the search
// patterns composed below.
constexpr int16_t PATH_CAPACITY = DOS_PATH_SIZE + 2 * FILE_FILTER_CAPACITY + 8;

enum FieldIndex : int16_t {
  F_CAPTION,
  F_NAME,
  F_LIST,
  F_OK,
  F_INFO_BOX,
  F_INFO_LINE1,
  F_INFO_LINE2,
  F_COUNT
};

// The controls hold pointers to the buffers in this object, so it must stay at one address while
// the form runs. After setDirectory the directory is in capitals and normally ends with a
// backslash, which lets names be appended directly.
struct DialogState {
  uint16_t flags;
  char directory[DOS_PATH_SIZE];
  char nameFilter[FILE_FILTER_CAPACITY];
  char extensionFilter[FILE_FILTER_CAPACITY];
  char nameText[FILE_NAME_FIELD_COLUMNS + 1];
  // Owned here and null unless the dialog is prepared.
  FileEntry* list;
  // This and infoName are texts of label fields, so they must outlive the drawInfo call that
  // writes them.
  char infoLine1[PATH_CAPACITY];  // at most INFO_LINE_CHARS are used
  char infoName[sizeof(FileEntry::name)];
  EditField nameField;
  ListBox listBox;
  Button ok;
  GroupBox infoBox;
  FormField fields[F_COUNT];
};
DialogState state{};

// Changes plain a to z only; accented characters pass through as they are.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

void toUpper(char* text) {
  for (; *text != 0; ++text) *text = upper(*text);
}

bool isDirectoryEntry(const FileEntry& e) {
  return (e.attributes & DOS_ATTR_DIRECTORY) != 0;
}
// The sign is known by its whole attribute value, while a directory is known by one bit. Callers
// test for the sign first.
bool isCutSign(const FileEntry& e) {
  return e.attributes == FILE_ENTRY_LIST_CUT;
}

bool sameNameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (upper(*a) != upper(*b)) return false;
  // True just when both names end together: "DATA" and "data" match, "DATA" and "DATA1" do not.
  return *a == *b;
}

// A DOS call failed or raised a critical error.
bool callFailed(uint16_t result, uint16_t acceptedA, uint16_t acceptedB) {
  // A critical error counts as a failure even if the call itself reported success, so the code
  // must have been cleared before the call.
  if (criticalErrorCode != 0) return true;
  return result != DOS_OK && result != acceptedA && result != acceptedB;
}

void storeEntry(FileEntry& e, const DosFindData& found) {
  std::memset(&e, 0, sizeof e);
  // Stops one byte short, so the zero left by memset ends the name. The list shows small letters;
  // a chosen name is turned back to capitals.
  for (size_t i = 0; i < sizeof e.name - 1 && found.name[i] != 0; ++i)
    e.name[i] = lower(found.name[i]);
  // DOS packs the day in 5 bits, the month in 4 and the years since 1980 above them: 0x2821 gives
  // day 1, month 1, year 1980 + 20, shown as " 1. 1.2000".
  std::snprintf(e.date, sizeof e.date, "%2d.%2d.%4d", found.date & 0x1F, (found.date >> 5) & 0x0F,
                1980 + (found.date >> 9));
  // The low 5 bits count steps of two seconds: 0x6BCF is hour 13, minute 30 and 15 steps, shown as
  // "13:30:30".
  std::snprintf(e.time, sizeof e.time, "%2d:%02d:%02d", found.time >> 11, (found.time >> 5) & 0x3F,
                2 * (found.time & 0x1F));
  e.size = found.size;
  e.attributes = found.attributes;
}

// --- drawing ---------------------------------------------------------------

void drawEtchedHLine(int16_t x1, int16_t x2, int16_t y) {
  // The pale line lies one pixel right and below the dark one, which gives the engraved look.
  drawHLine(x1, x2, y, DarkGrey);
  drawHLine(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(x2 + 1), static_cast<int16_t>(y + 1),
            PaleGrey);
}
void drawEtchedVLine(int16_t x, int16_t y1, int16_t y2) {
  drawVLine(x, y1, y2, DarkGrey);
  drawVLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y1 + 1), static_cast<int16_t>(y2 + 1),
            PaleGrey);
}

// Around the name field and the list, open behind the caption and cut at the
// bottom right so that "OK" stands outside it.
void drawOutline() {
  drawEtchedHLine(184, 192, 136);
  drawEtchedHLine(274, 455, 136);
  drawEtchedVLine(184, 136, 314);
  drawEtchedHLine(184, 373, 314);
  drawEtchedVLine(373, 281, 314);
  drawEtchedHLine(373, 455, 281);
  drawEtchedVLine(455, 136, 281);
}

// Text at (x, y - 6) and LightGrey to the end of its place.
void drawInfoText(int16_t x, int16_t y, int16_t end, const char* text) {
  const auto top = static_cast<int16_t>(y - 6);
  drawText(x, top, text, fontNormal, Black, LightGrey);
  const auto after = static_cast<int16_t>(x + textWidth(text, fontNormal));
  // Removes what a longer earlier text left behind. When the new text already passes the end there
  // is nothing to clear.
  if (after <= end) fillRect(after, top, end, static_cast<int16_t>(top + 12), LightGrey);
}

void composeInfoLine1() {
  char filters[2 * FILE_FILTER_CAPACITY];
  std::snprintf(filters, sizeof filters, "%s%s", state.nameFilter, state.extensionFilter);
  const auto dirLength = static_cast<int>(std::strlen(state.directory));
  const auto filterLength = static_cast<int>(std::strlen(filters));
  if (dirLength + filterLength <= INFO_LINE_CHARS) {
    std::snprintf(state.infoLine1, sizeof state.infoLine1, "%s%s", state.directory, filters);
    return;
  }
  // Too long a line keeps the first and last k characters of the directory around "...". With the
  // filters "*.KDT" k is (40 - 5 - 3) / 2 = 16, and 16 + 3 + 16 + 5 makes exactly 40.
  int k = (INFO_LINE_CHARS - filterLength - 3) / 2;
  if (k < 0) k = 0;
  if (k > dirLength) k = dirLength;
  std::snprintf(state.infoLine1, sizeof state.infoLine1, "%.*s...%s%s", k, state.directory,
                state.directory + dirLength - k, filters);
}

void drawInfo() {
  composeInfoLine1();
  drawInfoText(INFO_X, INFO_LINE1_Y, INFO_RIGHT, state.infoLine1);
  const ListBox& l = state.listBox;
  // An empty list has no entry to describe, so the second line is wiped and its label text emptied
  // as well.
  if (l.itemCount <= 0 || l.selected < 0 || l.selected >= l.itemCount) {
    state.infoName[0] = 0;
    fillRect(INFO_X, INFO_LINE2_Y - 6, INFO_RIGHT, INFO_LINE2_Y + 6, LightGrey);
    return;
  }
  const FileEntry& e = state.list[l.selected];
  copyFixedText(state.infoName, sizeof state.infoName, e.name);
  drawInfoText(INFO_X, INFO_LINE2_Y, INFO_DATE_X - 1, e.name);
  // These two texts run over both the date and time columns, so they clear to INFO_RIGHT and leave
  // no old time standing.
  if (isCutSign(e)) {
    drawInfoText(INFO_DATE_X, INFO_LINE2_Y, INFO_RIGHT, K("seznam je zkrácen"));
  } else if (isDirectoryEntry(e)) {
    drawInfoText(INFO_DATE_X, INFO_LINE2_Y, INFO_RIGHT, K("Adresář"));
  } else {
    drawInfoText(INFO_DATE_X, INFO_LINE2_Y, INFO_TIME_X - 1, e.date);
    drawInfoText(INFO_TIME_X, INFO_LINE2_Y, INFO_RIGHT, e.time);
  }
}

// --- messages ----------------------------------------------------------------

void showSyntaxError() {
  messageBox(K("Chyba syntaxe nebo zadaný\r\ndisk/adresář neexistuje."), K("Chybové hlášení DOSu"),
             MB_OK, iconError);
}
void showAccessError() {
  messageBox(K("Chyba při přístupu na disk(etu)."), K("Chybové hlášení DOSu"), MB_OK, iconError);
}
// Takes the results of changeDirectory: 1 for a refused or absent path, 2 for a failed access. 0
// shows nothing.
void showChangeError(int16_t result) {
  if (result == 1) showSyntaxError();
  if (result == 2) showAccessError();
}

// --- directories -----------------------------------------------------------

// Appends the components of relative to base (which ends with a backslash),
// resolving "." and ".." without leaving the drive's root. False when the
// result would not fit.
bool appendComponents(char* base, const char* relative) {
  // Length of "X:\", below which ".." cannot shorten the path.
  const size_t root = 3;
  size_t length = std::strlen(base);
  const char* p = relative;
  while (*p != 0) {
    const char* end = std::strchr(p, '\\');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 1 && p[0] == '.') {
      // the same directory
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (length > root) {
        // From "C:\A\B\" the closing backslash goes first, then characters up to the previous one,
        // leaving "C:\A\".
        length -= 1;
        while (length > root && base[length - 1] != '\\') --length;
        base[length] = 0;
      }
    } else if (n > 0) {
      // Counts the component, its backslash and the terminator. On refusal base may already hold
      // earlier components, so callers must discard it.
      if (length + n + 1 >= static_cast<size_t>(DOS_PATH_SIZE)) return false;
      for (size_t i = 0; i < n; ++i) base[length++] = upper(p[i]);
      base[length++] = '\\';
      base[length] = 0;
    }
    p += n;
    if (*p == '\\') ++p;
  }
  return true;
}

// The new directory for a path typed into the name field; 0 nothing to do,
// 1 refused, -1 a new directory in out.
int16_t typedDirectory(const char* path, char* out) {
  DosPathParts parts;
  splitDosPath(path, parts);
  // A bare file name means no change of directory.
  if (parts.drive[0] == 0 && parts.directory[0] == 0) return 0;
  const char* dir = parts.directory;
  if (parts.drive[0] != 0) {
    // A path with a drive is built from that drive's root, so "A:DATA\" and "A:\DATA\" lead to the
    // same place.
    std::snprintf(out, DOS_PATH_SIZE, "%c:\\", upper(parts.drive[0]));
  } else if (dir[0] == '\\') {
    // Takes the drive letter and colon from the present directory and starts at its root.
    std::snprintf(out, DOS_PATH_SIZE, "%.2s\\", state.directory);
  } else if (dir[0] == '.') {
    if (std::strcmp(dir, ".") == 0 || std::strcmp(dir, ".\\") == 0) return 0;
    copyFixedText(out, DOS_PATH_SIZE, state.directory);
  } else {
    // A relative path must begin with a dot: ".\DATA\" is accepted, "DATA\" is refused.
    return 1;
  }
  return appendComponents(out, dir) ? -1 : 1;
}

// The new directory for the list entry p; left receives the component left
// when going to the parent. False when it would not fit.
bool listedDirectory(const char* p, char* out, char* left) {
  left[0] = 0;
  copyFixedText(out, DOS_PATH_SIZE, state.directory);
  // scanDirectory leaves out ".", so a directory entry starting with a dot is the way to the
  // parent.
  if (p[0] == '.') {
    size_t length = std::strlen(out);
    if (length > 3 && out[length - 1] == '\\') out[--length] = 0;
    // From "C:\DATA\OLD\" the closing backslash is removed and cut stops at 8; left becomes "OLD"
    // and out "C:\DATA\". At "C:\" cut stays 3, left is empty and the directory does not change.
    size_t cut = length;
    while (cut > 3 && out[cut - 1] != '\\') --cut;
    if (cut < 3) cut = 3;
    copyFixedText(left, sizeof(FileEntry::name), out + cut);
    out[cut] = 0;
    return true;
  }
  const size_t length = std::strlen(out);
  // Leaves room for the added backslash and the terminator.
  if (length + std::strlen(p) + 1 >= static_cast<size_t>(DOS_PATH_SIZE)) return false;
  std::snprintf(out + length, DOS_PATH_SIZE - length, "%s\\", p);
  toUpper(out);
  return true;
}

// --- callbacks ---------------------------------------------------------------

void rebuildList() {
  const int16_t count = scanDirectory(state.directory, state.nameFilter, state.extensionFilter);
  ListBox& l = state.listBox;
  // A failed scan (-1) is shown as an empty list. Selection and scroll position start over, since
  // they referred to the old entries.
  l.itemCount = count > 0 ? count : 0;
  l.selected = 0;
  l.top = 0;
  l.cursorRow = 0;
}

// Draws the list as well, because the key went to the name field; onListEvent uses rebuildList
// alone.
void showRebuiltList() {
  rebuildList();
  drawListBox(state.listBox);
}

// Filters typing and turns small letters into capitals. Enter is where the text is interpreted: it
// ends as 0, which continues the edit, or as EDIT_KEY_ACCEPT, so runEdit does not report Enter
// from this field.
int16_t onNameKey(EditField* field, int16_t* key) {
  const int16_t k = *key;
  if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) return 0;
  if (k >= 'a' && k <= 'z') {
    *key = static_cast<int16_t>(k - 32);
    return 0;
  }
  if (k == KEY_ESC || k == EDIT_KEY_ACCEPT || isEditingKey(k)) return 0;
  switch (k) {
    case '\\':
    case '-':
    case '_':
    case '$':
    case ':':
    case '!':
    case '.':
    case '*':
    case '?':
      return 0;
    case KEY_ENTER:
      break;
    default:
      *key = 0;
      return 0;
  }

  // The changes below go into the working copy, which runEdit stores when it sees EDIT_KEY_ACCEPT.
  char* text = field->liveText;
  const size_t capacity = static_cast<size_t>(editCapacity(*field)) + 1;
  DosPathParts parts;
  // Split before the text is emptied below, so the name part survives a change of directory:
  // "A:\DATA\M*" first goes to the directory and then filters the list by "M*".
  splitDosPath(text, parts);
  prepareDriveForPath(text);
  bool rebuild = false;
  if (parts.drive[0] != 0 || parts.directory[0] != 0) {
    const int16_t result = changeDirectory(text, nullptr);
    if (result != 0) {
      // The text stays as typed, so the operator can correct the path.
      showChangeError(result);
      *key = 0;
      return 0;
    }
    text[0] = 0;
    rebuild = true;
  }
  if (parts.name[0] != 0 || parts.extension[0] != 0) {
    const bool wild =
        std::strpbrk(parts.name, "*?") != nullptr || std::strpbrk(parts.extension, "*?") != nullptr;
    if (wild) {
      // A name with wildcards becomes the new list filter and not a file name. The dialog's
      // extension filter stays in force.
      copyFixedText(state.nameFilter, sizeof state.nameFilter,
                    parts.name[0] != 0 ? parts.name : "*");
      text[0] = 0;
      rebuild = true;
    } else {
      // The extension comes from the dialog's filter whatever was typed: with ".KDT", both "M1"
      // and "M1.TXT" become "M1.KDT".
      std::snprintf(text, capacity, "%s%s", parts.name, state.extensionFilter);
    }
  }
  if (rebuild) showRebuiltList();
  *key = EDIT_KEY_ACCEPT;
  return 0;
}

int16_t onListEvent(ListBox* l, int16_t* key) {
  const bool enter = *key == KEY_ENTER;
  if (enter && l->itemCount > 0) {
    const FileEntry e = state.list[l->selected];
    if (isCutSign(e)) {
      // nothing to choose
    } else if (!isDirectoryEntry(e)) {
      // Choosing a file only fills the name field; the checks on the name are left to onOk.
      copyFixedText(state.nameText, sizeof state.nameText, e.name);
      toUpper(state.nameText);
      drawFormField(state.fields[F_NAME]);
    } else {
      char left[sizeof(FileEntry::name)] = {};
      const int16_t result = changeDirectory(e.name, left);
      if (result != 0) {
        showChangeError(result);
        *key = 0;
        drawInfo();
        return 0;
      }
      rebuildList();
      // After going up, the row of the directory just left is selected: coming out of "OLD"
      // selects "old". Case is ignored because the list holds small letters and the path capitals.
      // With left empty, row 0 stays selected.
      if (left[0] != 0)
        for (int16_t i = 0; i < l->itemCount; ++i)
          if (isDirectoryEntry(state.list[i]) && sameNameIgnoringCase(state.list[i].name, left)) {
            l->selected = i;
            break;
          }
    }
  }
  // Runs for other keys too, so the info box follows the selected row.
  drawInfo();
  return enter ? -1 : 1;
}

// Last check before the dialog may end: 1 accepts the name, 0 refuses it.
int16_t onOk(FormField*, int16_t*, int16_t) {
  DosPathParts parts;
  splitDosPath(state.nameText, parts);
  // A name such as ".KDT" has an extension but nothing before it, and is refused here.
  if (parts.name[0] == 0 || state.nameText[0] == '.') {
    messageBox(K("Nebylo zadáno platné jméno souboru."), K("Upozornění"), MB_OK, iconWarning);
    return 0;
  }
  if ((state.flags & FILE_DIALOG_PATH_LIMIT) != 0 &&
      std::strlen(state.directory) + std::strlen(parts.name) + std::strlen(parts.extension) >
          static_cast<size_t>(DOS_PATH_SIZE)) {
    // Refused as a typed path that does not fit: the file could not be used.
    showSyntaxError();
    return 0;
  }
  char path[PATH_CAPACITY];
  std::snprintf(path, sizeof path, "%s%s%s", state.directory, parts.name, parts.extension);
  prepareDriveForPath(path);
  criticalErrorCode = 0;
  DosFindData found{};
  const uint16_t r = dosFindFirst(path, 0, found);
  // For a new file, "not found" is a normal answer, so both codes for an absent file are accepted
  // beside success.
  if (callFailed(r, DOS_FILE_NOT_FOUND, DOS_NO_MORE_FILES)) {
    showAccessError();
    return 0;
  }
  const bool exists = r == DOS_OK;
  // Without the write bit the file has to exist. With it, a new name passes at once and an
  // existing file needs a yes.
  if ((state.flags & FILE_DIALOG_WRITE_BIT) == 0) {
    if (exists) return 1;
    messageBox(K("Zadaný soubor neexistuje."), K("Upozornění"), MB_OK, iconWarning);
    return 0;
  }
  if (!exists) return 1;
  // An answer other than 1 returns 0, so the existing file is not accepted by default.
  return messageBox(K("Zadaný soubor již existuje. Přepsat ?"), K("Kontrolní dotaz"), MB_YESNO_NO,
                    iconQuestion) == 1
             ? 1
             : 0;
}

// Needs the list memory, whose address goes into the list box. Assigning a whole ListBox also
// resets itemCount, so fileDialog must set the count after this call.
void buildForm() {
  state.nameField = EditField{.columns = FILE_NAME_FIELD_COLUMNS,
                              .enabled = 1,
                              .rows = 1,
                              .onKey = onNameKey,
                              .text = state.nameText,
                              .liveText = state.nameText};
  state.listBox = ListBox{.width = 160,
                          .visibleRows = 8,
                          .itemStride = static_cast<int16_t>(sizeof(FileEntry)),
                          .enabled = 1,
                          .drawnTop = -1,
                          .drawnCursor = -1,
                          .onListEvent = onListEvent,
                          .items = reinterpret_cast<const char*>(state.list)};
  state.ok = Button{.width = 60, .height = 20, .enabled = 1, .label = K("OK")};
  state.infoBox = GroupBox{.width = 271, .height = 36, .enabled = 1, .caption = K("Info")};
  state.infoLine1[0] = 0;
  state.infoName[0] = 0;
  FormField* f = state.fields;
  f[F_CAPTION] = {.x = 195,
                  .y = 136,
                  .kind = FIELD_LABEL,
                  .enabled = 1,
                  .control = formLabelText(K("Jméno souboru"))};
  f[F_NAME] = {.x = 192, .y = 152, .kind = FIELD_EDIT, .enabled = 1, .control = &state.nameField};
  f[F_LIST] = {.x = 192, .y = 180, .kind = FIELD_LIST, .enabled = 1, .control = &state.listBox};
  f[F_OK] = {.x = 388,
             .y = 294,
             .kind = FIELD_BUTTON,
             .enabled = 1,
             .count = FORM_DEFAULT_BUTTON,
             .onEvent = onOk,
             .control = &state.ok};
  f[F_INFO_BOX] = {
      .x = 184, .y = 326, .kind = FIELD_GROUPBOX, .enabled = 1, .control = &state.infoBox};
  f[F_INFO_LINE1] = {.x = INFO_X,
                     .y = INFO_LINE1_Y,
                     .kind = FIELD_LABEL,
                     .enabled = 1,
                     .control = state.infoLine1};
  f[F_INFO_LINE2] = {
      .x = INFO_X, .y = INFO_LINE2_Y, .kind = FIELD_LABEL, .enabled = 1, .control = state.infoName};
}

void setDirectory(const char* directory) {
  copyFixedText(state.directory, sizeof state.directory, directory);
  if (state.directory[0] == 0) {
    // Empty means the current directory of the current drive.
    const uint8_t drive = dosCurrentDrive();
    char current[DOS_PATH_SIZE - 4] = {};  // room for "X:\" and the NUL
    // dosCurrentDrive counts from 0 for A, while this call counts from 1. If it fails, the path
    // falls back to the drive's root.
    if (dosGetCurrentDirectory(static_cast<uint8_t>(drive + 1), current, sizeof current) != 0)
      current[0] = 0;
    std::snprintf(state.directory, sizeof state.directory, "%c:\\%s", 'A' + drive, current);
  }
  toUpper(state.directory);
  const size_t length = std::strlen(state.directory);
  // Other functions append names straight to the directory, so the backslash is added here if
  // there is room. The length is at least 1, because an empty directory was replaced above.
  if (state.directory[length - 1] != '\\' && length + 1 < sizeof state.directory) {
    state.directory[length] = '\\';
    state.directory[length + 1] = 0;
  }
}

}  // namespace

// Tells whether a goes before b: files come before directories, names starting with a dot come
// last within their group, and the rest follow byte order.
bool fileEntryBefore(const FileEntry& a, const FileEntry& b) {
  const bool aDir = isDirectoryEntry(a), bDir = isDirectoryEntry(b);
  if (aDir != bDir) return bDir;
  const bool aDot = a.name[0] == '.', bDot = b.name[0] == '.';
  if (aDot != bDot) return bDot;
  // Compared as unsigned, so accented characters sort after plain ones.
  const auto* p = reinterpret_cast<const unsigned char*>(a.name);
  const auto* q = reinterpret_cast<const unsigned char*>(b.name);
  for (size_t i = 0; i < sizeof a.name; ++i) {
    if (p[i] != q[i]) return p[i] < q[i];
    // Equal names must give false both ways, as std::stable_sort requires.
    if (p[i] == 0) return false;
  }
  return false;
}

void sortFileEntries(FileEntry* entries, int16_t count) {
  if (count > 1) std::stable_sort(entries, entries + count, fileEntryBefore);
}

// Cuts a path at its last backslash and last dot: "A:\DATA\M1.KDT" gives "A:", "\DATA\", "M1" and
// ".KDT". The separators stay with the parts, so the parts can simply be joined again.
void splitDosPath(const char* path, DosPathParts& parts) {
  std::memset(&parts, 0, sizeof parts);
  if (path == nullptr) return;
  if (path[0] != 0 && path[1] == ':') {
    parts.drive[0] = path[0];
    parts.drive[1] = ':';
    path += 2;
  }
  const char* slash = std::strrchr(path, '\\');
  const char* rest = slash != nullptr ? slash + 1 : path;
  // A closing "." or ".." belongs to the directory part; otherwise its last dot would be taken for
  // the start of an extension.
  if (std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0) rest += std::strlen(rest);
  copyFixedText(parts.directory,
                std::min(sizeof parts.directory, static_cast<size_t>(rest - path) + 1), path);
  const char* dot = std::strrchr(rest, '.');
  const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - rest) : std::strlen(rest);
  copyFixedText(parts.name, std::min(sizeof parts.name, nameLength + 1), rest);
  if (dot != nullptr) copyFixedText(parts.extension, sizeof parts.extension, dot);
}

// Fills the list in two passes, directories and then matching files, and returns the number of
// rows, or -1 on failure. The list must have been allocated by fileDialogPrepare.
int16_t scanDirectory(const char* directory, const char* nameFilter, const char* extensionFilter) {
  if (state.list == nullptr) return -1;
  std::memset(state.list, 0, FILE_LIST_BYTES);
  int16_t count = 0;
  bool cut = false;
  // Directories first, so that ".." and the subdirectories stay in a full list.
  char pattern[PATH_CAPACITY];
  std::snprintf(pattern, sizeof pattern, "%s*.*", directory);
  DosFindData found{};
  criticalErrorCode = 0;
  uint16_t r = dosFindFirst(pattern, DOS_ATTR_DIRECTORY, found);
  while (r == DOS_OK && criticalErrorCode == 0) {
    // A DOS search for directories returns ordinary files too. The exact comparison drops them,
    // along with directories that carry further attributes such as hidden.
    if (found.attributes == DOS_ATTR_DIRECTORY && std::strcmp(found.name, ".") != 0) {
      if (count == FILE_LIST_CAPACITY) {
        cut = true;
        break;
      }
      storeEntry(state.list[count++], found);
    }
    r = dosFindNext(found);
  }
  // Running out of entries is the normal end of a search; another error gives up the whole list.
  if (!cut && callFailed(r, DOS_FILE_NOT_FOUND, DOS_NO_MORE_FILES)) return -1;

  // The filters apply to this pass alone, so directories stay visible under every filter.
  std::snprintf(pattern, sizeof pattern, "%s%s%s", directory, nameFilter, extensionFilter);
  criticalErrorCode = 0;
  // If the directories already filled the list, the file search is skipped.
  r = cut ? DOS_NO_MORE_FILES : dosFindFirst(pattern, 0, found);
  while (r == DOS_OK && criticalErrorCode == 0) {
    if ((found.attributes & DOS_ATTR_DIRECTORY) == 0) {
      if (count == FILE_LIST_CAPACITY) {
        cut = true;
        break;
      }
      storeEntry(state.list[count++], found);
    }
    r = dosFindNext(found);
  }
  if (!cut && callFailed(r, DOS_FILE_NOT_FOUND, DOS_NO_MORE_FILES)) return -1;
  criticalErrorCode = 0;
  // The last entry read gives up its place, so the count with the sign equals FILE_LIST_CAPACITY.
  // The sign is added after sorting and thus stays at the end.
  if (cut) --count;  // the last row tells that the list is cut
  sortFileEntries(state.list, count);
  if (cut) {
    FileEntry& sign = state.list[count++];
    std::memset(&sign, 0, sizeof sign);
    copyFixedText(sign.name, sizeof sign.name, K("další..."));
    sign.attributes = FILE_ENTRY_LIST_CUT;
  }
  return count;
}

// With left the path is a list entry, without it a typed path. Returns 0 when done or when there
// is nothing to change, 1 for a refused path and 2 for a failed access.
int16_t changeDirectory(const char* path, char* left) {
  char next[DOS_PATH_SIZE];
  if (left != nullptr) {
    if (!listedDirectory(path, next, left)) return 1;
  } else {
    const int16_t typed = typedDirectory(path, next);
    if (typed >= 0) return typed;
  }
  char pattern[PATH_CAPACITY];
  std::snprintf(pattern, sizeof pattern, "%s*.*", next);
  prepareDriveForPath(pattern);
  criticalErrorCode = 0;
  DosFindData found{};
  // Searching the target is the test that it can be read. DOS_NO_MORE_FILES is accepted, since a
  // directory without entries is still valid.
  const uint16_t r = dosFindFirst(pattern, DOS_ATTR_DIRECTORY, found);
  if (r == DOS_PATH_NOT_FOUND && criticalErrorCode == 0) return 1;
  if (callFailed(r, DOS_NO_MORE_FILES, DOS_NO_MORE_FILES)) return 2;
  // Stored after all checks, so a failure leaves the old directory in force.
  copyFixedText(state.directory, sizeof state.directory, next);
  return 0;
}

bool fileDialogPrepare(const char* directory) {
  // Frees a list from an earlier call first, so preparing twice does not lose memory.
  fileDialogRelease();
  state.list = static_cast<FileEntry*>(farAlloc(FILE_LIST_BYTES));
  if (state.list == nullptr) return false;
  setDirectory(directory);
  copyFixedText(state.nameFilter, sizeof state.nameFilter, "*");
  state.extensionFilter[0] = 0;
  return true;
}

void fileDialogRelease() {
  if (state.list != nullptr) farFree(state.list);
  // With the pointer cleared, a second release does nothing and scanDirectory refuses to run.
  state.list = nullptr;
}

// Points into the shared state, so the text changes with the next change of directory.
const char* fileDialogDirectory() {
  return state.directory;
}
const FileEntry* fileDialogEntries() {
  return state.list;
}

bool fileDialogNameKey(int16_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'))
    return true;
  // Must list the same signs as onNameKey. The bounds matter: strchr would find the terminator for
  // 0 and looks at the low byte alone, so key 0x15C would pass as a backslash.
  return key > 0 && key < 128 && std::strchr("\\-_$:!.*?", key) != nullptr;
}

// Returns 0 when confirmed, 1 when left and -1 when it could not open. The buffers must hold
// DOS_PATH_SIZE bytes for directory and sizeof(FileEntry::name) for name; they are written just
// for 0.
int16_t fileDialog(uint16_t flags, const char* title, char* directory, const char* nameFilter,
                   const char* extensionFilter, char* name) {
  if (!fileDialogPrepare(directory)) return -1;
  state.flags = static_cast<uint16_t>(flags & ~FILE_DIALOG_FOCUS_OK);
  // The filters are set after fileDialogPrepare, which resets them to "*" and no extension.
  copyFixedText(state.nameFilter, sizeof state.nameFilter, nameFilter);
  copyFixedText(state.extensionFilter, sizeof state.extensionFilter, extensionFilter);
  copyFixedText(state.nameText, sizeof state.nameText, name);
  prepareDriveForPath(state.directory);
  int16_t count = scanDirectory(state.directory, state.nameFilter, state.extensionFilter);
  if (count < 0 && fileDialogHomeDirectory != nullptr && fileDialogHomeDirectory[0] != 0) {
    // A remembered directory that vanished (a removed folder, a diskette
    // taken out) must not lock the dialog until the next start.
    setDirectory(fileDialogHomeDirectory);
    prepareDriveForPath(state.directory);
    count = scanDirectory(state.directory, state.nameFilter, state.extensionFilter);
  }
  if (count < 0) {
    // Each exit after a successful prepare must release the list.
    fileDialogRelease();
    return -1;
  }
  PanelWindow panel(320, 240, PANEL_WIDTH, PANEL_HEIGHT, title);
  if (!panel) {
    fileDialogRelease();
    return -1;
  }
  buildForm();
  drawOutline();
  state.listBox.itemCount = count;
  int16_t current = (flags & FILE_DIALOG_FOCUS_OK) != 0 ? F_OK : F_NAME;
  const int16_t key = runForm(state.fields, &current, F_COUNT, nullptr);
  int16_t result = 1;
  if (key == KEY_ENTER || key == KEY_CTRL_ENTER) {
    copyFixedText(directory, DOS_PATH_SIZE, state.directory);
    if (state.nameText[0] != 0) {
      DosPathParts parts;
      splitDosPath(state.nameText, parts);
      // Joined from the split parts, so a drive or directory in the text does not reach the
      // caller's name.
      std::snprintf(name, sizeof(FileEntry::name), "%s%s", parts.name, parts.extension);
    }
    result = 0;
  }
  panel.close();
  // Freed after runForm has ended, because the list box reads its rows from this memory.
  fileDialogRelease();
  return result;
}

bool chooseRememberedFile(uint16_t flags, const char* title, char* directory,
                          const char* extensionFilter, char (&name)[13]) {
  char chosen[sizeof name];
  // Works on a copy, so name keeps its old value unless the dialog is confirmed. The last byte is
  // forced to zero in case the remembered name has no terminator.
  std::memcpy(chosen, name, sizeof chosen);
  chosen[sizeof chosen - 1] = 0;
  if (fileDialog(flags, title, directory, "*", extensionFilter, chosen) != 0) return false;
  std::memcpy(name, chosen, sizeof chosen);
  return true;
}
