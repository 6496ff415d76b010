#pragma once
// Host start-up: start options, the presenter (window or headless), the drive
// and COM maps, then the program itself.

/// Parses the host options, sets up every platform service and calls
/// program(); returns the process exit code.
int platformMain(int argc, char** argv, int (*program)());

/// Shows the framebuffer now if it changed and pumps host events (a closed
/// window turns into the close request below). Cheap when nothing changed.
void platformPresent();

/// Set when the user closes the window; the program asks "Konec" and clears it.
bool platformCloseRequested();
void platformClearCloseRequest();

/// The directory of the program as a DOS path ("C:\\" by default).
const char* platformProgramDirectory();
