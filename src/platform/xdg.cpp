/*
 * Derives directories from the environment and vets the private one. The first two functions only
 * build strings; xdgPreparePrivateDirectory makes the one change on disk, a mkdir, and then checks
 * what really lies at the path.
 */
#include "platform/xdg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string xdgBaseDirectory(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/" + fallback;
  return "";
}

std::string xdgLinkDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/kvor";
  // The uid keeps users apart in the shared /tmp.
  return "/tmp/kvor-" + std::to_string(static_cast<unsigned>(getuid()));
}

bool xdgPreparePrivateDirectory(const std::string& path, std::string& reason) {
  // EEXIST is no failure yet: an existing entry goes through the same checks as one just made.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // lstat: a symbolic link in a shared directory may lead anywhere.
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(s.st_mode)) {
    reason = path + " is a symbolic link, not a directory of its own";
    return false;
  }
  if (!S_ISDIR(s.st_mode)) {
    reason = path + " is not a directory";
    return false;
  }
  if (s.st_uid != getuid()) {
    reason = path + " belongs to another user (uid " + std::to_string(s.st_uid) + ")";
    return false;
  }
  // One bit for group or others is enough: 0750 & 077 is 050. The mode is reported, not changed.
  if ((s.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
    reason = path + " is open to other users (mode " + mode + ", 0700 wanted)";
    return false;
  }
  return true;
}
