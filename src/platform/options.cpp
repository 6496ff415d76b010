// Command-line parsing over getopt_long.

#include "platform/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef KVOR_VERSION
#define KVOR_VERSION "0.0.0"
#endif

namespace {

// These start above 255 so that no number returned for a long option can equal a short option's
// character.
constexpr int OPTION_HELP = 1000;
constexpr int OPTION_VERSION = 1001;
constexpr int OPTION_TABLE = 2000;  // + index into the table

}  // namespace

CommandOption flagOption(const char* name, bool& field) {
  // The lambda keeps a reference, so field must outlive the option. The empty string it returns
  // means the option was accepted.
  return {name, false, [&field](const char*) {
            field = true;
            return std::string();
          }};
}

const char* programVersion() {
  return KVOR_VERSION;
}

std::string programVersionText(const char* program) {
  return std::string(program) + " " + KVOR_VERSION +
         "\n"
         "Copyright (c) 2026-2027 the KVOR authors\n"
         "Licence: MIT; the terms are in the file LICENSE of the sources\n"
         "(installed as /usr/share/doc/kvor/copyright). There is NO WARRANTY.\n";
}

int printProgramText(const char* program, const std::string& text) {
  // Cleared so that a failure which sets no errno falls back to EIO instead of reporting a stale
  // error.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // stdout is buffered, so a full disk may show up only at the flush; it runs even after a short
  // write.
  if (std::fflush(stdout) == 0 && written) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
               std::strerror(error));
  return 1;
}

void printUsageError(const char* program, const std::string& error) {
  std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program, error.c_str(), program);
}

CommandLineResult parseCommandLine(int argc, char** argv, const std::vector<CommandOption>& table,
                                   std::string& error, std::vector<std::string>* operands) {
  // Without operands the scan stops at the first of them, which is then an
  // error; with operands, options may also follow them.
  std::string shortOptions = operands != nullptr ? ":h" : "+:h";
  for (const CommandOption& o : table)
    if (o.shortName != 0) {
      shortOptions += o.shortName;
      // This colon marks an option with a value; the one before the h makes a missing value come
      // back as ':' rather than '?'.
      if (o.takesValue) shortOptions += ':';
    }
  std::vector<struct option> longOptions;
  for (size_t i = 0; i < table.size(); ++i)
    longOptions.push_back({table[i].name, table[i].takesValue ? required_argument : no_argument,
                           nullptr, OPTION_TABLE + static_cast<int>(i)});
  longOptions.push_back({"help", no_argument, nullptr, OPTION_HELP});
  longOptions.push_back({"version", no_argument, nullptr, OPTION_VERSION});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // The name of an option as the user wrote it, without "=VALUE".
  auto written = [&](int index) {
    std::string text = index > 0 && index < argc ? argv[index] : "";
    size_t eq = text.find('=');
    return eq == std::string::npos ? text : text.substr(0, eq);
  };

  CommandLineResult result = COMMAND_LINE_RUN;
  optind = 0;  // a fresh scan (also for a second parse in one process)
  opterr = 0;
  for (;;) {
    int index = -1;
    int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    // A short option is turned into the number of its long form, so both run the same branch
    // below.
    if (c > 0 && c < 256 && c != 'h' && c != ':' && c != '?')
      for (size_t i = 0; i < table.size(); ++i)
        if (table[i].shortName == c) c = OPTION_TABLE + static_cast<int>(i);
    if (c == 'h' || c == OPTION_HELP) {
      result = COMMAND_LINE_HELP;
    } else if (c == OPTION_VERSION) {
      // Help wins over version in either order, and the scan goes on, so a bad option after them
      // is still an error.
      if (result == COMMAND_LINE_RUN) result = COMMAND_LINE_VERSION;
    } else if (c == ':') {
      error = "option " + written(optind - 1) + " needs a value";
      return COMMAND_LINE_ERROR;
    } else if (c == '?') {
      // getopt_long leaves in optopt the number of a known long option given an unwanted value,
      // the character of an unknown short one, or 0 for an unknown long one.
      bool known = optopt >= OPTION_HELP;
      if (known) {
        error = "option " + written(optind - 1) + " takes no value";
      } else if (optopt != 0) {
        error = std::string("unknown option -") + static_cast<char>(optopt);
      } else {
        error = "unknown option " + written(optind - 1);
      }
      return COMMAND_LINE_ERROR;
    } else {
      // Undoes the offset: the third table entry comes back as 2002 and gives index 2.
      const CommandOption& o = table[static_cast<size_t>(c - OPTION_TABLE)];
      // Options apply in command-line order, so those before a refused one have already taken
      // effect.
      std::string refused = o.apply(o.takesValue ? optarg : nullptr);
      if (!refused.empty()) {
        error = "--" + std::string(o.name) + ": " + refused;
        return COMMAND_LINE_ERROR;
      }
    }
  }
  if (operands != nullptr) {
    // With the scan over, the operands are what is left of argv from optind on; they are added to
    // what the vector already holds.
    for (int i = optind; i < argc; ++i) operands->emplace_back(argv[i]);
  } else if (optind < argc) {
    error = "unexpected argument \"" + std::string(argv[optind]) + "\"";
    return COMMAND_LINE_ERROR;
  }
  return result;
}
