/*
 * Replaces a host file so that a reader or a crash finds either the old content or the new. A
 * HostReplacement carries the state from hostReplaceOpen through any number of hostReplaceWrite
 * calls to hostReplaceCommit or hostReplaceAbandon, which both reset it. Opening resolves links
 * and creates a temporary file next to the target; committing syncs it, renames it and syncs the
 * directory. Changes ask powerCutGate first, and the finished steps are reported to the power cut
 * model, so a test can stop the sequence between them.
 */
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/power_cut.h"

namespace {

// ".NAME.~" + 8 hex digits: a leading dot hides it from listings and from the
// DOS names, and its length and second dot fit no 8.3 name.
constexpr const char* TEMPORARY_TAIL = ".~";
// A temporary name has at most 100 + 11 characters (dot, tag and 8 digits), well below the usual
// limit of 255 even when the target's name is near it.
constexpr size_t TEMPORARY_NAME_KEEP = 100;

std::string nameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link of its last component followed, also a
// dangling one (its target is what gets created).
int followLinks(const std::string& path, std::string& out) {
  out = path;
  // The bound ends a circle of links, which gives ELOOP.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(out.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    char link[PATH_MAX];
    ssize_t length = readlink(out.c_str(), link, sizeof link - 1);
    if (length < 0) return errno;
    link[length] = 0;
    // A relative link counts from the directory of the link itself: "/a/b" pointing to "../c"
    // becomes "/a/../c".
    out = link[0] == '/' ? std::string(link) : hostDirectoryOf(out) + "/" + link;
  }
  return ELOOP;
}

uint32_t uniqueNumber() {
  static uint32_t counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Time, process id and a counter make a repeat unlikely, not impossible; O_EXCL in
  // hostReplaceOpen catches one.
  uint32_t x = static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^
               (++counter * 0x9E3779B9u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

mode_t defaultMode() {
  // umask can only be read by setting it, hence the second call that puts it back. A mask of 022
  // gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int writeAll(int fd, const void* bytes, size_t count) {
  const auto* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t put = write(fd, p + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return EIO;
    done += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

bool hostIsReplacementName(const std::string& name) {
  // The shortest match has 12 characters: a dot, one character of the name and the 10 of the tail.
  // In ".a.~0123abcd" the tag is found at position 2. The digits themselves are not checked.
  return name.size() > 11 && name[0] == '.' &&
         name.compare(name.size() - 10, 2, TEMPORARY_TAIL) == 0;
}

int hostSyncDirectoryOf(const std::string& path) {
  const std::string directory = hostDirectoryOf(path);
  if (int error = powerCutGate()) return error;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // A file system that cannot sync a directory keeps its names anyway.
  if (error == EINVAL || error == ENOTSUP) error = 0;
  if (error == 0) powerCutDirectorySynced(directory.c_str());
  return error;
}

int hostReplaceOpen(const std::string& path, HostReplacement& r) {
  r = HostReplacement();
  if (path.empty()) return ENOENT;
  if (int error = followLinks(path, r.target)) return error;
  struct stat info;
  const bool exists = stat(r.target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // Renaming over a device, FIFO or socket would put a regular file in its place, so it is
    // opened and written as it is.
    if (!S_ISREG(info.st_mode)) {
      if (int error = powerCutGate()) return error;
      r.fd = open(r.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (r.fd < 0) return errno;
      r.direct = true;
      return 0;
    }
    // Root may write anything; a file without a write bit is still read-only.
    if ((info.st_mode & 0222) == 0 || access(r.target.c_str(), W_OK) != 0) return EACCES;
    r.permissions = info.st_mode & 07777;
    r.keepOwner = info.st_uid != geteuid() || info.st_gid != getegid();
    r.owner = info.st_uid;
    r.group = info.st_gid;
  } else {
    r.permissions = defaultMode();
  }
  std::string name = nameOf(r.target);
  if (name.size() > TEMPORARY_NAME_KEEP) name.resize(TEMPORARY_NAME_KEEP);
  const std::string directory = hostDirectoryOf(r.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%s%08x", TEMPORARY_TAIL, uniqueNumber());
    r.temporary = directory + "/." + name + tail;
    if (int error = powerCutGate()) return error;
    powerCutTouch(r.temporary.c_str());
    // O_EXCL refuses a name that exists, even as a link. Mode 0600 keeps the content from other
    // users until the commit sets the final permissions.
    r.fd = open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (r.fd >= 0) {
      powerCutCreated(r.temporary.c_str());
      return 0;
    }
    // Only a taken name is worth another try; other errors would come again.
    if (errno != EEXIST) break;
  }
  const int error = errno;
  r.temporary.clear();
  return error;
}

int hostReplaceWrite(HostReplacement& r, const void* bytes, size_t count) {
  if (r.fd < 0) return EBADF;
  if (int error = powerCutGate()) return error;
  return writeAll(r.fd, bytes, count);
}

int hostReplaceCommit(HostReplacement& r) {
  if (r.fd < 0) return EBADF;
  if (r.direct) {
    const int error = close(r.fd) == 0 || errno == EINTR ? 0 : errno;
    r = HostReplacement();
    return error;
  }
  int error = powerCutGate();
  // Only root may give a file away; for anyone else the new file is theirs.
  if (error == 0 && r.keepOwner && geteuid() == 0) {
    if (fchown(r.fd, r.owner, r.group) != 0) error = errno;
  }
  // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID bits.
  if (error == 0 && fchmod(r.fd, r.permissions) != 0) error = errno;
  // The content must be on the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (error == 0 && fsync(r.fd) != 0) error = errno;
  if (error == 0) powerCutSynced(r.temporary.c_str());
  if (close(r.fd) != 0 && errno != EINTR && error == 0) error = errno;
  r.fd = -1;
  if (error == 0) error = powerCutGate();
  if (error == 0) {
    powerCutTouch(r.target.c_str());
    if (rename(r.temporary.c_str(), r.target.c_str()) != 0) {
      error = errno;
    } else {
      powerCutRenamed(r.temporary.c_str(), r.target.c_str());
      // The temporary name is gone, so hostReplaceAbandon below must not unlink it. If the
      // directory sync then fails, the error is returned although the target is already the new
      // file.
      r.temporary.clear();
      error = hostSyncDirectoryOf(r.target);
    }
  }
  // Runs on success too, where it has nothing to close or remove and just resets the structure.
  hostReplaceAbandon(r);
  return error;
}

void hostReplaceAbandon(HostReplacement& r) {
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
  // After a cut nothing reaches the disk, so neither does this removal.
  if (!r.temporary.empty() && !powerCutHappened()) {
    powerCutRemoved(r.temporary.c_str());
    unlink(r.temporary.c_str());
  }
  r = HostReplacement();
}

std::string hostDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The root needs its own case: for "/file" the part before the slash is empty.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
