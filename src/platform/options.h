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
  char shortName = 0;  // e.g. 'o' for -o; 0 for none
};

/// An option without a value that sets field.
CommandOption flagOption(const char* name, bool& field);

enum CommandLineResult {
  COMMAND_LINE_RUN,      // options taken: the program runs
  COMMAND_LINE_HELP,     // -h or --help
  COMMAND_LINE_VERSION,  // --version
  COMMAND_LINE_ERROR,    // error holds the reason
};

/// Parses argv[1..] against the table. Unknown options, a missing or
/// unexpected value and a refused value are errors. Arguments that are not
/// options go to operands, in their order; without operands they are errors.
CommandLineResult parseCommandLine(int argc, char** argv, const std::vector<CommandOption>& table,
                                   std::string& error,
                                   std::vector<std::string>* operands = nullptr);

/// The version of both programs, e.g. "1.0.0".
const char* programVersion();

/// What --version prints: "PROGRAM VERSION", then the copyright and the
/// licence lines.
std::string programVersionText(const char* program);

/// Writes the text of --help or --version to standard output and returns the
/// exit status: 0, or 1 with the reason on stderr when it could not be
/// written (a full disk, a closed pipe).
int printProgramText(const char* program, const std::string& text);

/// Writes a usage error to stderr: "PROGRAM: ERROR (PROGRAM --help lists
/// the options)".
void printUsageError(const char* program, const std::string& error);
