#pragma once
// The options a tool's --help lists beside those of its option tables in the
// README, so that a test holds the two together.

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tooloptions {

// The options that start the words of one column: "-f, --format LIST" gives
// -f and --format.
inline void optionsIn(const std::string& column, std::set<std::string>& out) {
  static const std::regex option("(^|[ ,])(--?[A-Za-z][A-Za-z0-9-]*)");
  for (std::sregex_iterator it(column.begin(), column.end(), option), end; it != end; ++it)
    out.insert((*it)[2].str());
}

/// The options of a help text: the first column (up to two spaces) of each
/// line that, after its indent, begins with "-".
inline std::set<std::string> helpOptions(const std::string& help) {
  std::set<std::string> out;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line[start] != '-') continue;
    const std::string rest = line.substr(start);
    optionsIn(rest.substr(0, rest.find("  ")), out);
  }
  return out;
}

/// The options in the first cells of the "| option | meaning |" tables of the
/// tool's README section: from the line "    build/TOOL [options]..." to
/// the next "## " heading. Each code span of a first cell names one option.
inline std::set<std::string> readmeOptions(const std::string& readme, const std::string& tool) {
  std::set<std::string> out;
  std::istringstream lines(readme);
  bool inSection = false, inTable = false;
  const std::string usage = "    build/" + tool + " [options]";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(usage, 0) == 0) inSection = true;
    else if (line.rfind("## ", 0) == 0) inSection = false;
    if (!inSection) continue;
    if (line == "| option | meaning |") {
      inTable = true;
      continue;
    }
    if (line.empty() || line[0] != '|') inTable = false;
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    size_t end = 1;
    while (end < line.size() && !(line[end] == '|' && line[end - 1] != '\\')) ++end;
    const std::string cell = line.substr(1, end - 1);
    static const std::regex span("`(--?[A-Za-z][A-Za-z0-9-]*)[^`]*`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), span), stop; it != stop; ++it)
      out.insert((*it)[1].str());
  }
  return out;
}

/// What the program writes to its standard output for these arguments.
inline std::string outputOf(const std::string& command) {
  std::string text;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

/// The difference of the two sets as a line for a failing test.
inline std::string missingFrom(const std::set<std::string>& have, const std::set<std::string>& want) {
  std::string text;
  for (const std::string& o : want)
    if (!have.count(o)) text += " " + o;
  return text.empty() ? " (none)" : text;
}

}  // namespace tooloptions
