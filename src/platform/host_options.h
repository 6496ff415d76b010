#pragma once
// The host's start options (the program itself has none).

#include <cstdint>
#include <string>
#include <vector>

struct HostDrive {
  char letter;  // 'A'..'Z'
  std::string directory;
};

struct HostCom {
  int port;  // 1..4
  std::string device;
};

struct HostOptions {
  std::vector<HostDrive> drives;
  std::vector<HostCom> coms;
  bool headless = false;
  std::string script;
  int scale = 0;  // 0: not given, the default scale fitted to the display
  uint16_t emsPages = 128;
  uint32_t memoryLimit_bytes = 0;  // 0 = no limit
  bool virtualTime = false;
  bool help = false;
  bool version = false;
};

/// Parses argv[1..]; false with a message for a bad option.
bool hostParseOptions(int argc, char** argv, HostOptions& options, std::string& error);
/// The --help text.
const char* hostUsage();
