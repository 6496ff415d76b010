// The 16384-byte configuration image and the files that hold it.
#include <cstring>
#include <initializer_list>

#include "config/config.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "state/state.h"
#include "ui/system.h"

namespace {

// The two version bytes are compared along with the letters, so a file with the right letters but
// another version number is rejected too.
constexpr char IMAGE_MAGIC[6] = {'K', 'V', 'O', 'R', CONFIG_VERSION_MAJOR, CONFIG_VERSION_MINOR};
constexpr int PATH_CAPACITY = 160;

// An image is parsed here first and taken over only when all of it was read,
// so that a file ending part-way never leaves a mix of two configurations.
ConfigurationRecord scratch;

struct Piece {
  void* data;
  uint16_t size;
};

// A full disk shows up as a short count with a successful result, so done has to be compared here
// as well.
bool writePiece(uint16_t handle, const void* data, uint16_t size) {
  uint16_t done = 0;
  criticalErrorCode = 0;
  uint16_t result = dosWrite(handle, data, size, done);
  return result == DOS_OK && done == size && criticalErrorCode == 0;
}

// The image after the magic, in file order, up to the program settings; those
// follow separately because reader and writer treat them differently.
template <typename Record, typename Visit>
bool visitLeadingFields(Record& r, Visit visit) {
  // The chain stops at the first piece that fails. It covers 39 bytes, which after the 6-byte
  // magic and version ends at offset 45, where monitorType follows.
  return visit(r.measurement.measurementName, MEASUREMENT_NAME_SIZE) &&
         visit(&r.measurement.samplingCode, 2) && visit(&r.measurement.integrationTimeCode, 2) &&
         visit(&r.measurement.integral2Mode, 2) && visit(&r.program.comPort, 2);
}

// Reading and writing both run through this one sequence, so the two cannot drift apart. Its order
// and sizes have to match the offsets asserted for ConfigurationImage; a change here alters the
// file format.
template <typename Record, typename Visit>
bool visitTrailingFields(Record& r, Visit visit) {
  auto& limits = r.calibrationLimits;
  for (auto* value : {&limits.point1Min, &limits.point1Max, &limits.point2Min, &limits.point2Max,
                      &limits.minPointDistance, &limits.alphaMin, &limits.alphaMax, &limits.betaMin,
                      &limits.betaMax})
    if (!visit(value, 4)) return false;
  if (!visit(r.exportOptions, sizeof r.exportOptions)) return false;
  if (!visit(r.exportChannels, sizeof r.exportChannels)) return false;
  for (auto& channel : r.channels)
    if (!visit(&channel, sizeof channel)) return false;
  for (auto& program : r.channelPrograms)
    if (!visit(&program, sizeof program)) return false;
  for (auto& program : r.recalcPrograms)
    if (!visit(&program, sizeof program)) return false;
  for (auto& slot : r.displaySlots)
    if (!visit(&slot, sizeof slot)) return false;
  // These two tables end the data at offset 12452. The reader stops here and leaves the remaining
  // 3932 bytes unread.
  return visit(r.integralTableChannels, sizeof r.integralTableChannels) &&
         visit(r.calibrationLoadSelection, sizeof r.calibrationLoadSelection);
}

// The text fields of an image in file order; the backup directory is passed
// apart because reader and writer keep it in different places.
template <typename Visit>
void visitTexts(ConfigurationRecord& r, char* backupDirectory, Visit visit) {
  visit(r.measurement.measurementName, MEASUREMENT_NAME_SIZE);
  visit(backupDirectory, BACKUP_DIRECTORY_SIZE);
  for (ChannelConfig& c : r.channels) {
    visit(c.name, CHANNEL_NAME_SIZE);
    visit(c.units, CHANNEL_UNITS_SIZE);
    visit(c.expression, CHANNEL_EXPRESSION_SIZE);
    visit(c.recalcExpression, RECALC_EXPRESSION_SIZE);
  }
}

constexpr size_t STORED_TEXT_BYTES =
    MEASUREMENT_NAME_SIZE + BACKUP_DIRECTORY_SIZE +
    CHANNEL_COUNT *
        (CHANNEL_NAME_SIZE + CHANNEL_UNITS_SIZE + CHANNEL_EXPRESSION_SIZE + RECALC_EXPRESSION_SIZE);
// The text fields as the last image read held them. Every reader takes a
// field as a C string, so it ends with a NUL in memory; a field the program
// has not changed since is written back with the byte the image had there.
char storedTexts[STORED_TEXT_BYTES];

void terminateTexts(ConfigurationRecord& r, char* backupDirectory) {
  size_t at = 0;
  visitTexts(r, backupDirectory, [&at](char* text, size_t size) {
    std::memcpy(storedTexts + at, text, size);
    at += size;
    text[size - 1] = 0;
  });
}

ConfigurationRecord imageToWrite;

const ConfigurationRecord& withStoredTexts(const ConfigurationRecord& r) {
  imageToWrite = r;
  size_t at = 0;
  visitTexts(imageToWrite, imageToWrite.program.backupDirectory, [&at](char* text, size_t size) {
    const char* stored = storedTexts + at;
    at += size;
    if (text[size - 1] == 0 && std::memcmp(text, stored, size - 1) == 0)
      text[size - 1] = stored[size - 1];
  });
  return imageToWrite;
}

// Clears the critical error so that it is not taken for a failure of the next file operation.
int16_t failWith(int16_t result) {
  criticalErrorCode = 0;
  return result;
}

// A DOS call can fail through its result or through the critical error code. Callers clear the
// code beforehand, otherwise an old error would count against the new call.
bool failed(uint16_t dosResult) {
  return dosResult != DOS_OK || criticalErrorCode != 0;
}

}  // namespace

