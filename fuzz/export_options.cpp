// The channel lists and times that kvor-export takes from its command line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/export_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int16_t channels[24] = {};
  if (exportParseChannels(text.c_str(), channels))
    for (int16_t c : channels)
      if (c != 0 && c != 1) std::abort();
  uint32_t from = 0, to = 0;
  if (exportParseTime(text.c_str(), false, from) && exportParseTime(text.c_str(), true, to) &&
      from > to)
    std::abort();
  return 0;
}
