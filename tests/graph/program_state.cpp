// The shell's globals that the graph consults; the shell library is not
// linked into this suite.
#include <cstdint>

#include "shell/shell.h"

int16_t programMode = MODE_VIEWING;
int16_t mainScreenVisible = 1;
int16_t graphAutoScroll = 0;