int16_t parseConfigurationImage(const uint8_t* bytes, ConfigurationRecord& record) {
  if (std::memcmp(bytes, IMAGE_MAGIC, 4) != 0) return CONFIG_IMAGE_FOREIGN;
  if (std::memcmp(bytes, IMAGE_MAGIC, sizeof IMAGE_MAGIC) != 0) return CONFIG_IMAGE_OTHER_VERSION;
  const uint8_t* p = bytes + sizeof IMAGE_MAGIC;
  auto read = [&p](void* data, uint16_t size) {
    std::memcpy(data, p, size);
    p += size;
    return true;
  };
  ProgramSettings& program = record.program;
  visitLeadingFields(record, read);
  read(&program.monitorType, 2);
  read(&program.autoBackup, 2);
  read(program.backupDirectory, BACKUP_DIRECTORY_SIZE);
  visitTrailingFields(record, read);
  terminateTexts(record, program.backupDirectory);
  return CONFIG_IMAGE_READ;
}

int16_t readConfigurationImage(uint16_t handle) {
  // Only the data part is read: the unused area may be missing.
  static uint8_t image[CONFIG_IMAGE_DATA_END];
  uint16_t done = 0;
  criticalErrorCode = 0;
  const bool read = dosRead(handle, image, sizeof image, done) == DOS_OK && criticalErrorCode == 0;
  if (!read || done < sizeof IMAGE_MAGIC) return failWith(CONFIG_IMAGE_FAILED);
  if (std::memcmp(image, IMAGE_MAGIC, sizeof IMAGE_MAGIC) != 0) return CONFIG_NOT_AN_IMAGE;
  if (done != sizeof image) return failWith(CONFIG_IMAGE_FAILED);
  parseConfigurationImage(image, scratch);
  takeConfigurationImage(scratch);
  return CONFIG_IMAGE_DONE;
}

void takeConfigurationImage(const ConfigurationRecord& image) {
  // The program settings in effect stay; the loaded ones wait for start-up.
  const ProgramSettings inEffect = configuration.program;
  configuration = image;
  configuration.program.monitorType = inEffect.monitorType;
  configuration.program.autoBackup = inEffect.autoBackup;
  std::memcpy(configuration.program.backupDirectory, inEffect.backupDirectory,
              BACKUP_DIRECTORY_SIZE);
  loadedMonitorType = image.program.monitorType;
  loadedAutoBackup = image.program.autoBackup;
  std::memcpy(loadedBackupDirectory, image.program.backupDirectory, BACKUP_DIRECTORY_SIZE);
}

int16_t writeConfigurationImage(uint16_t handle) {
  static const uint8_t zeros[CONFIG_IMAGE_SIZE - CONFIG_IMAGE_DATA_END] = {};
  const ConfigurationRecord& r = withStoredTexts(configuration);
  auto write = [handle](const void* data, uint16_t size) { return writePiece(handle, data, size); };
  bool ok = write(IMAGE_MAGIC, sizeof IMAGE_MAGIC) && visitLeadingFields(r, write) &&
            write(&r.program.monitorType, 2) && write(&r.program.autoBackup, 2) &&
            write(r.program.backupDirectory, BACKUP_DIRECTORY_SIZE) &&
            visitTrailingFields(r, write);
  // The unused area is written as zeros, up to and including the last byte.
  ok = ok && write(zeros, sizeof zeros);
  return ok ? 0 : failWith(1);
}

namespace {

// Reads the image from the file, or replaces the file whole with it (the old
// file or the new one, never a part).
int16_t transferImageFile(const char* directory, const char* name, bool save,
                          int16_t (*transfer)(uint16_t handle)) {
  char path[PATH_CAPACITY];
  if (!joinPath(path, sizeof path, directory, name)) return 1;
  prepareDriveForPath(path);
  criticalErrorCode = 0;
  DosHandle file;
  if (failed(save ? file.replaceOpen(path) : file.open(path, DOS_OPEN_READ))) return failWith(1);
  if (transfer(file.get()) != 0) {
    // A save closed without the commit leaves the old file as it was.
    file.close();
    criticalErrorCode = 0;
    return 1;
  }
  criticalErrorCode = 0;
  if (failed(save ? file.commitReplace() : file.close())) return failWith(1);
  return 0;
}

}  // namespace

int16_t loadConfigurationFile(const char* directory, const char* name) {
  return transferImageFile(directory, name, false, readConfigurationImage);
}

int16_t saveConfigurationFile(const char* directory, const char* name) {
  return transferImageFile(directory, name, true, writeConfigurationImage);
}

int16_t rewriteConfigurationBlock(const char* directory, const char* name) {
  char path[PATH_CAPACITY];
  if (!joinPath(path, sizeof path, directory, name)) return 1;
  prepareDriveForPath(path);
  criticalErrorCode = 0;
  DosHandle file;
  uint16_t result = file.open(path, DOS_OPEN_WRITE);
  if (result == DOS_FILE_NOT_FOUND && criticalErrorCode == 0) result = file.create(path, 0);
  if (failed(result)) return failWith(1);
  const uint16_t handle = file.get();
  uint16_t date = 0, time = 0;
  uint32_t position = 0;
  criticalErrorCode = 0;
  bool ok = !failed(dosGetFileTime(handle, date, time));
  ok = ok && !failed(dosSeek(handle, 0, DOS_SEEK_SET, position));
  ok = ok && writeConfigurationImage(handle) == 0;
  ok = ok && !failed(dosSetFileTime(handle, date, time));
  // The measurement's header is on the disk before the station is told of it.
  ok = ok && !failed(dosCommit(handle));
  if (!ok) {
    file.close();
    criticalErrorCode = 0;
    return 1;
  }
  criticalErrorCode = 0;
  if (failed(file.close())) return failWith(1);
  return 0;
}
