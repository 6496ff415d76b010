// COM ports over host terminal devices (termios) or an in-process peer.

#include "platform/serial.h"

#include "platform/host.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/xdg.h"

namespace {

constexpr int SERIAL_PORTS = 4;
constexpr int READ_CHUNK_BYTES = 256;

// A port leads to a device or to a peer, and setting one clears the other. With neither the port
// counts as not mapped. The peer is not owned here and must outlive its mapping.
struct PortMap {
  std::string device;
  SerialPeer* peer = nullptr;
};

PortMap portMap[SERIAL_PORTS];

// The open port: a host descriptor or a peer. fd is -1 while a device that
// went away waits to be reopened.
int openPort = 0;
int deviceFd = -1;
SerialPeer* openPeer = nullptr;
bool deviceExclusive = false;  // TIOCEXCL set by us
std::string lastError;
SerialFailure lastFailure = SERIAL_FAILED_OTHER;
uint8_t readBuffer[READ_CHUNK_BYTES];
int readStart = 0;
int readEnd = 0;
bool lineDrained = false;  // the last look at the line found nothing more

bool validPort(int port) {
  return port >= 1 && port <= SERIAL_PORTS;
}

// Device time-outs run on the steady clock, apart from the program's own clock, which may be
// virtual, and from changes of the system time.
int64_t monotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Poll until the descriptor is ready or the deadline passes; EINTR resumes
// with the time that is left, so signals cannot stretch the wait.
int pollUntil(int fd, short events, int64_t deadline_us, short& revents) {
  for (;;) {
    int64_t left_us = deadline_us - monotonicUs();
    // A deadline already passed still gives one poll with no wait, so a time-out of 0 can find a
    // ready descriptor.
    if (left_us < 0) left_us = 0;
    struct pollfd p = {fd, events, 0};
    struct timespec ts = {static_cast<time_t>(left_us / 1000000),
                          static_cast<long>((left_us % 1000000) * 1000)};
    int r = ppoll(&p, 1, &ts, nullptr);
    if (r < 0 && errno == EINTR) continue;
    revents = p.revents;
    return r;
  }
}

// Gives up the exclusive use that was set before closing.
void closeReleased(int fd, bool exclusive) {
  if (exclusive) ioctl(fd, TIOCNXCL);
  close(fd);
}

void closeDevice() {
  if (deviceFd >= 0) closeReleased(deviceFd, deviceExclusive);
  deviceFd = -1;
  deviceExclusive = false;
  readStart = readEnd = 0;
  lineDrained = false;
}

// tcsetattr reports success when it could make any of the changes, so the settings are read back
// and the ones that matter here are compared.
bool settingsTook(const struct termios& want, const struct termios& got) {
  const tcflag_t cflagMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  const tcflag_t iflagMask = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT;
  const tcflag_t lflagMask = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  return (got.c_cflag & cflagMask) == (want.c_cflag & cflagMask) &&
         (got.c_iflag & iflagMask) == (want.c_iflag & iflagMask) &&
         (got.c_lflag & lflagMask) == (want.c_lflag & lflagMask) &&
         (got.c_oflag & OPOST) == (want.c_oflag & OPOST) && cfgetispeed(&got) == B9600 &&
         cfgetospeed(&got) == B9600;
}

// Unix98 pseudo-terminal slaves: the station simulator holds its slave open,
// so TIOCEXCL would outlive a program that was killed and lock out the next.
bool isPseudoTerminal(const struct stat& st) {
  return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

std::string openFailure(const std::string& path, int error) {
  lastFailure = error == ENOENT || error == ENODEV || error == ENXIO ? SERIAL_FAILED_MISSING
                : error == EBUSY                                    ? SERIAL_FAILED_BUSY
                : error == EACCES || error == EPERM                 ? SERIAL_FAILED_DENIED
                                                                    : SERIAL_FAILED_OTHER;
  if (error == EBUSY) return "in use by another program";
  std::string reason = std::strerror(error);
  if (error == EACCES) {
    struct stat st {};
    // Serial devices usually belong to a group (dialout) that may use them.
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP) &&
        st.st_gid != 0) {
      struct group* g = getgrgid(st.st_gid);
      if (g && g->gr_name) {
        reason += std::string(" (the device belongs to group ") + g->gr_name +
                  "; add the user to it and log in again)";
      }
    }
  }
  return reason;
}

