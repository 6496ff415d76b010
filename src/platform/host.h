#pragma once
// Host start-up: start options, the presenter (window or headless), the drive
// and COM maps, then the program itself.

struct PlatformHost;

/// Parses the host options (kvor --help lists them), sets up every platform
/// service, opens a presenter of host's table (platform/presenter.h) and calls
/// program(); returns the process exit code: program()'s
/// result, 2 for bad options, a --com device that cannot be used or a failed
/// script, 1 when another kvor uses the same drive C: or no display can be
/// opened (unless --headless or --script). A scripted run (--script, see
/// host_script.h) sets the close request when the script is over and ends
/// the process with code 0 if the program still runs 2 s of program time later.
int platformMain(int argc, char** argv, int (*program)(), const PlatformHost& host);

/// SIGTERM, SIGINT and SIGHUP end the program in order without asking: at
/// the next keyboard poll the platform calls handler (which saves what must
/// be kept), closes the host services and ends the process with status
/// 128 + the signal number. Until a handler is set the process ends at that
/// poll without calling one. A second signal ends the process at once.
void platformSetStopHandler(void (*handler)());

/// Ends the program in order when a stop signal came (see
/// platformSetStopHandler). Every keyboard poll calls it; a loop that reads no
/// keys for long (a download) calls it at each point where ending is safe.
void platformCheckStopSignal();

/// What the signal handler does on a stop signal; for tests.
void platformRaiseStopSignal(int signal);

/// Start-up failures that end the program; the platform reports them on
/// stderr, with the start option that governs them.
enum PlatformFatal {
  FATAL_NO_MEMORY,       // the far heap is too small
  FATAL_NO_EMS,          // no expanded memory manager
  FATAL_FEW_EMS_PAGES,   // too few free expanded memory pages
};
void platformReportFatal(PlatformFatal what);

/// Why the program cannot run, found by the host before it: the program then
/// only shows the reason (where there is a screen: a window, or a script) and
/// ends with status 1.
enum PlatformRefusal {
  REFUSAL_NONE,
  REFUSAL_ANOTHER_INSTANCE,  // detail: the process id of the other kvor
  REFUSAL_DRIVE_C,           // detail: the directory and the reason
  REFUSAL_LINK_DIRECTORY,    // detail: the reason (the directory is in it)
};
/// The refusal and its detail (UTF-8, never null).
PlatformRefusal platformStartRefusal(const char** detail);

/// Shows the framebuffer now if it changed and pumps host events (a closed
/// window turns into the close request below). Cheap when nothing changed.
void platformPresent();

/// The same, at most a few times a second, for a busy exchange on the serial
/// line (a download waits for each reply): the window stays alive and shows
/// the progress without costing the exchange its speed.
void platformPresentWhileBusy();

/// Set when the user closes the window; the program asks "Konec" and clears it.
bool platformCloseRequested();
void platformClearCloseRequest();

/// The directory of the program as a DOS path ("C:\\" by default).
const char* platformProgramDirectory();
