#pragma once
// One command-line parser for kvor and kvor-station: long options with
// "--name VALUE" or "--name=VALUE", -h and --help, --version, and errors that
// say what was wrong.

#include <functional>
#include <string>
#include <vector>

/// One option of a program. apply gets the value (nullptr for an option
/// without one) and returns an empty text when it took it, else the reason
/// it refused it.
struct CommandOption {
  const char* name;  // without the leading "--"
  bool takesValue;
  std::function<std::string(const char* value)> apply;
};

enum CommandLineResult {
  COMMAND_LINE_RUN,      // options taken: the program runs
  COMMAND_LINE_HELP,     // -h or --help
  COMMAND_LINE_VERSION,  // --version
  COMMAND_LINE_ERROR,    // error holds the reason
};

/// Parses argv[1..] against the table. Unknown options, a missing or
/// unexpected value, a refused value and a stray argument are errors.
CommandLineResult parseCommandLine(int argc, char** argv, const std::vector<CommandOption>& table,
                                   std::string& error);

/// The version of both programs, e.g. "1.0.0".
const char* programVersion();
