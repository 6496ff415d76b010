/*
 * Lets the operator pick a .KCF file and load it into, or save it from, the active configuration.
 * A load first copies the active record and the loaded* values into a static backup and puts them
 * back if the load fails. After a good load the configurationLoaded hook runs and KVOR.KCF is
 * rewritten, so the next start-up begins with the loaded configuration.
 */
#include "config/config_commands.h"

#include <cstring>

#include "config/config.h"
#include "gfx/sprites.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "ui/file_dialog.h"
#include "ui/msgbox.h"

namespace {

// What a failed load may have half replaced.
struct LoadBackup {
  ConfigurationRecord record;
  int16_t monitorType, autoBackup;
  char backupDirectory[BACKUP_DIRECTORY_SIZE];
};
LoadBackup backup;

void keep() {
  backup.record = configuration;
  backup.monitorType = loadedMonitorType;
  backup.autoBackup = loadedAutoBackup;
  std::memcpy(backup.backupDirectory, loadedBackupDirectory, BACKUP_DIRECTORY_SIZE);
}

void restore() {
  configuration = backup.record;
  loadedMonitorType = backup.monitorType;
  loadedAutoBackup = backup.autoBackup;
  std::memcpy(loadedBackupDirectory, backup.backupDirectory, BACKUP_DIRECTORY_SIZE);
}

bool chooseConfigurationFile(uint16_t flags, const char* title) {
  return chooseRememberedFile(flags, title, configurationDirectory, ".KCF", configurationFileName);
}

}  // namespace

void loadConfigurationCommand() {
  if (!chooseConfigurationFile(FILE_DIALOG_OPEN, K("Načtení konfigurace"))) return;
  // A file that ends or fails part-way must not leave a mixture of two
  // configurations in effect.
  keep();
  // Failure can come after the new record was taken over: a whole image is accepted first, and
  // closing the file may still report an error. restore() therefore has work to do even though a
  // short image is rejected earlier.
  if (loadConfigurationFile(configurationDirectory, configurationFileName) != 0) {
    restore();
    messageBox(K("Chyba při načítání konfigurace."), K("Chybové hlášení DOSu"), MB_OK, iconWarning);
    return;
  }
  callHook(programHooks.configurationLoaded);
  if (saveStartupConfigurationFile() != 0)
    reportConfigurationWriteError();
}

void saveConfigurationCommand() {
  if (!chooseConfigurationFile(FILE_DIALOG_SAVE, K("Uložení konfigurace"))) return;
  if (saveConfigurationFile(configurationDirectory, configurationFileName) != 0)
    reportConfigurationWriteError();
}
