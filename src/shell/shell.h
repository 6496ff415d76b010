#pragma once
// The shell's intro screen and the program's version.

#include <cstdint>

#include "state/state.h"

void showIntroScreen();
/// The program's version line and product mark.
constexpr int VERSION_MAJOR = 2;
constexpr int VERSION_MINOR = 3;
constexpr char VERSION_LETTER = 'H';
