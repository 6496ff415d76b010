#pragma once
// Keys typed at a person's pace, through the host script: the program sees
// each key only when it next finds the keyboard empty, as in a scripted run.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_script.h"
#include "platform/keyboard.h"

// Each entry is a key name of the script language, "=text" for characters
// typed one by one, or a "wait MS" / "shot FILE" line taken as it is; every
// key and every character comes paceMs after the one before.
inline std::string pacedScript(const std::vector<std::string>& keys, uint32_t paceMs = 100) {
  const std::string pause = "wait " + std::to_string(paceMs) + "\n";
  std::string script;
  for (const std::string& k : keys) {
    if (k.size() > 1 && k[0] == '=') {
      for (char c : k.substr(1)) {
        const std::string quoted =
            c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        script += pause + "text \"" + quoted + "\"\n";
      }
    } else if (k.rfind("wait ", 0) == 0 || k.rfind("shot ", 0) == 0) {
      script += k + "\n";
    } else {
      script += pause + "key " + k + "\n";
    }
  }
  return script;
}

// Starts the keys; a script that does not parse fails the test.
inline void startPacedKeys(const std::vector<std::string>& keys, uint32_t paceMs = 100) {
  std::vector<ScriptStep> steps;
  std::string error;
  if (!scriptParse(pacedScript(keys, paceMs), steps, error)) {
    ADD_FAILURE() << "paced keys: " << error;
    return;
  }
  scriptStart(std::move(steps));
}

// After the routine under test has returned: reads the keys the script still
// hands over, and one left in the keyboard, and stops the script; the count is
// the keys the routine did not take.
inline int drainPacedKeys(int polls = 1000) {
  int leftOver = 0;
  for (int poll = 0; poll < polls; ++poll) {
    if (keyboardCheck()) {
      keyboardRead();
      ++leftOver;
    } else if (scriptFinished()) {
      break;
    }
  }
  scriptStop();
  return leftOver;
}
