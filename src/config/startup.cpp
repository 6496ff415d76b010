// Start-up load and the save after every confirmed change. Kept apart from the
// image functions because the save also rewrites the open data file.
#include <cstring>

#include "config/config.h"
#include "state/state.h"

void loadStartupConfiguration() {
  loadConfigurationFile(programDirectory, "KVOR.KCF");
  programSettings.monitorType = loadedMonitorType;
  programSettings.autoBackup = loadedAutoBackup;
  std::memcpy(programSettings.backupDirectory, loadedBackupDirectory, BACKUP_DIRECTORY_SIZE);
  std::memcpy(backupRoutineDirectory, loadedBackupDirectory, BACKUP_DIRECTORY_SIZE);
}

void saveConfiguration() {
  saveConfigurationFile(programDirectory, "KVOR.KCF");
  if (programMode == MODE_VIEWING || programMode == MODE_MEASURING)
    rewriteConfigurationBlock(dataFileDirectory, dataFileName);
}
