// Pseudo-terminal services for the station simulator.

#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace {

// Holds the signal number, not just a flag, so ptyStopSignal can report it. The type is one that a
// signal handler may write.
volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int signal) {
  stopRequested = signal;
}

bool makeRaw(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  setStationLine(t);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Creates missing parents first by calling itself on the part before the last slash: for "a/b/c"
// it makes "a", then "a/b", then "a/b/c". A path that exists but is no directory gives false.
bool makeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeDirectories(dir.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success because another process may create the directory between the stat and
  // the mkdir.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool ptyOpen(PtyDevice& pty) {
  // Closes what the structure still holds, so its descriptors must be -1 or open ones of its own.
  ptyClose(pty);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) return false;
  char name[sizeof pty.slavePath];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return false;
  }
  int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0 || !makeRaw(slave)) {
    if (slave >= 0) close(slave);
    close(master);
    return false;
  }
  // The fields are filled only after every step has worked, so a failure leaves the device closed.
  pty.master = master;
  pty.slave = slave;
  std::snprintf(pty.slavePath, sizeof pty.slavePath, "%s", name);
  return true;
}

void ptyClose(PtyDevice& pty) {
  if (pty.slave >= 0) close(pty.slave);
  if (pty.master >= 0) close(pty.master);
  pty.slave = pty.master = -1;
  pty.slavePath[0] = 0;
}

int ptyRead(PtyDevice& pty, uint8_t* buffer, int capacity) {
  if (pty.master < 0) return -1;
  for (;;) {
    ssize_t n = read(pty.master, buffer, static_cast<size_t>(capacity));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

int ptyWrite(PtyDevice& pty, const uint8_t* bytes, int count) {
  if (pty.master < 0) return -1;
  if (count <= 0) return 0;
  for (;;) {
    ssize_t n = write(pty.master, bytes, static_cast<size_t>(count));
    // May be less than count; the caller has to send the remaining bytes again.
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

int ptyWait(PtyDevice& pty, bool wantWrite, int64_t timeout_us) {
  if (pty.master < 0) return -1;
  struct pollfd p = {pty.master, static_cast<short>(wantWrite ? POLLOUT : POLLIN), 0};
  struct timespec ts;
  struct timespec* tsp = nullptr;
  // Splits microseconds into seconds and nanoseconds: 1500000 gives 1 s and 500000000 ns. A
  // negative time leaves tsp null, which makes ppoll wait without limit.
  if (timeout_us >= 0) {
    ts.tv_sec = static_cast<time_t>(timeout_us / 1000000);
    ts.tv_nsec = static_cast<long>((timeout_us % 1000000) * 1000);
    tsp = &ts;
  }
  int r = ppoll(&p, 1, tsp, nullptr);
  // An interrupting signal is reported as a time-out, so the caller gets control back and can ask
  // ptyStopRequested.
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & (POLLERR | POLLNVAL)) return -1;
  // POLLHUP cannot come while the slave is held open; report it as readable so
  // the read shows the state.
  return 1;
}

bool ptyMakeLink(const char* linkPath, const char* target) {
  std::string link = linkPath;
  size_t slash = link.find_last_of('/');
  if (slash != std::string::npos && !makeDirectories(link.substr(0, slash))) return false;
  // symlink cannot replace an existing name, so the link is made beside the final one and renamed
  // over it. The process id keeps two processes from using the same temporary name.
  std::string temporary = link + ".new." + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target, temporary.c_str()) != 0) return false;
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void ptyRemoveLink(const char* linkPath, const char* target) {
  char buffer[256];
  ssize_t n = readlink(linkPath, buffer, sizeof buffer - 1);
  if (n < 0) return;
  buffer[n] = 0;
  // The link may have been pointed at another device since; then it is left alone.
  if (std::strcmp(buffer, target) == 0) unlink(linkPath);
}

void ptyInstallStopSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool ptyStopRequested() {
  return stopRequested != 0;
}

int ptyStopSignal() {
  return stopRequested;
}

int ptySpawn(const char* const argv[], int& stdoutFd) {
  int pipeFds[2];
  // Both ends close on exec. The copy that dup2 makes on descriptor 1 does not inherit that flag,
  // so the program keeps only its standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    execv(argv[0], const_cast<char* const*>(argv));
    // Reached only when execv failed. _exit skips the exit handlers and the buffered output copied
    // from the parent.
    _exit(127);
  }
  // While the parent held this end open, a read would never see end of file after the child ends.
  close(pipeFds[1]);
  stdoutFd = pipeFds[0];
  return pid;
}

bool ptyReadLine(int fd, char* line, int capacity, int timeout_ms) {
  int used = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (used < capacity - 1) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Measured anew for each byte, so the limit covers the whole line and not each wait.
    const int64_t elapsed_ms =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed_ms >= timeout_ms) break;
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(timeout_ms - elapsed_ms));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call.
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      line[used] = 0;
      return true;
    }
    line[used++] = c;
  }
  line[used] = 0;
  return false;
}

bool ptyStopProcess(int pid, int timeout_ms) {
  // kill takes 0 and negative numbers as process groups, so they must not get through.
  if (pid <= 0) return false;
  kill(pid, SIGTERM);
  // Polls every 5 ms, so 100 ms means up to 20 checks; waitpid also reaps the child.
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    struct timespec ts = {0, 5000000};
    nanosleep(&ts, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

void ptyCloseFd(int fd) {
  if (fd >= 0) close(fd);
}
