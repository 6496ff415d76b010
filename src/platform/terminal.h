#pragma once
// The one line set-up of the host's serial devices and of the simulator's
// pseudo-terminals (host side of the platform only).

#include <termios.h>

/// Raw 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, and
/// reads that return at once; the rest of t is kept.
void setStationLine(struct termios& t);
