#pragma once
// Real programs and servers started by a test: free ports on 127.0.0.1,
// finding a program, starting a child (its stderr to a file, pipes to its
// stdin and stdout when asked), stopping it, and waiting for a condition with
// a deadline.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testprocess {

inline int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline bool canConnect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

/// Calls step (which may wait a little itself) until done holds or the
/// deadline passes; true when it held.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step,
                    int deadline_ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    step();
  }
  return true;
}

/// One polling step of waitFor.
inline void briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

/// The full path of a program in the usual places; "" when it is missing.
inline std::string findProgram(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
    const std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

/// Starts args[0] with args; its stderr is appended to errFile (when given);
/// with in or out, a pipe to its stdin or from its stdout is handed back.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& errFile = "",
                   int* in = nullptr, int* out = nullptr) {
  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
  if (in && pipe(toChild) != 0) return -1;
  if (out && pipe(fromChild) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (in) dup2(toChild[0], 0);
    if (out) dup2(fromChild[1], 1);
    if (!errFile.empty()) {
      FILE* f = freopen(errFile.c_str(), "a", stderr);
      (void)f;
    }
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (in) {
    close(toChild[0]);
    *in = toChild[1];
  }
  if (out) {
    close(fromChild[1]);
    *out = fromChild[0];
  }
  return pid;
}

/// Sends sig and waits for the end; the wait status.
inline int stopProcess(pid_t& pid, int sig = SIGTERM) {
  if (pid <= 0) return -1;
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
  return status;
}

}  // namespace testprocess
