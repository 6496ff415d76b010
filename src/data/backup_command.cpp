/*
 * Runs the backup dialogue with the operator: it settles a directory and target name, then repeats
 * the copy until it succeeds or the operator declines. The copy reports back through COPY_EVENTS,
 * whose routines open, fill and close a status box held in progressBox. The chosen directory is
 * remembered in backupRoutineDirectory and offered the next time.
 */
#include "data/backup_command.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "data/backup.h"
#include "data/data_file.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/kamenicky.h"
#include "platform/memory.h"
#include "ui/file_dialog.h"
#include "ui/frames.h"
#include "ui/msgbox.h"

// backupDataFile copies whole arrays in both directions, which needs equal sizes.
static_assert(sizeof backupRoutineDirectory == DOS_PATH_SIZE);

namespace {

constexpr uint32_t START_PAUSE_MS = 200;
constexpr uint32_t END_PAUSE_MS = 400;

BoxHandle progressBox = nullptr;

bool askAgain(const char* question) {
  return messageBox(question, K("Chybové hlášení DOSu"), MB_YESNO_ESC, iconWarning) == 1;
}

bool askDiskRetry() {
  return askAgain(K("Chyba při přístupu na disk/disketu.\r\nOpakovat pokus ?"));
}

// Clearing the pointer makes a second call harmless; after a good copy it is called from
// copyFinished and again from backupDataFile.
void closeProgressBox() {
  if (progressBox != nullptr) closeStatusBox(progressBox);
  progressBox = nullptr;
}

void copyStarted() {
  progressBox =
      openStatusBox(K("Vytvářím kopii datového souboru ...\r\n\r\n\r\n"), nullptr, &iconWait, nullptr);
  // A total of 0 gives width -1, which draws the empty panel before the first chunk arrives.
  drawBackupProgress(0, 0);
  pauseMs(START_PAUSE_MS);
}

void copyProgress(uint32_t done, uint32_t total) {
  drawBackupProgress(static_cast<int32_t>(done), static_cast<int32_t>(total));
}

void copyFinished() {
  pauseMs(END_PAUSE_MS);
  closeProgressBox();
}

const BackupCopyEvents COPY_EVENTS = {copyStarted, copyProgress, copyFinished};

void setCurrentRoot(char* directory, char* name) {
  std::snprintf(directory, DOS_PATH_SIZE, "%c:\\", 'A' + dosCurrentDrive());
  name[0] = 0;
}

// The dialog until a usable target is chosen; false when the operator gives up.
bool chooseTarget(char* directory, char* name, const char* source, char* target) {
  bool atRoot = false;
  for (;;) {
    const int16_t result =
        fileDialog(FILE_DIALOG_SAVE | FILE_DIALOG_FOCUS_OK, K("Záložní kopie datového souboru"),
                   directory, "*", ".KDT", name);
    // Result 1 ends the choice; other nonzero results are errors. Declining the retry once moves
    // the dialog to the current drive's root, declining again after that gives up.
    if (result == 1) return false;
    if (result != 0) {
      if (askDiskRetry()) continue;
      // Failing again at the root would otherwise ask for ever.
      if (atRoot) return false;
      setCurrentRoot(directory, name);
      atRoot = true;
      continue;
    }
    // A directory and name that do not join into a path bring the dialog back.
    if (!joinPath(target, BACKUP_PATH_BYTES, directory, name)) continue;
    if (backupTargetIsSource(source, target)) {
      messageBox(K("Záložní kopie nemůže přepsat\r\nsvůj vlastní datový soubor."), K("Upozornění"),
                 MB_OK, iconWarning);
      continue;
    }
    return true;
  }
}

}  // namespace

void drawBackupProgress(int32_t done, int32_t total) {
  const int16_t width = backupProgressWidth(done, total);
  if (width < 0) {
    drawSunkenPanel(258, 244, 420, 259, Grey);
    return;
  }
  // The full width of 160 ends at 259 + 160 = 419, just inside the panel's edge at 420.
  fillRect(259, 245, static_cast<int16_t>(259 + width), 258, Yellow);
}

int16_t backupDataFile() {
  char source[BACKUP_PATH_BYTES];
  if (!joinPath(source, sizeof source, dataFileDirectory, dataFileName) || dataFileName[0] == 0)
    return 1;
  char directory[DOS_PATH_SIZE];
  char name[DATA_FILE_NAME_SIZE];
  std::memcpy(directory, backupRoutineDirectory, sizeof directory);
  // Works on the local copy, so cancelling the dialog leaves the remembered directory as it was.
  checkBackupDirectory(directory, askDiskRetry);
  std::memcpy(name, dataFileName, sizeof name);
  name[sizeof name - 1] = 0;
  char target[BACKUP_PATH_BYTES];
  if (!chooseTarget(directory, name, source, target)) return 1;

  const FarBuffer buffer(BACKUP_BUFFER_BYTES);
  if (!buffer) {
    showOutOfMemoryBox();
    return 1;
  }
  int16_t result = BACKUP_DONE;
  for (;;) {
    // Only the routine's own 80-byte copy: the configuration's directory
    // holds 22 characters.
    std::memcpy(backupRoutineDirectory, directory, sizeof backupRoutineDirectory);
    result = copyBackupFile(source, target, buffer.bytes(), &COPY_EVENTS);
    // A failed attempt never reaches copyFinished, so its box is closed here before the question
    // appears.
    closeProgressBox();
    if (result == BACKUP_DONE) break;
    const bool again =
        result == BACKUP_NO_ROOM
            ? askAgain(K("Nedostatek místa na disku/disketě.\r\nOpakovat pokus ?"))
            : askDiskRetry();
    // A retry keeps the same target and buffer; the file dialog is not shown again.
    if (!again) break;
  }
  return result == BACKUP_DONE ? 0 : 1;
}