// Opens and sets up the device; the descriptor, or -1 with lastError set.
int openConfigured(const std::string& path, bool& exclusive) {
  exclusive = false;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError = openFailure(path, errno);
    return -1;
  }
  auto refuse = [&](const char* reason, SerialFailure kind = SERIAL_FAILED_OTHER) {
    closeReleased(fd, exclusive);
    lastError = reason;
    lastFailure = kind;
    return -1;
  };
  struct stat st {};
  struct termios t;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd) || tcgetattr(fd, &t) != 0)
    return refuse("not a serial device");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return refuse("in use by another program", SERIAL_FAILED_BUSY);
  if (!isPseudoTerminal(st)) {
    if (ioctl(fd, TIOCEXCL) != 0) return refuse("cannot open it exclusively", SERIAL_FAILED_BUSY);
    exclusive = true;
  }
  setStationLine(t);
  struct termios got;
  if (tcsetattr(fd, TCSANOW, &t) != 0 || tcgetattr(fd, &got) != 0 || !settingsTook(t, got))
    return refuse("does not take 9600 baud 8N1");
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
    return refuse("cannot set its modem lines");
  tcflush(fd, TCIFLUSH);
  return fd;
}

// The old device is closed first, so after a failure none is open and lastError tells why.
bool openDevice(const std::string& path) {
  closeDevice();
  bool exclusive = false;
  int fd = openConfigured(path, exclusive);
  if (fd < 0) return false;
  deviceFd = fd;
  deviceExclusive = exclusive;
  readStart = readEnd = 0;
  return true;
}

// A peer that stays silent costs the reader its time-out in link time.
void letTimePass(uint32_t ms) {
  if (ms == 0) return;
  // Under the virtual clock the time-out moves that clock forward and costs no real time.
  if (clockIsVirtual()) {
    clockAdvanceMs(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

bool deviceRead(uint8_t& byte, uint32_t timeout_ms) {
  if (readStart < readEnd) {
    byte = readBuffer[readStart++];
    return true;
  }
  if (deviceFd < 0) return false;
  const int64_t deadline_us = monotonicUs() + int64_t(timeout_ms) * 1000;
  // Once a read has taken all there was (or a request just went out), the
  // next byte is rarely there yet: wait for it rather than read for nothing.
  bool tryRead = !lineDrained;
  for (;;) {
    if (tryRead) {
      ssize_t n = read(deviceFd, readBuffer, sizeof readBuffer);
      if (n > 0) {
        readStart = 1;
        readEnd = static_cast<int>(n);
        lineDrained = readEnd < static_cast<int>(sizeof readBuffer);
        byte = readBuffer[0];
        return true;
      }
      // With VMIN and VTIME at 0 an empty line reads as 0 bytes; a line that
      // went away shows as POLLHUP, EIO (pseudo-terminal master gone) or ENXIO.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        closeDevice();
        return false;
      }
    }
    tryRead = true;
    short revents = 0;
    int r = pollUntil(deviceFd, POLLIN, deadline_us, revents);
    if (r < 0) return false;
    if (r == 0) return false;
    if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN))) {
      closeDevice();
      return false;
    }
  }
}

// The whole frame in one write where the line takes it; a slow line takes
// the rest as it drains, and fails once it takes nothing for timeout_ms.
bool deviceWrite(const uint8_t* bytes, size_t count, uint32_t timeout_ms) {
  if (deviceFd < 0 && !openDevice(portMap[openPort - 1].device)) return false;
  int64_t deadline_us = monotonicUs() + int64_t(timeout_ms) * 1000;
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(deviceFd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (done < count) deadline_us = monotonicUs() + int64_t(timeout_ms) * 1000;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      closeDevice();
      return false;
    }
    short revents = 0;
    int r = pollUntil(deviceFd, POLLOUT, deadline_us, revents);
    if (r <= 0) return false;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
      closeDevice();
      return false;
    }
  }
  lineDrained = true;  // the reply is still to come
  return true;
}

