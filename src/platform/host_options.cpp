// Start options of the host.

#include "platform/host_options.h"

#include <cctype>

namespace {

bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= limit;
}

// Splits "X=VALUE"; false when there is no '=' or an empty side.
bool splitAssignment(const std::string& text, std::string& left, std::string& right) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  left = text.substr(0, eq);
  right = text.substr(eq + 1);
  return true;
}

}  // namespace

const char* hostUsage() {
  return "Usage: kvor [options]\n"
         "\n"
         "  --drive X=DIR       map DOS drive X: to host directory DIR (C: defaults to\n"
         "                      ${XDG_DATA_HOME:-$HOME/.local/share}/kvor)\n"
         "  --com N=DEVICE      map COMN (1..4) to a host serial device; COM1 defaults to\n"
         "                      the link of a running kvor-station, if there is one\n"
         "  --headless          no window: the screen exists only in memory and in shots\n"
         "  --script FILE       type keys and take screenshots from FILE:\n"
         "                        key NAME [COUNT], text \"...\", wait MS, shot FILE.png,\n"
         "                        # comment; the program is asked to close at the end\n"
         "  --scale N           window size 640x480 times N (1..8, default 2)\n"
         "  --ems-pages N       free 16 KiB pages of expanded memory (0..2048, default 128;\n"
         "                      0 = no EMS manager)\n"
         "  --memory-limit B    limit the far heap to B bytes (0 = no limit)\n"
         "  --virtual-time      program time moves only while the program waits, without\n"
         "                      sleeping (fast scripted runs)\n"
         "  --help              this text\n"
         "\n"
         "Keys in the window: Alt+Enter toggles full screen.\n";
}

bool hostParseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  options = HostOptions{};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto noValue = [&]() {
      if (!hasValue) return true;
      error = "option " + arg + " takes no value";
      return false;
    };
    uint64_t number = 0;
    if (arg == "--help" || arg == "-h") {
      if (!noValue()) return false;
      options.help = true;
    } else if (arg == "--headless") {
      if (!noValue()) return false;
      options.headless = true;
    } else if (arg == "--virtual-time") {
      if (!noValue()) return false;
      options.virtualTime = true;
    } else if (arg == "--drive") {
      if (!takeValue()) return false;
      std::string letter, dir;
      if (!splitAssignment(value, letter, dir) || letter.size() != 1 ||
          !std::isalpha(static_cast<unsigned char>(letter[0]))) {
        error = "--drive needs X=DIR with a drive letter, not \"" + value + "\"";
        return false;
      }
      options.drives.push_back(
          HostDrive{static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))), dir});
    } else if (arg == "--com") {
      if (!takeValue()) return false;
      std::string port, device;
      if (!splitAssignment(value, port, device) || !parseUnsigned(port, 4, number) || number < 1) {
        error = "--com needs N=DEVICE with N from 1 to 4, not \"" + value + "\"";
        return false;
      }
      options.coms.push_back(HostCom{static_cast<int>(number), device});
    } else if (arg == "--script") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--script needs a file";
        return false;
      }
      options.script = value;
    } else if (arg == "--scale") {
      if (!takeValue()) return false;
      if (!parseUnsigned(value, 8, number) || number < 1) {
        error = "--scale needs a whole number from 1 to 8, not \"" + value + "\"";
        return false;
      }
      options.scale = static_cast<int>(number);
    } else if (arg == "--ems-pages") {
      if (!takeValue()) return false;
      if (!parseUnsigned(value, 2048, number)) {
        error = "--ems-pages needs a whole number from 0 to 2048, not \"" + value + "\"";
        return false;
      }
      options.emsPages = static_cast<uint16_t>(number);
    } else if (arg == "--memory-limit") {
      if (!takeValue()) return false;
      if (!parseUnsigned(value, UINT32_MAX, number)) {
        error = "--memory-limit needs bytes from 0 to 4294967295, not \"" + value + "\"";
        return false;
      }
      options.memoryLimit_bytes = static_cast<uint32_t>(number);
    } else {
      error = "unknown option \"" + std::string(argv[i]) + "\"";
      return false;
    }
  }
  return true;
}
