// What a power cut leaves: per path the file object bound to it now and the
// one bound at the last sync of its directory; per file object its content at
// its last sync.

#include "platform/power_cut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/replace.h"

namespace {

// The ints in current and durable are indexes into synced, which only grows while tracking, so an
// index stays valid. Two paths may share one object: after a rename without a directory sync, the
// new name has it in current while the old name still has it in durable.
struct Cut {
  bool tracking = false;
  bool happened = false;
  uint32_t changes = 0;
  uint32_t armedAt = 0;
  void (*listener)() = nullptr;
  void (*watcher)(uint32_t) = nullptr;
  uint32_t watched = 0;
  std::vector<std::string> synced;      // per file object: its content at its last sync
  std::map<std::string, int> current;   // path -> file object now
  std::map<std::string, int> durable;   // path -> file object after a cut
  // Holds paths that did not exist when first touched as well, so that restore can remove them;
  // durable alone would not name them.
  std::map<std::string, bool> seen;
};

Cut cut;

bool readHost(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the S_ISREG test then
  // turns away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

void writeHost(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  close(fd);
}

// Rebuilds the host files straight through system calls, past powerCutGate, which by now refuses
// every change.
void restore() {
  for (const auto& [path, unused] : cut.seen) {
    auto kept = cut.durable.find(path);
    if (kept == cut.durable.end()) {
      unlink(path.c_str());
    } else {
      // Mode bits are not modelled; a read-only file is rewritten through chmod.
      struct stat info;
      const bool readOnly = stat(path.c_str(), &info) == 0 && (info.st_mode & 0200) == 0;
      if (readOnly) chmod(path.c_str(), info.st_mode | 0200);
      // Name and content are kept apart: a file whose name was made durable but whose content was
      // never synced comes back empty.
      writeHost(path, cut.synced[static_cast<size_t>(kept->second)]);
      if (readOnly) chmod(path.c_str(), info.st_mode & 07777);
    }
  }
}

}  // namespace

// Listener and watcher belong to the test and outlive a tracking period.
void resetCut(bool tracking) {
  Cut fresh;
  fresh.listener = cut.listener;
  fresh.watcher = cut.watcher;
  fresh.watched = cut.watched;
  fresh.tracking = tracking;
  cut = std::move(fresh);
}

void powerCutStart() {
  resetCut(true);
}

void powerCutStop() {
  resetCut(false);
}

void powerCutArm(uint32_t changes) {
  // Turned into an absolute count: with 7 changes counted, arming 3 stores 10, and the tenth
  // change is the one refused.
  cut.armedAt = changes == 0 ? 0 : cut.changes + changes;
}

void powerCutNow() {
  if (!cut.tracking || cut.happened) return;
  // Set before the listener runs, so a powerCutNow or a file change made from there returns early
  // instead of cutting again.
  cut.happened = true;
  restore();
  if (cut.listener) cut.listener();
}

bool powerCutHappened() {
  return cut.happened;
}

uint32_t powerCutChanges() {
  return cut.changes;
}

void powerCutSetListener(void (*listener)()) {
  cut.listener = listener;
}

void fileChangeSetWatcher(void (*watcher)(uint32_t change)) {
  cut.watcher = watcher;
  cut.watched = 0;
}

int powerCutGate() {
  // The watcher has its own count, raised even when nothing is tracked, so its numbers may differ
  // from powerCutChanges.
  if (cut.watcher) cut.watcher(++cut.watched);
  if (!cut.tracking) return 0;
  if (cut.happened) return EIO;
  ++cut.changes;
  if (cut.armedAt != 0 && cut.changes >= cut.armedAt) {
    powerCutNow();
    return EIO;
  }
  return 0;
}

void powerCutTouch(const char* hostPath) {
  if (!cut.tracking || cut.happened) return;
  std::string path = hostPath;
  // Only the first sight counts. Recording again later would take unsynced content for what the
  // disk holds.
  if (cut.seen.count(path)) return;
  cut.seen[path] = true;
  std::string bytes;
  if (readHost(path, bytes)) {
    cut.synced.push_back(bytes);
    const int object = static_cast<int>(cut.synced.size() - 1);
    cut.current[path] = object;
    cut.durable[path] = object;
  }
}

void powerCutCreated(const char* hostPath) {
  if (!cut.tracking || cut.happened) return;
  powerCutTouch(hostPath);
  // A created file is a new object with empty synced content. durable keeps the old object, so a
  // path that existed before falls back to its former content until its directory is synced.
  cut.synced.push_back("");
  cut.current[hostPath] = static_cast<int>(cut.synced.size() - 1);
}

void powerCutSynced(const char* hostPath) {
  if (!cut.tracking || cut.happened) return;
  powerCutTouch(hostPath);
  auto object = cut.current.find(hostPath);
  if (object == cut.current.end()) return;
  // Updates the object in place, so each name bound to it, in current or durable, gets the new
  // content at a cut.
  readHost(hostPath, cut.synced[static_cast<size_t>(object->second)]);
}

void powerCutRenamed(const char* fromHostPath, const char* toHostPath) {
  if (!cut.tracking || cut.happened) return;
  powerCutTouch(fromHostPath);
  powerCutTouch(toHostPath);
  auto object = cut.current.find(fromHostPath);
  if (object == cut.current.end()) return;
  // Only the current binding moves. The replaced target's object stays in synced, where durable
  // may still need it.
  cut.current[toHostPath] = object->second;
  cut.current.erase(object);
}

void powerCutRemoved(const char* hostPath) {
  if (!cut.tracking || cut.happened) return;
  powerCutTouch(hostPath);
  cut.current.erase(hostPath);
}

void powerCutDirectorySynced(const char* hostDirectory) {
  if (!cut.tracking || cut.happened) return;
  const std::string directory = hostDirectory;
  for (const auto& [path, unused] : cut.seen) {
    // The match is on text and covers direct entries only: "/a/b" belongs to "/a", not to "/".
    // Callers must spell the directory as hostDirectoryOf does.
    if (hostDirectoryOf(path) != directory) continue;
    auto now = cut.current.find(path);
    if (now == cut.current.end()) {
      cut.durable.erase(path);
    } else {
      cut.durable[path] = now->second;
    }
  }
}
