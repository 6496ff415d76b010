// Arbitrary bytes as a configuration file: loading gives only 0 or 1, a
// refused file changes nothing, and what was loaded is written back and read
// again unchanged. The loaded programs are run, as the processing would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_drive.h"

#include "config/config.h"
#include "expr/expr.h"
#include "platform/files.h"
#include "ui/system.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

ConfigurationRecord before, loaded;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path dir = mapFuzzDrive("kvor-fuzz-config-");
  {
    // The inner block closes the stream, which flushes the bytes to disk before the load opens the
    // file.
    std::ofstream out(dir / "IN.KCF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  resetConfiguration();
  // Taken after the reset, so it is the exact state that a refused file has to leave behind.
  before = configuration;
  int16_t result = loadConfigurationFile("C:\\", "IN.KCF");
  check(result == 0 || result == 1);
  check(criticalErrorCode == 0);
  if (result != 0) {
    check(std::memcmp(&before, &configuration, sizeof before) == 0);
    return 0;
  }
  for (const ChannelConfig& c : channels) {
    // A terminator must lie inside each fixed field, otherwise string functions would run on into
    // the neighbouring fields.
    check(std::memchr(c.name, 0, sizeof c.name) != nullptr);
    check(std::memchr(c.expression, 0, sizeof c.expression) != nullptr);
  }
  float values[CHANNEL_COUNT];
  // The substitute values come from the file as well, so the programs run on foreign numbers too.
  for (int i = 0; i < CHANNEL_COUNT; ++i) values[i] = channels[i].substituteValue;
  for (int16_t c = 0; c < CHANNEL_COUNT; ++c) {
    float r = 0;
    int16_t s = evaluateExpression(channelPrograms[c], values, c, r);
    check(s >= -1 && s <= 2);
    s = evaluateExpression(recalcPrograms[c], values, c, r);
    check(s >= -1 && s <= 2);
  }
  check(saveConfigurationFile("C:\\", "OUT.KCF") == 0);
  check(std::filesystem::file_size(dir / "OUT.KCF") == CONFIG_IMAGE_SIZE);
  loaded = configuration;
  // Without this reset the second load could pass merely by leaving the first load's values in
  // place.
  resetConfiguration();
  check(loadConfigurationFile("C:\\", "OUT.KCF") == 0);
  // These three settings are copied over from the second load, which takes them out of the byte
  // comparison below; everything else in the record must match.
  loaded.program.monitorType = configuration.program.monitorType;
  loaded.program.autoBackup = configuration.program.autoBackup;
  std::memcpy(loaded.program.backupDirectory, configuration.program.backupDirectory,
              BACKUP_DIRECTORY_SIZE);
  check(std::memcmp(&loaded, &configuration, sizeof loaded) == 0);
  return 0;
}
