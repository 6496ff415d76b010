// Arbitrary bytes as DOS paths for the file services on a temporary drive.
// Beside the drive lies a sentinel directory, and inside the drive links lead
// to it: after every input the sentinel must be exactly as it was and nothing
// may have appeared beside the drive.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Both drive and sentinel lie directly in base, so anything that escapes by going one level up
// shows in the listing of base.
fs::path base, drive, sentinel;
// Counts successful creations and writes since the drive was last built; writing the same file
// twice counts twice.
int creations = 0;

void writeFile(const fs::path& path, const char* text) {
  std::ofstream(path) << text;
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
  return out;
}

// Can be called again at any time: remove_all deletes the links themselves, not what they point
// to, so the sentinel survives a rebuild.
void makeDrive() {
  fs::remove_all(drive);
  fs::create_directories(drive / "DATA" / "SUB");
  writeFile(drive / "DATA" / "X.KDT", "x");
  writeFile(drive / "lower.txt", "l");
  fs::create_directory_symlink(sentinel, drive / "OUT");
  fs::create_symlink(sentinel / "SENTINEL.TXT", drive / "LEAK.TXT");
  // The target does not exist. A create that followed this link would make NEW.TXT appear in the
  // sentinel directory, where the name check finds it.
  fs::create_symlink(sentinel / "NEW.TXT", drive / "DANGLE.TXT");
  // Relative targets are resolved from the directory that holds the link, so UP in DATA and UPUP
  // in DATA/SUB both lead to the drive's root: loops, but inside the drive.
  fs::create_directory_symlink("..", drive / "DATA" / "UP");
  fs::create_directory_symlink("../..", drive / "DATA" / "SUB" / "UPUP");
  creations = 0;
}

void setUp() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/kvor-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  base = pattern;
  drive = base / "drive";
  sentinel = base / "outside";
  fs::create_directories(sentinel);
  writeFile(sentinel / "SENTINEL.TXT", "sentinel");
  makeDrive();
  dosMapDrive('C', drive.c_str());
  // Exit handlers do not run after abort, so a failed check leaves the directory behind for
  // inspection.
  std::atexit([] { fs::remove_all(base); });
}

void checkSentinel() {
  if (names(base) != std::set<std::string>{"drive", "outside"}) std::abort();
  if (names(sentinel) != std::set<std::string>{"SENTINEL.TXT"}) std::abort();
  std::ifstream in(sentinel / "SENTINEL.TXT");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  if (content != "sentinel") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setUp();
    ready = true;
  }
  if (size < 1) return 0;
  // One byte chooses the operation and its options. For example 0x91 is 145: 145 % 5 = 0 opens,
  // (145 >> 3) % 4 = 2 is the mode, and the set top bit asks for a write.
  uint8_t selector = data[0];
  std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  path = path.c_str();  // up to the first NUL, as a program's string would be

  uint16_t handle = 0;
  switch (selector % 5) {
    case 0:
      if (dosOpen(path.c_str(), (selector >> 3) % 4, handle) == DOS_OK) {
        uint8_t buffer[16];
        uint16_t done;
        dosRead(handle, buffer, sizeof buffer, done);
        if ((selector & 0x80) && dosWrite(handle, "w", 1, done) == DOS_OK) creations++;
        dosClose(handle);
      }
      break;
    case 1: {
      DosFindData found;
      uint16_t result = dosFindFirst(path.c_str(), selector & 0x3F, found);
      for (int i = 0; result == DOS_OK && i < 64; i++) {
        // A DOS name has at most 8 characters, a dot and 3 more, which makes 12.
        if (std::strlen(found.name) > 12) std::abort();
        result = dosFindNext(found);
      }
      break;
    }
    case 2:
      if (dosCreate(path.c_str(), 0, handle) == DOS_OK) {
        uint16_t done;
        dosWrite(handle, "c", 1, done);
        dosClose(handle);
        creations++;
      }
      break;
    case 3:
      if (dosMakeDirectory(path.c_str()) == DOS_OK) creations++;
      break;
    case 4:
      dosSetCurrentDirectory(path.c_str());
      break;
  }
  checkSentinel();
  // Keeps the drive from growing without end over a long run. The file services are reset before
  // the directory under them is deleted, and the drive is mapped again afterwards.
  if (creations > 200) {
    dosResetFiles();
    makeDrive();
    dosMapDrive('C', drive.c_str());
  }
  return 0;
}
