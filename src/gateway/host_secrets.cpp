/*
 * Reads small secret files into memory or checks them for a later reader, and puts the option and
 * path before each reason.
 */
#include "gateway/host_secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_files.h"

bool gatewayReadSecretFile(const char* option, const std::string& path, std::string& text,
                           std::string& reason) {
  text.clear();
  const std::string where = std::string(option) + " " + path + ": ";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = where + "cannot be read: " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    // A read may return fewer bytes than asked, so the loop runs until 0 marks the end; one broken
    // off by a signal is repeated.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = where + "cannot be read: " + std::strerror(errno);
      close(fd);
      text.clear();
      return false;
    }
    if (n == 0) break;
    // Tested before appending, so text never grows past 4 MiB; on failure it is cleared and holds
    // no partial secret.
    if (text.size() + static_cast<size_t>(n) > SECRET_FILE_MAX_BYTES) {
      reason = where + "cannot be read: longer than " + std::to_string(SECRET_FILE_MAX_BYTES >> 20) + " MiB";
      close(fd);
      text.clear();
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (text.empty()) {
    reason = where + "is empty";
    return false;
  }
  return true;
}

bool gatewayCheckSecretFile(const char* option, const std::string& path, std::string& reason) {
  if (hostCheckReadableFile(path, reason)) return true;
  reason = std::string(option) + " " + path + ": " + reason;
  return false;
}

std::string gatewayFirstLine(const std::string& text) {
  // "abc\r\n" gives "abc"; without a line end the whole text is returned.
  return text.substr(0, text.find_first_of("\r\n"));
}
