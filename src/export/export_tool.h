#pragma once
// kvor-export: data files into the program's export formats or CSV from the
// command line, read whole in place and written by the program's own writers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/options.h"

// "1-4,7": channels 1..24 marked in channels (24 flags, only set); false
// for anything else.
bool exportParseChannels(const char* text, int16_t* channels);
// "2026-12-21", "2026-12-21T08:30" or "2026-12-21T08:30:15" (a blank may
// stand for the T) as a packed stamp; a date alone is its first second, or
// its last one when end is set.
bool exportParseTime(const char* text, bool end, uint32_t& stamp);

// Where the options kvor-export and kvor-report share put what they take:
// -o/--output, --from, --to, -c/--channels.
struct ToolSelection {
  std::string* output;
  uint32_t* fromStamp;
  uint32_t* toStamp;
  bool* fromGiven;  // null: not kept
  bool* toGiven;    // null: not kept
  bool* channelsGiven;
  int16_t* channels;          // 24 flags
  const char* exampleTime;    // in the reason for a bad time
};
std::vector<CommandOption> toolSelectionOptions(const ToolSelection& s);

// Exit status: 0 every input done, 1 an input failed, 2 bad options.
int runExportTool(int argc, char** argv);
