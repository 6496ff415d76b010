/*
 * Lets the operator pick a data file, with the choice going straight into dataFileDirectory and
 * dataFileName, and tells in one box what a load left out.
 */
#include "data/choose_file.h"

#include <cstdio>

#include "data/data_file.h"
#include "data/sample_store.h"
#include "platform/kamenicky.h"
#include "ui/file_dialog.h"
#include "ui/msgbox.h"

static_assert(DATA_FILE_NAME_SIZE >= 13, "the dialog writes up to 8 + 1 + 3 characters");

int16_t chooseDataFileToLoad() {
  const int16_t result =
      fileDialog(FILE_DIALOG_OPEN | FILE_DIALOG_PATH_LIMIT, K("Načtení datového souboru"),
                 dataFileDirectory, "*", ".KDT", dataFileName);
  return result == 0 ? 0 : 1;
}

void tellWhatTheLoadLeftOut(bool storeFull) {
  // A full store is mentioned only when the caller's flag and the loader's agree; a cut record is
  // enough by itself, and both lines can appear together.
  const bool full = storeFull && DataFile::loadStoppedFull;
  if (!full && !DataFile::loadCutShort) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s%s%s%d%s",
                full ? K("Datový soubor je větší, než pojme paměť.\r\n") : "",
                DataFile::loadCutShort ? K("Datový soubor končí neúplným záznamem.\r\n") : "",
                K("Načteno "), sampleCount, K(" vzorků."));
  messageBox(text, K("Upozornění"), MB_OK, iconWarning);
}