// Reads until the line is empty: one read when nothing waits.
void deviceDrain() {
  readStart = readEnd = 0;
  while (deviceFd >= 0) {
    ssize_t n = read(deviceFd, readBuffer, sizeof readBuffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) closeDevice();
    lineDrained = deviceFd >= 0;
    return;
  }
}

}  // namespace

void serialMapDevice(int port, const char* hostDevice) {
  if (!validPort(port)) return;
  // The open port is closed before its mapping changes, so that no use of the old device or peer
  // carries on.
  if (port == openPort) serialClose();
  portMap[port - 1].peer = nullptr;
  portMap[port - 1].device = hostDevice ? hostDevice : "";
}

void serialMapPeer(int port, SerialPeer* peer) {
  if (!validPort(port)) return;
  if (port == openPort) serialClose();
  portMap[port - 1].device.clear();
  portMap[port - 1].peer = peer;
}

bool serialPresent(int port) {
  if (!validPort(port)) return false;
  const PortMap& m = portMap[port - 1];
  if (m.peer) return true;
  if (m.device.empty()) return false;
  struct stat st;
  // The path is looked at but not opened, so a device in use by another program is present as
  // well.
  return stat(m.device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool serialOpen(int port) {
  serialClose();
  if (!validPort(port)) return false;
  const PortMap& m = portMap[port - 1];
  if (m.peer) {
    openPeer = m.peer;
  } else if (m.device.empty()) {
    lastError = "not mapped";
    lastFailure = SERIAL_FAILED_OTHER;
    return false;
  } else if (!openDevice(m.device)) {
    std::fprintf(stderr, "kvor: COM%d (%s): %s\n", port, m.device.c_str(), lastError.c_str());
    return false;
  }
  openPort = port;
  return true;
}

const char* serialLastError() {
  return lastError.c_str();
}

SerialFailure serialLastFailure() {
  return lastFailure;
}

const char* serialMappedDevice(int port) {
  return validPort(port) ? portMap[port - 1].device.c_str() : "";
}

bool serialCheckDevice(const char* hostDevice) {
  bool exclusive = false;
  // The test uses a descriptor of its own and leaves the open port as it is, though a failure
  // replaces lastError. The device this process has open itself is also refused as in use.
  int fd = openConfigured(hostDevice ? hostDevice : "", exclusive);
  if (fd < 0) return false;
  closeReleased(fd, exclusive);
  return true;
}

void serialClose() {
  closeDevice();
  openPeer = nullptr;
  openPort = 0;
}

bool serialIsOpen() {
  return openPort != 0;
}

bool serialWrite(uint8_t byte, uint32_t timeout_ms) {
  return serialWriteBytes(&byte, 1, timeout_ms);
}

bool serialWriteBytes(const uint8_t* bytes, size_t count, uint32_t timeout_ms) {
  platformNoteActivity();
  if (openPort == 0) return false;
  if (openPeer) {
    for (size_t i = 0; i < count; ++i) openPeer->receiveFromProgram(bytes[i]);
    return true;
  }
  return deviceWrite(bytes, count, timeout_ms);
}

bool serialRead(uint8_t& byte, uint32_t timeout_ms) {
  platformNoteActivity();
  if (openPort == 0) return false;
  if (openPeer) {
    if (openPeer->sendToProgram(byte)) return true;
    platformPresentWhileBusy();
    letTimePass(timeout_ms);
    return false;
  }
  if (readStart < readEnd) {
    byte = readBuffer[readStart++];
    return true;
  }
  // The screen is shown while the reply is on its way, never before a request.
  platformPresentWhileBusy();
  return deviceRead(byte, timeout_ms);
}

void serialDiscardInput() {
  platformNoteActivity();
  if (openPeer) {
    uint8_t byte;
    for (int i = 0; i < 65536 && openPeer->sendToProgram(byte); ++i) {
    }
    return;
  }
  deviceDrain();
}

const char* serialDefaultStationLink() {
  static std::string path;
  path = xdgLinkDirectory() + "/station";
  return path.c_str();
}
