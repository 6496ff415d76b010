#pragma once
// Pseudo-terminals for the station simulator: the master side that the
// simulated station speaks on, the link that names its slave, waits that do
// not burn a core, and the stop signals.

#include <cstdint>

/// The station's end of a pseudo-terminal. The slave is held open as well, so
/// that a program that closes and reopens it never hangs up the master.
struct PtyDevice {
  int master = -1;
  int slave = -1;
  char slavePath[128] = {};
};

/// Creates a pseudo-terminal with the slave in raw 9600 8N1 (no echo, no
/// line editing); false on failure.
bool ptyOpen(PtyDevice& pty);
void ptyClose(PtyDevice& pty);

/// Non-blocking transfers on the master: bytes moved, 0 when none could move,
/// -1 when the pseudo-terminal is broken.
int ptyRead(PtyDevice& pty, uint8_t* buffer, int capacity);
int ptyWrite(PtyDevice& pty, const uint8_t* bytes, int count);

/// Waits until the master is readable (or writable when wantWrite), at most
/// timeout_us (negative: no limit), or a stop signal came. 1 ready, 0 time-out,
/// -1 broken.
int ptyWait(PtyDevice& pty, bool wantWrite, int64_t timeout_us);

/// Points linkPath at target (a symbolic link, replaced atomically), creating
/// its directory with mode 0700; false on failure.
bool ptyMakeLink(const char* linkPath, const char* target);
/// Removes linkPath if it still points at target.
void ptyRemoveLink(const char* linkPath, const char* target);

/// SIGINT, SIGTERM and SIGHUP set the stop request instead of ending the
/// process; SIGPIPE is ignored.
void ptyInstallStopSignals();
bool ptyStopRequested();
/// The stop signal that came, or 0.
int ptyStopSignal();

/// Starts a program (argv[0] is its path) with its standard output on a pipe;
/// the process id, or -1. stdoutFd receives the pipe's reading end.
int ptySpawn(const char* const argv[], int& stdoutFd);
/// Reads one line (without the newline) from fd within timeout_ms; false on
/// time-out or end of file.
bool ptyReadLine(int fd, char* line, int capacity, int timeout_ms);
/// Asks the process to stop (SIGTERM), waits at most timeout_ms, then kills it;
/// true when it ended by itself.
bool ptyStopProcess(int pid, int timeout_ms);
void ptyCloseFd(int fd);
