// Start options of the host.

#include "platform/host_options.h"

#include <cctype>

#include "platform/options.h"

namespace {

// Takes plain decimal digits only: no sign, space or hex prefix. The cap of 12 characters keeps
// the running value below 10^12, so it cannot wrap around and slip under the limit. value may be
// changed even when the text is refused.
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
  // The first '=' splits, so the right side may hold more of them: "C=/a=b" gives "C" and "/a=b".
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  left = text.substr(0, eq);
  right = text.substr(eq + 1);
  return true;
}

// An option with a number from low to high; wanted says which when it is not.
template <typename Field>
CommandOption unsignedOption(const char* name, uint64_t low, uint64_t high, const char* wanted,
                             Field& field) {
  // The returned function writes through a reference to field, so field must outlive the option;
  // the rest is copied. high must fit Field, since the cast would cut a larger number silently.
  // For --scale, "9" fails in parseUnsigned (limit 8), while "0" passes it and is refused for
  // being below low.
  return {name, true, [=, &field](const char* value) {
            uint64_t number = 0;
            if (!parseUnsigned(value, high, number) || number < low)
              return "needs " + std::string(wanted) + ", not \"" + std::string(value) + "\"";
            field = static_cast<Field>(number);
            return std::string();
          }};
}

}  // namespace

// The ranges are written out by hand and repeat those in the table of hostParseOptions, so a
// change there needs one here.
const char* hostUsage() {
  return "Usage: kvor [options]\n"
         "\n"
         "  --drive X=DIR       map DOS drive X: to host directory DIR (C: defaults to\n"
         "                      ${XDG_DATA_HOME:-$HOME/.local/share}/kvor)\n"
         "  --com N=DEVICE      map COMN (1..4) to a host serial device; COM1 defaults to\n"
         "                      the link of a running kvor-station, whenever one runs\n"
         "  --headless          no window: the screen exists only in memory and in shots\n"
         "  --script FILE       type keys and take screenshots from FILE:\n"
         "                        key NAME [COUNT], text \"...\", wait MS, shot FILE.png,\n"
         "                        # comment; the program is asked to close at the end\n"
         "  --scale N           window size 640x480 times N (1..8, default 2), at most\n"
         "                      what fits the display\n"
         "  --ems-pages N       free 16 KiB pages of expanded memory (0..2048, default\n"
         "                      128; 0 = no EMS manager); the program needs at least 64\n"
         "  --memory-limit B    limit the far heap to B bytes (0 = no limit)\n"
         "  --virtual-time      program time moves only while the program waits, without\n"
         "                      sleeping (fast scripted runs)\n"
         "  -h, --help          this text\n"
         "  --version           the version of the program\n"
         "\n"
         "Options take their value as --option VALUE or --option=VALUE. Without a\n"
         "display the program ends unless --headless or --script is given. SIGTERM,\n"
         "SIGINT and SIGHUP end it in order, without asking.\n"
         "\n"
         "Keys in the window: Alt+Enter toggles full screen.\n";
}

// Starts from a fresh HostOptions, which drops whatever the caller had in it. Each row's function
// stores its value straight into options and returns an empty string, or else the text of the
// complaint. Help and version also count as success, so the caller has to look at those flags
// before it acts on the rest.
bool hostParseOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  options = HostOptions{};
  const std::vector<CommandOption> table = {
      {"drive", true,
       [&](const char* value) {
         std::string letter, dir;
         if (!splitAssignment(value, letter, dir) || letter.size() != 1 ||
             !std::isalpha(static_cast<unsigned char>(letter[0])))
           return "needs X=DIR with a drive letter, not \"" + std::string(value) + "\"";
         // Stored in upper case because platformMain compares with 'C' to find drive C:, so
         // "c=/data" counts as well. A repeated option adds another entry.
         options.drives.push_back(HostDrive{
             static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))), dir});
         return std::string();
       }},
      {"com", true,
       [&](const char* value) {
         std::string port, device;
         uint64_t number = 0;
         // parseUnsigned refuses 5 and up, the second test refuses 0; a bad split stops before
         // port is read.
         if (!splitAssignment(value, port, device) || !parseUnsigned(port, 4, number) ||
             number < 1)
           return "needs N=DEVICE with N from 1 to 4, not \"" + std::string(value) + "\"";
         options.coms.push_back(HostCom{static_cast<int>(number), device});
         return std::string();
       }},
      flagOption("headless", options.headless),
      flagOption("virtual-time", options.virtualTime),
      {"script", true,
       [&](const char* value) {
         // An empty name would look like no script at all to platformMain, which tests
         // options.script for empty.
         if (!*value) return std::string("needs a file");
         options.script = value;
         return std::string();
       }},
      unsignedOption("scale", 1, 8, "a whole number from 1 to 8", options.scale),
      unsignedOption("ems-pages", 0, 2048, "a whole number from 0 to 2048", options.emsPages),
      unsignedOption("memory-limit", 0, UINT32_MAX, "bytes from 0 to 4294967295",
                     options.memoryLimit_bytes),
  };
  switch (parseCommandLine(argc, argv, table, error)) {
    case COMMAND_LINE_HELP:
      options.help = true;
      break;
    case COMMAND_LINE_VERSION:
      options.version = true;
      break;
    case COMMAND_LINE_ERROR:
      return false;
    case COMMAND_LINE_RUN:
      break;
  }
  return true;
}
