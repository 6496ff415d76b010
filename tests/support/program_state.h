#pragma once
// The program's state records reset around every test: a fixture derives from
// FreshProgramState after its test base, so the reset runs before its SetUp
// and again after its TearDown has closed what it opened.

#include "state/state.h"

class FreshProgramState {
 public:
  FreshProgramState() { resetProgramState(); }
  ~FreshProgramState() { resetProgramState(); }
  FreshProgramState(const FreshProgramState&) = delete;
  FreshProgramState& operator=(const FreshProgramState&) = delete;
};
