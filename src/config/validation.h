#pragma once
// Relations between channels that one channel dialog cannot see: auxiliary
// channels of the recalculations and the channels that formulas may use.

#include <cstdint>

/// 0 = valid, 1 = a violation was shown (checking stops at a box left with Esc).
/// useWorkingCopy != 0 checks the channel dialog's working copy, 0 the active tables.
int16_t validateConfiguration(int16_t useWorkingCopy);
