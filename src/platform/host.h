#pragma once
// Host start-up: start options, the presenter (window or headless), the drive
// and COM maps, then the program itself.

/// Parses the host options (kvor --help lists them), sets up every platform
/// service and calls program(); returns the process exit code: program()'s
/// result, 2 for bad options or a failed script. Without a display it runs
/// headless and says so on stderr. A scripted run (--script, see
/// host_script.h) sets the close request when the script is over and ends
/// the process with code 0 if the program still runs 2 s of program time later.
int platformMain(int argc, char** argv, int (*program)());

/// Shows the framebuffer now if it changed and pumps host events (a closed
/// window turns into the close request below). Cheap when nothing changed.
void platformPresent();

/// Set when the user closes the window; the program asks "Konec" and clears it.
bool platformCloseRequested();
void platformClearCloseRequest();

/// The directory of the program as a DOS path ("C:\\" by default).
const char* platformProgramDirectory();
