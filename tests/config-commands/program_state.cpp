// The shell's and the data file's globals that the configuration commands
// consult; the shell and data libraries are not linked into this suite.
#include <cstdint>

#include "shell/shell.h"

int16_t programMode = MODE_SETTING;
char programDirectory[DIRECTORY_CAPACITY] = {};
char configurationDirectory[DIRECTORY_CAPACITY] = {};
char dataFileDirectory[DIRECTORY_CAPACITY] = {};
char dataFileName[13] = {};
