/*
 * Turns packed stamps, value marks and channel kinds into the texts that the database targets
 * store.
 */
#include "export/export_db.h"

#include "config/config.h"
#include "data/export_csv.h"

void exportDatabaseTime(uint32_t stamp, char* out) {
  isoDateTime(stamp, out);
  // The date takes indexes 0 to 9, so index 10 is the separator before the time.
  out[10] = ' ';
}

const char* exportMarkName(float value, bool integral) {
  switch (exportValueMark(value, integral)) {
    case 1:
      return "high";
    case -1:
      return "low";
    default:
      return nullptr;
  }
}

const char* exportChannelKind(int16_t kind) {
  switch (kind) {
    case CHANNEL_PHYSICAL:
      return "physical";
    case CHANNEL_SUBSTITUTE:
      return "substitute";
    case CHANNEL_COMPUTED:
      return "computed";
    default:
      return "unused";
  }
}
