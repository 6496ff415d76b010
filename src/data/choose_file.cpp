#include "data/choose_file.h"

#include "data/data_file.h"
#include "platform/kamenicky.h"
#include "ui/file_dialog.h"

static_assert(DATA_FILE_DIRECTORY_SIZE == FILE_DIRECTORY_CAPACITY);
static_assert(DATA_FILE_NAME_SIZE >= 13, "the dialog writes up to 8 + 1 + 3 characters");
static_assert(DATA_FILE_PATH_MAX == FILE_PATH_LIMIT);

int16_t chooseDataFileToLoad() {
  const int16_t result =
      fileDialog(FILE_DIALOG_OPEN | FILE_DIALOG_PATH_LIMIT, K("Načtení datového souboru"),
                 dataFileDirectory, "*", ".KDT", dataFileName);
  return result == 0 ? 0 : 1;
}
