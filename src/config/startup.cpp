// Start-up load and the save after every confirmed change. Kept apart from the
// image functions because the save also rewrites the open data file.
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "platform/drive.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "ui/msgbox.h"

namespace {

constexpr char STARTUP_FILE[] = "KVOR.KCF";
constexpr int KEPT_NAME_LIMIT = 999;

// Set while an unreadable KVOR.KCF still stands under its own name: it is
// not written over until it has been moved aside.
bool& startupFileHeld = configurationSideState.startupFileHeld;

bool startupPath(char* path, size_t capacity, const char* name) {
  return joinPath(path, capacity, programDirectory, name);
}

// Only the two not-found results count as absent. A file that is there but cannot be opened still
// counts as existing, so the callers do not take its name for free.
bool startupFileExists() {
  char path[DOS_PATH_SIZE + 13];
  if (!startupPath(path, sizeof path, STARTUP_FILE)) return false;
  prepareDriveForPath(path);
  criticalErrorCode = 0;
  uint16_t handle = 0;
  uint16_t result = dosOpen(path, DOS_OPEN_READ, handle);
  bool exists = result != DOS_FILE_NOT_FOUND && result != DOS_PATH_NOT_FOUND;
  // A handle exists only after a successful open; the other results leave nothing to close.
  if (result == DOS_OK) dosClose(handle);
  criticalErrorCode = 0;
  return exists;
}

// KVOR.KC1 .. KVOR.KC9, KVOR.K10 .. KVOR.K99, KVOR.100 .. KVOR.999: the
// first free one. A rename never replaces an existing file.
bool moveStartupFileAside() {
  char from[DOS_PATH_SIZE + 13];
  if (!startupPath(from, sizeof from, STARTUP_FILE)) return false;
  for (int n = 1; n <= KEPT_NAME_LIMIT; ++n) {
    char name[13];
    std::snprintf(name, sizeof name, n < 10 ? "KVOR.KC%d" : n < 100 ? "KVOR.K%d" : "KVOR.%d", n);
    char to[DOS_PATH_SIZE + 13];
    if (!startupPath(to, sizeof to, name)) return false;
    prepareDriveForPath(from);
    criticalErrorCode = 0;
    uint16_t result = dosRename(from, to);
    bool critical = criticalErrorCode != 0;
    criticalErrorCode = 0;
    // The name is recorded only once the rename has succeeded, so reportStartupConfiguration names
    // a file that was really created.
    if (result == DOS_OK && !critical) {
      std::memcpy(keptStartupFileName, name, sizeof name);
      return true;
    }
    // Access denied is taken as a name already in use and leads to the next number. Another error
    // would meet every further name as well, so the search ends there.
    if (critical || result != DOS_ACCESS_DENIED) return false;
  }
  return false;
}

}  // namespace

int16_t loadStartupConfiguration() {
  keptStartupFileName[0] = 0;
  startupFileHeld = false;
  int16_t status = STARTUP_CONFIG_READ;
  // A nonzero result does not tell a missing file from an unreadable one; startupFileExists
  // separates them, and only an existing file is moved aside.
  if (loadConfigurationFile(programDirectory, STARTUP_FILE) != 0) {
    if (!startupFileExists())
      status = STARTUP_CONFIG_MISSING;
    else if (moveStartupFileAside())
      status = STARTUP_CONFIG_KEPT;
    else
      status = STARTUP_CONFIG_HELD;
    startupFileHeld = status == STARTUP_CONFIG_HELD;
  }
  // These copies run for every status, so after a failed load the settings take whatever the
  // loaded fields then hold.
  programSettings.monitorType = loadedMonitorType;
  programSettings.autoBackup = loadedAutoBackup;
  std::memcpy(programSettings.backupDirectory, loadedBackupDirectory, BACKUP_DIRECTORY_SIZE);
  // Fills only the front BACKUP_DIRECTORY_SIZE bytes of the backup routine's own, longer buffer.
  std::memcpy(backupRoutineDirectory, loadedBackupDirectory, BACKUP_DIRECTORY_SIZE);
  return status;
}

void reportStartupConfiguration(int16_t status) {
  // A normal read and a missing file stay silent; only an unreadable file is reported.
  if (status != STARTUP_CONFIG_KEPT && status != STARTUP_CONFIG_HELD) return;
  char text[200];
  if (status == STARTUP_CONFIG_KEPT)
    std::snprintf(text, sizeof text, "%s%s.", K("Konfigurační soubor KVOR.KCF nelze načíst.\r\n"
                                                 "Použije se výchozí konfigurace.\r\n"
                                                 "Původní soubor je uložen jako "),
                  keptStartupFileName);
  else
    std::snprintf(text, sizeof text, "%s", K("Konfigurační soubor KVOR.KCF nelze načíst.\r\n"
                                             "Použije se výchozí konfigurace.\r\n"
                                             "Soubor nebude přepsán."));
  messageBox(text, K("Upozornění"), MB_OK, iconWarning);
}

int16_t saveStartupConfigurationFile() {
  // Every save tries again to free the name: the hold ends when the file has gone or can now be
  // moved aside. While it lasts, the save returns 1 and writes nothing.
  if (startupFileHeld && (!startupFileExists() || moveStartupFileAside())) startupFileHeld = false;
  if (startupFileHeld) return 1;
  return saveConfigurationFile(programDirectory, STARTUP_FILE);
}

// The result is that of KVOR.KCF alone. In the two modes with a data file, its configuration block
// is rewritten even when that save failed.
int16_t writeConfiguration() {
  int16_t result = saveStartupConfigurationFile();
  if (programMode == MODE_VIEWING || programMode == MODE_MEASURING)
    rewriteConfigurationBlock(dataFileDirectory, dataFileName);
  return result;
}

void reportConfigurationWriteError() {
  messageBox(K("Chyba při zápisu konfigurace."), K("Chybové hlášení DOSu"), MB_OK, iconWarning);
}

int16_t saveConfiguration() {
  int16_t result = writeConfiguration();
  if (result != 0) reportConfigurationWriteError();
  return result;
}
