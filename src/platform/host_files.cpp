#include "platform/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/replace.h"

bool hostReadFile(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t n;
  bytes.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

bool hostWriteFileWhole(const std::string& path, const std::string& bytes, std::string& reason) {
  reason.clear();
  if (path == "-") {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (std::fflush(stdout) == 0 && ok) return true;
    reason = std::strerror(errno);
    return false;
  }
  HostReplacement replacement;
  int error = hostReplaceOpen(path, replacement);
  if (error == 0) error = hostReplaceWrite(replacement, bytes.data(), bytes.size());
  if (error == 0) {
    error = hostReplaceCommit(replacement);
  } else {
    hostReplaceAbandon(replacement);
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

bool hostWriteFileWhole(const std::string& path, const std::string& bytes) {
  std::string reason;
  return hostWriteFileWhole(path, bytes, reason);
}

bool hostWriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool hostIsDirectory(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool hostSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string hostMakeScratchDirectory(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr) return "";
  return name.data();
}

void hostRemoveScratch(const std::string& directory, const std::string& file) {
  if (directory.empty()) return;
  std::remove(file.c_str());
  rmdir(directory.c_str());
}
