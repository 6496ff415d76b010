#pragma once
// Files that hold a secret or TLS material (a password, a token, a key, a
// certificate), read once at the start. A failure names the option and the
// path with the system's reason, never what the file holds.

#include <cstddef>
#include <string>

/// More is no password, token or PEM file (and /dev/zero no endless read).
constexpr size_t SECRET_FILE_MAX_BYTES = 4u << 20;

/// Reads the file option names into text; false with the reason as
/// "OPTION PATH: cannot be read: REASON" or "OPTION PATH: is empty".
bool gatewayReadSecretFile(const char* option, const std::string& path, std::string& text,
                           std::string& reason);
/// Checks a file that a library reads itself later (at each connection):
/// it can be opened and read and is not empty; a pipe is not read. The
/// reasons as for gatewayReadSecretFile.
bool gatewayCheckSecretFile(const char* option, const std::string& path, std::string& reason);
/// The first line of text, without its line end.
std::string gatewayFirstLine(const std::string& text);
