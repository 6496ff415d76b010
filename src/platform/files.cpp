// DOS file services over host directories. Every path is resolved component
// by component against fresh host listings, so that case-insensitive 8.3 names
// map onto host names and nothing outside a drive's directory is reachable.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/power_cut.h"
#include "platform/replace.h"

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr int MAX_OPEN_FILES = 20;
// DOS keeps handles 0 to 4 for the standard devices, so the 20 slots here are handles 5 to 24.
constexpr uint16_t FIRST_HANDLE = 5;
constexpr int SEARCH_SLOTS = 16;
constexpr size_t MAX_PATH_BYTES = 127;
// Longest current directory, without drive and leading backslash.
constexpr size_t MAX_DIRECTORY_BYTES = 63;
// The largest value that stays positive for a caller holding the size in a signed 32-bit number.
constexpr uint32_t FREE_SPACE_LIMIT = 0x7FFFFFFF;

// State of one drive letter. root is refreshed by checkDrive and is out of date until that has
// run; current holds normalised upper-case components, an empty list being the root. mapping
// changes whenever the letter is mapped again, which lets an open handle notice that its drive is
// no longer the same one.
struct Drive {
  bool mapped = false;
  bool notReady = false;
  bool full = false;                 // no free space left (tests)
  std::string given;                 // host directory as mapped
  std::string root;                  // the same with links resolved, at the last check
  std::vector<std::string> current;  // DOS components of the current directory
  uint32_t mapping = 0;              // which mapping of the letter this is
};

// One slot of the handle table; fd below 0 marks it free. For a replacement, hostPath is the
// temporary file, and closing goes through the replacement functions instead of a plain close of
// fd. Slots are reset as a whole when a handle ends, so flags do not leak into the next opening.
struct OpenFile {
  int fd = -1;
  uint8_t mode = 0;
  int drive = -1;
  uint32_t driveMapping = 0;
  uint32_t opening = 0;  // unique to this opening of a handle
  std::string hostPath;
  bool nameToSync = false;  // made by dosCreate, its directory not synced since
  bool replacing = false;
  HostReplacement replacement;
};

struct FoundEntry {
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  std::string name;
};

// The remaining results of a dosFindFirst. generation 0 marks a free slot. owner is compared as an
// address and not dereferenced, so it may outlive the caller's structure; lastUse is a counter
// value, not a time, and ranks searches when one has to give way.
struct Search {
  const DosFindData* owner = nullptr;
  uint32_t generation = 0;
  uint64_t lastUse = 0;
  std::vector<FoundEntry> entries;
  size_t next = 0;
};

struct FileState {
  Drive drives[DRIVE_COUNT];
  OpenFile files[MAX_OPEN_FILES];
  Search searches[SEARCH_SLOTS];
  uint32_t searchGeneration = 0;
  uint64_t searchClock = 0;
  // Drives count from 0 here, so 2 is C:.
  uint8_t currentDrive = 2;
  CriticalErrorHandler criticalHandler = nullptr;
  uint8_t singleFloppyDrive = 0;
};

FileState state;

// Runs the handler, if one is set, and then gives a general failure whatever the handler did: the
// operation is not retried here.
uint16_t criticalError(uint8_t code) {
  if (state.criticalHandler) state.criticalHandler(code);
  return DOS_GENERAL_FAILURE;
}

// DOS error for a failed host call.
uint16_t hostError(int error, uint16_t notFound = DOS_FILE_NOT_FOUND) {
  // Translation has a side effect: a read-only file system and errors not listed, such as EIO, run
  // the critical-error handler. It must therefore be called once for a failure, and not just to
  // inspect a code. For ENOENT the caller chooses between a missing file and a missing path.
  switch (error) {
    case ENOENT:
      return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return DOS_TOO_MANY_FILES;
    case EROFS:
      return criticalError(CRITICAL_WRITE_PROTECT);
    case EACCES:
    case EPERM:
    case EEXIST:
    case ELOOP:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case EINVAL:
    case ETXTBSY:
    case EXDEV:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case ENXIO:
    case EAGAIN:
      return DOS_ACCESS_DENIED;
    default:
      return criticalError(CRITICAL_GENERAL_FAILURE);
  }
}

// ---- Names -------------------------------------------------------------

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be excluded first.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Checks an 8.3 name and gives its upper-case form. A typed name may end in a
// dot ("NAME." is "NAME"); a host name may not, since it would not round-trip.
bool normaliseName(std::string_view in, bool wildcards, bool trailingDotAllowed, std::string& out) {
  // The split is at the first dot, and a second one is then found in the extension: "A.B.C" has
  // the extension "B.C" and is refused. "." and ".." have an empty name and are refused too, so
  // callers deal with them beforehand. out is written only when the name is accepted.
  size_t dot = in.find('.');
  std::string_view name = in.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : in.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  if (dot != std::string_view::npos && ext.empty() && !trailingDotAllowed) return false;
  for (std::string_view part : {name, ext}) {
    for (char c : part) {
      if (!isNameChar(c) && !(wildcards && (c == '*' || c == '?'))) return false;
    }
  }
  out.clear();
  for (char c : name) out += upperAscii(c);
  if (!ext.empty()) {
    out += '.';
    for (char c : ext) out += upperAscii(c);
  }
  return true;
}

bool isDeviceName(const std::string& upperName) {
  // The extension does not count: "CON.TXT" is the device CON, as in DOS.
  std::string base = upperName.substr(0, upperName.find('.'));
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* device : devices) {
    if (base == device) return true;
  }
  return false;
}

// The DOS name under which a host entry is visible, or false when it is not.
bool hostToDosName(const char* host, std::string& dos) {
  // Dot files, names longer than 8 + 1 + 3 characters and device names stay invisible. A host file
  // called "nul.txt" thus cannot be reached, just as a DOS path cannot name it.
  if (host[0] == '.') return false;
  if (std::strlen(host) > 12) return false;
  if (!normaliseName(host, false, false, dos)) return false;
  return !isDeviceName(dos);
}

// The 11-byte directory-entry form: name padded to 8, extension padded to 3.
// In a pattern "*" fills the rest of its field with "?".
struct NameTemplate {
  char bytes[11];
};

NameTemplate makeTemplate(const std::string& name) {
  NameTemplate t;
  std::memset(t.bytes, ' ', sizeof t.bytes);
  // Splitting these at the dot would leave an empty name, so the dots are stored as they are, and
  // "." and ".." can be told apart.
  if (name == "." || name == "..") {
    std::memcpy(t.bytes, name.data(), name.size());
    return t;
  }
  size_t dot = name.find('.');
  std::string part[2] = {name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1)};
  int base[2] = {0, 8};
  int width[2] = {8, 3};
  for (int f = 0; f < 2; f++) {
    for (int i = 0; i < width[f] && i < static_cast<int>(part[f].size()); i++) {
      if (part[f][i] == '*') {
        for (int j = i; j < width[f]; j++) t.bytes[base[f] + j] = '?';
        break;
      }
      t.bytes[base[f] + i] = part[f][i];
    }
  }
  return t;
}

bool templateMatches(const NameTemplate& pattern, const NameTemplate& name) {
  for (int i = 0; i < 11; i++) {
    // "?" also matches the blank padding: "A?.TXT" finds "A.TXT" as well as "AB.TXT".
    if (pattern.bytes[i] != '?' && pattern.bytes[i] != name.bytes[i]) return false;
  }
  return true;
}

// ---- Paths -------------------------------------------------------------

enum class PathKind {
  File,       // an existing file or directory entry
  NewFile,    // a name to be created
  Directory,  // a directory; a trailing backslash or "C:" names the directory itself
  Pattern,    // a search pattern; the last component may hold wildcards
};

// A path after its dots are worked out. An empty name stands for the root, which has no directory
// entry of its own; otherwise name is an entry in the directory that dirs leads to.
struct ParsedPath {
  int drive = 0;
  std::vector<std::string> dirs;  // from the drive root
  std::string name;               // empty: the drive root itself
};

// Works on the text alone and does not look at the host, so a result may name something that does
// not exist. With DATA as the current directory of C:, "C:..\LOG\A.TXT" gives drive 2, dirs LOG
// and name A.TXT.
uint16_t parsePath(const char* path, PathKind kind, ParsedPath& out) {
  // The same malformed last component is reported differently by use: denied when creating, path
  // not found for a directory, file not found otherwise.
  uint16_t badLast = kind == PathKind::NewFile     ? DOS_ACCESS_DENIED
                     : kind == PathKind::Directory ? DOS_PATH_NOT_FOUND
                                                   : DOS_FILE_NOT_FOUND;
  if (path == nullptr) return DOS_PATH_NOT_FOUND;
  // Reads at most 128 bytes, so an overlong or unterminated string is refused without being
  // scanned further.
  size_t length = strnlen(path, MAX_PATH_BYTES + 1);
  if (length > MAX_PATH_BYTES) return DOS_PATH_NOT_FOUND;
  std::string_view rest(path, length);
  out.drive = state.currentDrive;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = upperAscii(rest[0]);
    if (letter < 'A' || letter > 'Z') return DOS_PATH_NOT_FOUND;
    out.drive = letter - 'A';
    rest.remove_prefix(2);
  }
  bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (rooted) rest.remove_prefix(1);
  std::vector<std::string_view> parts;
  for (;;) {
    size_t sep = rest.find_first_of("\\/");
    parts.push_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  // A path without a leading separator starts from the current directory of the drive it names,
  // which need not be the current drive.
  out.dirs = rooted ? std::vector<std::string>() : state.drives[out.drive].current;
  out.name.clear();
  // Handles the components before the last. Empty ones, as in "A\\B", fail in normaliseName and
  // make the path invalid.
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!out.dirs.empty()) out.dirs.pop_back();  // ".." at the root stays there
      continue;
    }
    std::string name;
    if (!normaliseName(part, false, true, name) || isDeviceName(name)) return DOS_PATH_NOT_FOUND;
    out.dirs.push_back(name);
  }
  std::string_view last = parts.back();
  bool dots = last == "." || last == "..";
  if (kind == PathKind::Pattern) {
    if (last.empty()) return DOS_PATH_NOT_FOUND;
    // A pattern of "." or ".." is kept as a name, so that dosFindFirst can match it against the
    // dot entries of a subdirectory.
    if (dots) {
      out.name = std::string(last);
      return DOS_OK;
    }
  } else if (last.empty() || dots) {
    // A trailing separator, or a drive letter alone, is accepted where a directory is meant and
    // nowhere else. "." and ".." pass for files too and lead to a directory, which the callers
    // then judge.
    if (last.empty() && kind != PathKind::Directory) return badLast;
    if (last == ".." && !out.dirs.empty()) out.dirs.pop_back();
    // The directory is given as an entry of its parent: "C:\A\B\" yields dirs A and name B. At the
    // root nothing is taken off and name stays empty.
    if (!out.dirs.empty()) {
      out.name = out.dirs.back();
      out.dirs.pop_back();
    }
    return DOS_OK;
  }
  if (!normaliseName(last, kind == PathKind::Pattern, true, out.name)) return badLast;
  if (isDeviceName(out.name)) return DOS_ACCESS_DENIED;
  return DOS_OK;
}

// The character after the prefix must be a separator, or "/home/dos2" would count as inside
// "/home/dos". "/" is handled first because it already ends in the separator that this test looks
// for.
bool insideRoot(const std::string& real, const std::string& root) {
  if (root == "/") return true;
  return real.size() >= root.size() && real.compare(0, root.size(), root) == 0 &&
         (real.size() == root.size() || real[root.size()] == '/');
}

// A visible host entry. For a link that stays inside the drive, info describes its target;
// entryPath still names the link. Removing and renaming use entryPath, opening uses realPath.
struct HostEntry {
  std::string dosName;
  std::string hostName;
  std::string entryPath;  // the directory entry itself
  std::string realPath;   // what it leads to (differs for a symbolic link)
  struct stat info;
  bool refused = false;  // a link out of the drive, or a dangling one
};

// Lists the visible entries of a host directory whose DOS names match the
// template. Of host names that differ only in case, the upper-case one (or
// else the first in byte order) is the visible one. Returns 0 or an errno.
int listDirectory(const std::string& dir, const std::string& root, const NameTemplate& pattern,
                  std::vector<HostEntry>& out) {
  out.clear();
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return errno;
  std::vector<HostEntry> candidates;
  for (;;) {
    // readdir returns null both at the end and on failure. errno tells them apart, but only if it
    // was cleared before the call.
    errno = 0;
    dirent* entry = readdir(handle);
    if (entry == nullptr) {
      int error = errno;
      closedir(handle);
      if (error != 0) return error;
      break;
    }
    HostEntry found;
    // Names are filtered before anything is examined on disk, so a lookup of one name does not
    // stat the whole directory.
    if (!hostToDosName(entry->d_name, found.dosName)) continue;
    if (!templateMatches(pattern, makeTemplate(found.dosName))) continue;
    found.hostName = entry->d_name;
    candidates.push_back(std::move(found));
  }
  // Brings equal DOS names together with the preferred host name first. From "readme", "Readme"
  // and "README" the last is taken, as it equals the DOS name; without it "Readme" comes before
  // "readme".
  std::sort(candidates.begin(), candidates.end(), [](const HostEntry& a, const HostEntry& b) {
    if (a.dosName != b.dosName) return a.dosName < b.dosName;
    bool aExact = a.hostName == a.dosName, bExact = b.hostName == b.dosName;
    if (aExact != bExact) return aExact;
    return a.hostName < b.hostName;
  });
  for (HostEntry& candidate : candidates) {
    // The comparison is with the last entry accepted. If the preferred host name vanished or was
    // no file, the next spelling of the same DOS name takes its place.
    if (!out.empty() && out.back().dosName == candidate.dosName) continue;
    candidate.entryPath = dir + "/" + candidate.hostName;
    if (lstat(candidate.entryPath.c_str(), &candidate.info) != 0) continue;  // vanished meanwhile
    candidate.realPath = candidate.entryPath;
    // A link is followed here once, and its final target must lie inside the drive's root. A
    // refused link stays in the list, so that a lookup can answer "access denied" and a new file
    // is not created under its name.
    if (S_ISLNK(candidate.info.st_mode)) {
      char* real = realpath(candidate.entryPath.c_str(), nullptr);
      if (real == nullptr) {
        candidate.refused = true;
      } else {
        candidate.realPath = real;
        std::free(real);
        if (!insideRoot(candidate.realPath, root) ||
            stat(candidate.realPath.c_str(), &candidate.info) != 0) {
          candidate.refused = true;
        }
      }
    }
    // Tested after links are followed, so a link to a device is dropped as well.
    if (!candidate.refused && !S_ISREG(candidate.info.st_mode) &&
        !S_ISDIR(candidate.info.st_mode)) {
      continue;  // devices, pipes and sockets are not files to DOS
    }
    out.push_back(std::move(candidate));
  }
  return 0;
}

enum class Lookup { Found, NotFound, Refused, Failed };

// dosName holds no wildcards here, and listDirectory drops duplicates, so there is at most one
// match. error is set when the directory itself could not be read; entry is filled for Found and
// Refused.
Lookup lookupEntry(const std::string& dir, const std::string& root, const std::string& dosName,
                   HostEntry& entry, int& error) {
  std::vector<HostEntry> entries;
  error = listDirectory(dir, root, makeTemplate(dosName), entries);
  if (error != 0) return Lookup::Failed;
  if (entries.empty()) return Lookup::NotFound;
  entry = std::move(entries.front());
  return entry.refused ? Lookup::Refused : Lookup::Found;
}

// A mapped, ready drive whose directory can be read, or the critical error.
// The directory is resolved anew each time: it may appear, vanish or be
// replaced on the host while the program runs.
uint16_t checkDrive(int drive) {
  // A number outside the table is a plain error without the handler; an unmapped or unready drive
  // is a critical error, as with an empty floppy drive.
  if (drive < 0 || drive >= DRIVE_COUNT) return DOS_INVALID_DRIVE;
  Drive& d = state.drives[drive];
  if (!d.mapped || d.notReady || powerCutHappened()) return criticalError(CRITICAL_DRIVE_NOT_READY);
  char* real = realpath(d.given.c_str(), nullptr);
  if (real == nullptr) return criticalError(CRITICAL_DRIVE_NOT_READY);
  // Path lookups compare links against this root, so checkDrive has to run before
  // resolveDirectories or listDirectory use the drive.
  d.root = real;
  std::free(real);
  struct stat info;
  if (stat(d.root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      access(d.root.c_str(), R_OK | X_OK) != 0) {
    return criticalError(CRITICAL_DRIVE_NOT_READY);
  }
  return DOS_OK;
}

// Host directories of the root and of each component below it.
uint16_t resolveDirectories(int drive, const std::vector<std::string>& dirs,
                            std::vector<std::string>& hostDirs) {
  const std::string& root = state.drives[drive].root;
  // The root is element 0 and each component adds one, so dirs A and B give three directories. The
  // last is the one asked for and the one before it its parent, on which dosFindFirst relies for
  // "..".
  hostDirs.assign(1, root);
  for (const std::string& component : dirs) {
    HostEntry entry;
    int error = 0;
    switch (lookupEntry(hostDirs.back(), root, component, entry, error)) {
      case Lookup::Failed:
        return hostError(error, DOS_PATH_NOT_FOUND);
      case Lookup::NotFound:
        return DOS_PATH_NOT_FOUND;
      case Lookup::Refused:
        return DOS_ACCESS_DENIED;
      case Lookup::Found:
        break;
    }
    // A file in the middle of a path is "path not found", not an access error.
    if (!S_ISDIR(entry.info.st_mode)) return DOS_PATH_NOT_FOUND;
    // The resolved path is carried on, so the next component is looked up in the link's target.
    hostDirs.push_back(entry.realPath);
  }
  return DOS_OK;
}

struct Target {
  ParsedPath parsed;
  std::string dirHost;  // host directory that holds the entry
  bool isRoot = false;
  bool exists = false;
  bool refused = false;
  HostEntry entry;
};

// Parses, checks the drive, walks the directories and looks up the last name, in that order,
// because each step needs the one before. A missing last name is not an error: the result is
// DOS_OK with exists false, and callers must test exists, refused and isRoot themselves.
uint16_t locate(const char* path, PathKind kind, Target& target) {
  uint16_t result = parsePath(path, kind, target.parsed);
  if (result != DOS_OK) return result;
  result = checkDrive(target.parsed.drive);
  if (result != DOS_OK) return result;
  std::vector<std::string> hostDirs;
  result = resolveDirectories(target.parsed.drive, target.parsed.dirs, hostDirs);
  if (result != DOS_OK) return result;
  target.dirHost = hostDirs.back();
  if (target.parsed.name.empty()) {
    target.isRoot = target.exists = true;
    // The root has no name to look up, so its entry is filled in by hand for callers that go on to
    // read info.
    target.entry.realPath = target.entry.entryPath = target.dirHost;
    if (stat(target.dirHost.c_str(), &target.entry.info) != 0) return hostError(errno);
    return DOS_OK;
  }
  int error = 0;
  switch (lookupEntry(target.dirHost, state.drives[target.parsed.drive].root, target.parsed.name,
                      target.entry, error)) {
    case Lookup::Failed:
      return hostError(error, DOS_PATH_NOT_FOUND);
    case Lookup::NotFound:
      break;
    case Lookup::Refused:
      // A refused link counts as existing, which keeps callers from treating its name as free.
      target.exists = target.refused = true;
      break;
    case Lookup::Found:
      target.exists = true;
      break;
  }
  return DOS_OK;
}

// ---- Entries -----------------------------------------------------------

bool hostReadOnly(const struct stat& info) {
  // The owner's write bit alone decides, whoever runs the program; the host may still refuse the
  // write later.
  return (info.st_mode & S_IWUSR) == 0;
}

uint8_t dosAttributes(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return DOS_ATTR_DIRECTORY;
  // Other files carry the archive bit throughout, since the host keeps no such mark. Directories
  // return above and do not show as read-only.
  return static_cast<uint8_t>(DOS_ATTR_ARCHIVE | (hostReadOnly(info) ? DOS_ATTR_READONLY : 0));
}

// Packs local time in the DOS layout: year since 1980, month and day; hour, minute and seconds
// halved. 15 March 2024, 13:45:30 gives date 44*512 + 3*32 + 15 = 22639 and time 13*2048 + 45*32 +
// 15 = 28079. Odd seconds are rounded down.
void packTime(time_t when, uint16_t& date, uint16_t& time) {
  struct tm local;
  // Earlier times, and those that cannot be converted, become 1 January 1980, midnight: the lowest
  // valid date, since month and day start at 1.
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  // The year field has 7 bits and ends at 1980 + 127 = 2107; later times are held at its last
  // moment, 23:59:58.
  if (local.tm_year > 207) {
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                               local.tm_mday);
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// DOS sizes have 32 bits. A larger file reports 4294967295 instead of a wrapped small number.
uint32_t clampSize(off_t size) {
  if (size < 0) return 0;
  return static_cast<uint64_t>(size) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

FoundEntry foundEntry(const std::string& name, const struct stat& info) {
  FoundEntry found;
  found.name = name;
  found.attributes = dosAttributes(info);
  found.size = S_ISDIR(info.st_mode) ? 0 : clampSize(info.st_size);
  packTime(info.st_mtime, found.date, found.time);
  return found;
}

void fillFindData(DosFindData& data, const FoundEntry& found) {
  data.attributes = found.attributes;
  data.time = found.time;
  data.date = found.date;
  data.size = found.size;
  // Clearing first removes the rest of a longer name from the previous result, and copying one
  // byte less than the field keeps the terminator.
  std::memset(data.name, 0, sizeof data.name);
  std::memcpy(data.name, found.name.data(), std::min(found.name.size(), sizeof data.name - 1));
}

// Turns a handle into its slot, or null when it is out of range or not open. The calls that take a
// handle go through here, so a closed handle gives an error instead of touching a slot at random.
OpenFile* fileOf(uint16_t handle) {
  if (handle < FIRST_HANDLE || handle >= FIRST_HANDLE + MAX_OPEN_FILES) return nullptr;
  OpenFile& file = state.files[handle - FIRST_HANDLE];
  return file.fd >= 0 ? &file : nullptr;
}

int freeFileSlot() {
  for (int i = 0; i < MAX_OPEN_FILES; i++) {
    if (state.files[i].fd < 0) return i;
  }
  return -1;
}

// Opens an existing regular file without following a last-moment link and
// without blocking on anything that is not a file.
uint16_t openHost(const std::string& path, int flags, mode_t permissions, int& fd) {
  // The path was already resolved, so a link found here was put in since and makes the open fail
  // with ELOOP, which becomes "access denied". Non-blocking mode keeps the open from waiting on a
  // pipe.
  fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, permissions);
  if (fd < 0) return hostError(errno);
  struct stat info;
  // The check is made on the open descriptor, since the name could lead elsewhere by now.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    fd = -1;
    return DOS_ACCESS_DENIED;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return DOS_OK;
}

// Fills a slot that the caller found free and gives its handle number. opening is counted up for
// each installed handle, so a reused handle number can be told from its earlier use. Fields it
// does not set keep the values of the reset slot; callers set nameToSync or replacing afterwards.
uint16_t installHandle(int slot, int fd, uint8_t mode, int drive, uint16_t& handle,
                       const std::string& hostPath = std::string()) {
  state.files[slot].fd = fd;
  state.files[slot].mode = mode;
  state.files[slot].drive = drive;
  state.files[slot].driveMapping = drive >= 0 ? state.drives[drive].mapping : 0;
  static uint32_t openings = 0;
  state.files[slot].opening = ++openings;
  state.files[slot].hostPath = hostPath;
  handle = static_cast<uint16_t>(FIRST_HANDLE + slot);
  return DOS_OK;
}

void releaseSearch(Search& search) {
  search.owner = nullptr;
  search.entries.clear();
  // clear alone would keep the memory of a long listing in the idle slot.
  search.entries.shrink_to_fit();
  search.next = 0;
  search.generation = 0;
}

Search* searchOf(uint32_t id) {
  // The low byte of an id is the slot plus 1, the rest its generation: slot 3 in generation 5 is
  // 5*256 + 4 = 1284. An id of 0 wraps to a huge slot number and is refused by the range test. The
  // generation test catches ids whose slot has since gone to another search.
  uint32_t slot = (id & 0xFF) - 1;
  if (slot >= SEARCH_SLOTS) return nullptr;
  Search& search = state.searches[slot];
  if (search.generation == 0 || search.generation != id >> 8) return nullptr;
  return &search;
}

// The slot for a new search: the one this find data already had, a free one,
// or else the search unused the longest.
int takeSearchSlot(const DosFindData* owner) {
  int chosen = -1;
  for (int i = 0; i < SEARCH_SLOTS; i++) {
    if (state.searches[i].generation != 0 && state.searches[i].owner == owner) chosen = i;
  }
  for (int i = 0; chosen < 0 && i < SEARCH_SLOTS; i++) {
    if (state.searches[i].generation == 0) chosen = i;
  }
  // DOS has no call to end a search early, so abandoned ones fill the table. Evicting one makes
  // its next dosFindNext report that there are no more files.
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < SEARCH_SLOTS; i++) {
      if (state.searches[i].lastUse < state.searches[chosen].lastUse) chosen = i;
    }
  }
  releaseSearch(state.searches[chosen]);
  return chosen;
}

// With A\B current, A and A\B count, while A\B\C and X do not. The components are normalised to
// upper case, so comparing them directly is enough.
bool isCurrentOrAbove(int drive, const std::vector<std::string>& components) {
  const std::vector<std::string>& current = state.drives[drive].current;
  return components.size() <= current.size() &&
         std::equal(components.begin(), components.end(), current.begin());
}

int driveIndex(uint8_t drive) {
  // 0 means the current drive, 1 is A: and so on; the table counts from 0.
  return drive == 0 ? state.currentDrive : drive - 1;
}

}  // namespace

// ---- Drive map ---------------------------------------------------------

void dosMapDrive(char letter, const char* hostDirectory) {
  // A new mapping starts from a blank drive: its current directory is the root and the test
  // switches are off. Open handles keep their descriptors, but their mapping number no longer
  // fits, so dosHandleStillThere denies them. Whether the host directory exists is left to
  // checkDrive. A null directory unmaps the letter.
  char upper = upperAscii(letter);
  if (upper < 'A' || upper > 'Z') return;
  Drive& d = state.drives[upper - 'A'];
  static uint32_t mappings = 0;
  d = Drive();
  d.mapping = ++mappings;
  if (hostDirectory == nullptr) return;
  d.mapped = true;
  d.given = hostDirectory;
}

void dosSetDriveFull(char letter, bool full) {
  char upper = upperAscii(letter);
  if (upper >= 'A' && upper <= 'Z') state.drives[upper - 'A'].full = full;
}

void dosSetDriveNotReady(char letter, bool notReady) {
  char upper = upperAscii(letter);
  if (upper >= 'A' && upper <= 'Z') state.drives[upper - 'A'].notReady = notReady;
}

bool dosDriveMapped(char letter) {
  char upper = upperAscii(letter);
  return upper >= 'A' && upper <= 'Z' && state.drives[upper - 'A'].mapped;
}

void dosResetFiles() {
  for (OpenFile& file : state.files) {
    // A replacement is handed to hostReplaceAbandon in place of a plain close, so this test has to
    // come first.
    if (file.replacing) {
      hostReplaceAbandon(file.replacement);
    } else if (file.fd >= 0) {
      close(file.fd);
    }
    file = OpenFile();
  }
  for (Search& search : state.searches) releaseSearch(search);
  // The generation counter is not reset, so ids from before the reset do not match the first new
  // searches. The critical-error handler is kept as well.
  for (Drive& d : state.drives) d = Drive();
  state.currentDrive = 2;
}

void dosSetCriticalErrorHandler(CriticalErrorHandler handler) {
  state.criticalHandler = handler;
}

uint8_t& biosSingleFloppyDrive() {
  return state.singleFloppyDrive;
}

// ---- Handles -----------------------------------------------------------

uint16_t dosOpen(const char* path, uint8_t mode, uint16_t& handle) {
  platformNoteActivity();
  handle = 0;
  uint8_t access = mode & 0x07;  // sharing bits are meaningless to a single program
  // The three access bits allow values up to 7, but those above read-write have no meaning.
  if (access > DOS_OPEN_READWRITE) return DOS_INVALID_FUNCTION;
  // The slot is sought before the path is examined, so a full table is reported even for a bad
  // path. It is not reserved: nothing is taken until installHandle runs.
  int slot = freeFileSlot();
  if (slot < 0) return DOS_TOO_MANY_FILES;
  Target target;
  uint16_t result = locate(path, PathKind::File, target);
  if (result != DOS_OK) return result;
  if (!target.exists) return DOS_FILE_NOT_FOUND;
  if (target.refused || target.isRoot || S_ISDIR(target.entry.info.st_mode)) {
    return DOS_ACCESS_DENIED;
  }
  // Decided from the permission bits, so a read-only file is refused even where the host would let
  // this user write it.
  if (access != DOS_OPEN_READ && hostReadOnly(target.entry.info)) return DOS_ACCESS_DENIED;
  int flags = access == DOS_OPEN_READ ? O_RDONLY : access == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR;
  if (access != DOS_OPEN_READ) powerCutTouch(target.entry.realPath.c_str());
  int fd;
  result = openHost(target.entry.realPath, flags, 0, fd);
  if (result != DOS_OK) return result;
  // Keeps the resolved path, which the later power-cut reports and the directory sync need.
  return installHandle(slot, fd, access, target.parsed.drive, handle, target.entry.realPath);
}

uint16_t dosCreate(const char* path, uint8_t attributes, uint16_t& handle) {
  platformNoteActivity();
  handle = 0;
  int slot = freeFileSlot();
  if (slot < 0) return DOS_TOO_MANY_FILES;
  Target target;
  uint16_t result = locate(path, PathKind::NewFile, target);
  if (result != DOS_OK) return result;
  if (target.isRoot || target.refused) return DOS_ACCESS_DENIED;
  int fd;
  std::string hostPath;
  if (target.exists) {
    if (S_ISDIR(target.entry.info.st_mode) || hostReadOnly(target.entry.info)) {
      return DOS_ACCESS_DENIED;
    }
    hostPath = target.entry.realPath;
    // The gate comes before the open, since O_TRUNC empties the file at once; an error here leaves
    // the old contents.
    if (int error = powerCutGate()) return hostError(error);
    powerCutTouch(hostPath.c_str());
    result = openHost(hostPath, O_RDWR | O_TRUNC, 0, fd);
  } else {
    // Of the attributes only read-only has an effect, and only for a new file. The permissions
    // apply to later openings, so this handle can still write to it.
    mode_t permissions = (attributes & DOS_ATTR_READONLY) ? 0444 : 0666;
    hostPath = target.dirHost + "/" + target.parsed.name;
    if (int error = powerCutGate()) return hostError(error);
    powerCutTouch(hostPath.c_str());
    // O_EXCL makes the open fail if the name has appeared since the lookup. That gives "access
    // denied" instead of opening a file that was never checked.
    result = openHost(hostPath, O_RDWR | O_CREAT | O_EXCL, permissions, fd);
    if (result == DOS_OK) powerCutCreated(hostPath.c_str());
  }
  if (result != DOS_OK) return result;
  installHandle(slot, fd, DOS_OPEN_READWRITE, target.parsed.drive, handle, hostPath);
  // A new name must itself reach the disk, which syncing the file's data does not ensure;
  // dosCommit uses this flag to sync the directory.
  state.files[slot].nameToSync = !target.exists;
  return DOS_OK;
}

// Opens a temporary file to be written in place of the named one. dosReplaceCommit then puts it
// under the name, while dosClose abandons it; a caller that wants its data kept must therefore end
// with the commit. An existing target must be a writable regular file.
uint16_t dosReplaceOpen(const char* path, uint16_t& handle) {
  platformNoteActivity();
  handle = 0;
  int slot = freeFileSlot();
  if (slot < 0) return DOS_TOO_MANY_FILES;
  Target target;
  uint16_t result = locate(path, PathKind::NewFile, target);
  if (result != DOS_OK) return result;
  if (target.isRoot || target.refused) return DOS_ACCESS_DENIED;
  std::string hostPath;
  if (target.exists) {
    if (S_ISDIR(target.entry.info.st_mode) || hostReadOnly(target.entry.info)) {
      return DOS_ACCESS_DENIED;
    }
    // The resolved path is used, so a link is kept and the file it leads to is replaced.
    hostPath = target.entry.realPath;
  } else {
    hostPath = target.dirHost + "/" + target.parsed.name;
    // A device, pipe or socket under the name is no file to DOS: never
    // written into, never replaced.
    struct stat info;
    // The lookup hides such entries and reports the name as missing, so it is tested on the host
    // once more.
    if (lstat(hostPath.c_str(), &info) == 0) return DOS_ACCESS_DENIED;
  }
  OpenFile& file = state.files[slot];
  if (int error = hostReplaceOpen(hostPath, file.replacement)) return hostError(error);
  // The handle is write-only, so dosRead refuses it, and its path is the temporary file's.
  installHandle(slot, file.replacement.fd, DOS_OPEN_WRITE, target.parsed.drive, handle,
                file.replacement.temporary);
  file.replacing = true;
  return DOS_OK;
}

uint16_t dosReplaceCommit(uint16_t handle) {
  platformNoteActivity();
  OpenFile* file = fileOf(handle);
  if (file == nullptr || !file->replacing) return DOS_INVALID_HANDLE;
  // The slot is cleared after success and failure alike, so the handle is gone either way: a
  // failed commit cannot be repeated, and dosClose must not follow.
  const int error = hostReplaceCommit(file->replacement);
  *file = OpenFile();
  return error == 0 ? DOS_OK : hostError(error);
}

uint16_t dosCommit(uint16_t handle) {
  platformNoteActivity();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  // A read-only handle has nothing to sync, and a replacement is dealt with by its own commit.
  if (file->replacing || file->mode == DOS_OPEN_READ) return DOS_OK;
  if (int error = powerCutGate()) return hostError(error);
  if (fdatasync(file->fd) != 0) return hostError(errno);
  powerCutSynced(file->hostPath.c_str());
  // The data is synced first, the name second. The flag is cleared only after the directory sync
  // succeeds, so a failure is tried again at the next dosCommit.
  if (file->nameToSync) {
    if (int error = hostSyncDirectoryOf(file->hostPath)) return hostError(error);
    file->nameToSync = false;
  }
  return DOS_OK;
}

uint32_t dosHandleOpening(uint16_t handle) {
  OpenFile* file = fileOf(handle);
  // 0 is free to mean "not open", because openings are counted from 1.
  return file == nullptr || file->fd < 0 ? 0 : file->opening;
}

// Tells whether a handle kept from earlier still leads to the same opened file. The caller passes
// the number from dosHandleOpening, which exposes a handle closed and given out again.
// Replacements are refused, since they stand for a temporary file.
bool dosHandleStillThere(uint16_t handle, uint32_t opening) {
  OpenFile* file = fileOf(handle);
  if (file == nullptr || file->fd < 0 || file->opening != opening || file->replacing ||
      file->drive < 0)
    return false;
  const Drive& d = state.drives[file->drive];
  // On the host the descriptor would survive a remapped or unready drive, so the drive state has
  // to be compared here.
  if (!d.mapped || d.mapping != file->driveMapping || d.notReady || powerCutHappened())
    return false;
  struct stat info;
  // A deleted file stays readable through its descriptor; a link count of 0 shows that its last
  // name is gone.
  return fstat(file->fd, &info) == 0 && info.st_nlink > 0;
}

uint16_t dosClose(uint16_t handle) {
  platformNoteActivity();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  if (file->replacing) {
    hostReplaceAbandon(file->replacement);
    *file = OpenFile();
    return DOS_OK;
  }
  // The slot is cleared before the host close, so the handle is free even when an error is
  // returned. After EINTR Linux has already released the descriptor, and a second close could hit
  // another file.
  int fd = file->fd;
  *file = OpenFile();
  if (close(fd) != 0 && errno != EINTR) return hostError(errno);
  return DOS_OK;
}

uint16_t dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  platformNoteActivity();
  done = 0;
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  if (file->mode == DOS_OPEN_WRITE) return DOS_ACCESS_DENIED;
  if (powerCutHappened()) return hostError(EIO);
  auto* bytes = static_cast<uint8_t*>(buffer);
  // The host may deliver less than asked, so reading goes on until count is reached or the file
  // ends. DOS_OK with done below count therefore means end of file. If a later part fails, done
  // still tells how much arrived.
  while (done < count) {
    ssize_t got = read(file->fd, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return hostError(errno);
    }
    if (got == 0) break;
    done = static_cast<uint16_t>(done + got);
  }
  return DOS_OK;
}

uint16_t dosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  platformNoteActivity();
  done = 0;
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  if (file->mode == DOS_OPEN_READ) return DOS_ACCESS_DENIED;
  if (int error = powerCutGate()) return hostError(error);
  powerCutTouch(file->hostPath.c_str());
  // The position is remembered to be able to go back to it when the write does not fit.
  off_t start = lseek(file->fd, 0, SEEK_CUR);
  if (start < 0) return hostError(errno);
  // In DOS, writing 0 bytes sets the file's length to the current position, cutting it or
  // extending it.
  if (count == 0) {
    if (ftruncate(file->fd, start) != 0) return hostError(errno);
    return DOS_OK;
  }
  struct stat info;
  if (fstat(file->fd, &info) != 0) return hostError(errno);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // With 100 bytes in the file, a full drive gives a 10-byte write at position 90 room for 10, and
  // one at 100 room for 0.
  const bool driveFull = file->drive >= 0 && state.drives[file->drive].full;
  // A full drive still takes bytes that overwrite what the file holds.
  const uint16_t room = !driveFull ? count
                        : start >= info.st_size
                            ? 0
                            : static_cast<uint16_t>(std::min<off_t>(count, info.st_size - start));
  while (done < room) {
    ssize_t put = write(file->fd, bytes + done, room - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // Running out of space is not an error code in DOS. The loop ends, and the caller sees
      // DOS_OK with done below count.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return hostError(errno);
    }
    done = static_cast<uint16_t>(done + put);
  }
  if (done < count) {
    // A full disk: take back the part that got through, so that a caller
    // which retries later does not leave a torn record in the file.
    if (start + done > info.st_size && ftruncate(file->fd, info.st_size) != 0) {
      return hostError(errno);
    }
    // Puts the position back to where the write began, so a repeated call writes the same record
    // to the same place.
    lseek(file->fd, start, SEEK_SET);
    done = 0;
  }
  return DOS_OK;
}

uint16_t dosSeek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
  platformNoteActivity();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  // Computed in 64 bits, so a 32-bit base plus a signed offset cannot wrap before the range test.
  int64_t target;
  if (whence == DOS_SEEK_SET) {
    target = static_cast<uint32_t>(offset);  // DOS takes the offset from the start unsigned
  } else if (whence == DOS_SEEK_CUR || whence == DOS_SEEK_END) {
    int64_t base;
    if (whence == DOS_SEEK_CUR) {
      base = lseek(file->fd, 0, SEEK_CUR);
      if (base < 0) return hostError(errno);
    } else {
      struct stat info;
      if (fstat(file->fd, &info) != 0) return hostError(errno);
      base = info.st_size;
    }
    target = base + offset;
  } else {
    return DOS_INVALID_FUNCTION;
  }
  // The result has to fit the 32-bit position. A position past the end is allowed. On failure the
  // file position and the caller's variable stay as they were.
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX)) return DOS_INVALID_FUNCTION;
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) return hostError(errno);
  position = static_cast<uint32_t>(target);
  return DOS_OK;
}

uint16_t dosFileLength(uint16_t handle, uint32_t& length) {
  platformNoteActivity();
  length = 0;
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  struct stat info;
  // Asks the host for the size instead of seeking to the end, so the file position does not move.
  if (fstat(file->fd, &info) != 0) return hostError(errno);
  length = clampSize(info.st_size);
  return DOS_OK;
}

uint16_t dosGetFileTime(uint16_t handle, uint16_t& date, uint16_t& time) {
  platformNoteActivity();
  date = time = 0;
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  struct stat info;
  if (fstat(file->fd, &info) != 0) return hostError(errno);
  packTime(info.st_mtime, date, time);
  return DOS_OK;
}

uint16_t dosSetFileTime(uint16_t handle, uint16_t date, uint16_t time) {
  platformNoteActivity();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return DOS_INVALID_HANDLE;
  // The reverse of packTime: date 22639 gives 22639 >> 9 = 44, so 2024, month 3 and day 15. The
  // fields are not checked here; mktime carries values out of range into the neighbouring ones.
  struct tm local = {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // Lets mktime find out whether summer time applied on that date; a fixed value could shift the
  // time by an hour.
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  if (when == static_cast<time_t>(-1)) return DOS_ACCESS_DENIED;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The access time is left alone.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  if (futimens(file->fd, times) != 0) return hostError(errno);
  return DOS_OK;
}

// ---- Names in directories ----------------------------------------------

namespace {

// The opening of every call that changes a name: an existing one (missing:
// the code when it is not there) that is neither refused nor a root, or a
// new one (missing unused) that is neither there already nor a root.
enum class NameUse { Existing, New };
uint16_t locateForChange(const char* path, PathKind kind, NameUse use, uint16_t missing,
                         Target& target) {
  const uint16_t result = locate(path, kind, target);
  if (result != DOS_OK) return result;
  // A refused link has exists set, so it blocks a new name too.
  if (use == NameUse::New) return target.exists || target.isRoot ? DOS_ACCESS_DENIED : DOS_OK;
  if (!target.exists) return missing;
  if (target.refused || target.isRoot) return DOS_ACCESS_DENIED;
  return DOS_OK;
}

}  // namespace

uint16_t dosDelete(const char* path) {
  platformNoteActivity();
  Target target;
  const uint16_t result =
      locateForChange(path, PathKind::File, NameUse::Existing, DOS_FILE_NOT_FOUND, target);
  if (result != DOS_OK) return result;
  if (S_ISDIR(target.entry.info.st_mode) || hostReadOnly(target.entry.info))
    return DOS_ACCESS_DENIED;
  if (int error = powerCutGate()) return hostError(error);
  // The entry itself is removed: for a link, the link goes and its target stays. The read-only
  // test above was made on the target.
  powerCutTouch(target.entry.entryPath.c_str());
  if (unlink(target.entry.entryPath.c_str()) != 0) return hostError(errno);
  powerCutRemoved(target.entry.entryPath.c_str());
  return DOS_OK;
}

uint16_t dosRename(const char* from, const char* to) {
  platformNoteActivity();
  Target source;
  uint16_t result =
      locateForChange(from, PathKind::File, NameUse::Existing, DOS_FILE_NOT_FOUND, source);
  if (result != DOS_OK) return result;
  // The destination is checked for another drive before it is checked as new.
  Target destination;
  result = locate(to, PathKind::NewFile, destination);
  if (result != DOS_OK) return result;
  // The host could move the file between two drives kept on one file system, but a DOS rename
  // stays within its drive.
  if (destination.parsed.drive != source.parsed.drive) return DOS_NOT_SAME_DEVICE;
  // The host's rename would silently replace an existing file, so the name has to be free.
  if (destination.exists || destination.isRoot) return DOS_ACCESS_DENIED;
  // A directory must not be moved while the current directory is in it, or the stored components
  // would lead nowhere. Nor may it go below itself: moving A to A\B\C compares A with the start of
  // A\B and is denied.
  if (S_ISDIR(source.entry.info.st_mode)) {
    std::vector<std::string> moved = source.parsed.dirs, into = destination.parsed.dirs;
    moved.push_back(source.parsed.name);
    if (isCurrentOrAbove(source.parsed.drive, moved)) return DOS_ACCESS_DENIED;
    if (into.size() >= moved.size() && std::equal(moved.begin(), moved.end(), into.begin())) {
      return DOS_ACCESS_DENIED;  // into itself
    }
  }
  std::string newPath = destination.dirHost + "/" + destination.parsed.name;
  if (int error = powerCutGate()) return hostError(error);
  powerCutTouch(source.entry.entryPath.c_str());
  powerCutTouch(newPath.c_str());
  if (rename(source.entry.entryPath.c_str(), newPath.c_str()) != 0) return hostError(errno);
  powerCutRenamed(source.entry.entryPath.c_str(), newPath.c_str());
  return DOS_OK;
}

uint16_t dosMakeDirectory(const char* path) {
  platformNoteActivity();
  Target target;
  const uint16_t result = locateForChange(path, PathKind::Directory, NameUse::New, 0, target);
  // The parent directory must exist already, as locate walks it and does not create it. The root
  // and an existing name give "access denied".
  if (result != DOS_OK) return result;
  std::string newPath = target.dirHost + "/" + target.parsed.name;
  if (mkdir(newPath.c_str(), 0777) != 0) return hostError(errno, DOS_PATH_NOT_FOUND);
  return DOS_OK;
}

uint16_t dosRemoveDirectory(const char* path) {
  platformNoteActivity();
  Target target;
  const uint16_t result =
      locateForChange(path, PathKind::Directory, NameUse::Existing, DOS_PATH_NOT_FOUND, target);
  if (result != DOS_OK) return result;
  if (!S_ISDIR(target.entry.info.st_mode)) return DOS_PATH_NOT_FOUND;
  std::vector<std::string> components = target.parsed.dirs;
  components.push_back(target.parsed.name);
  // Removing the current directory or one above it would leave the drive's stored directory
  // pointing at nothing.
  if (isCurrentOrAbove(target.parsed.drive, components)) return DOS_ACCESS_DENIED;
  // The host removes empty directories only; one with contents fails with ENOTEMPTY, or EEXIST,
  // which become "access denied". This includes host files that have no DOS name and do not show
  // in a listing.
  if (rmdir(target.entry.entryPath.c_str()) != 0) return hostError(errno, DOS_PATH_NOT_FOUND);
  return DOS_OK;
}

uint16_t dosGetAttributes(const char* path, uint8_t& attributes) {
  platformNoteActivity();
  attributes = 0;
  Target target;
  uint16_t result = locate(path, PathKind::File, target);
  if (result != DOS_OK) return result;
  // The root has no directory entry and so no attributes.
  if (target.isRoot) return DOS_PATH_NOT_FOUND;
  if (!target.exists) return DOS_FILE_NOT_FOUND;
  if (target.refused) return DOS_ACCESS_DENIED;
  attributes = dosAttributes(target.entry.info);
  return DOS_OK;
}

// ---- Searches ----------------------------------------------------------

uint16_t dosFindFirst(const char* pattern, uint8_t attributes, DosFindData& data) {
  platformNoteActivity();
  // A new search with the same structure replaces its old one. This happens before the pattern is
  // parsed, so a failed call also ends the old search.
  for (Search& search : state.searches) {
    if (search.owner == &data) releaseSearch(search);
  }
  data.searchId = 0;
  ParsedPath parsed;
  uint16_t result = parsePath(pattern, PathKind::Pattern, parsed);
  if (result != DOS_OK) return result;
  result = checkDrive(parsed.drive);
  if (result != DOS_OK) return result;
  std::vector<std::string> hostDirs;
  result = resolveDirectories(parsed.drive, parsed.dirs, hostDirs);
  if (result != DOS_OK) return result;

  // Applies when the volume bit stands alone; combined with other bits it is ignored. It comes
  // after the drive check, so an unready drive is reported first.
  if (attributes == DOS_ATTR_VOLUME) return DOS_FILE_NOT_FOUND;  // drives have no labels
  bool wantDirectories = (attributes & DOS_ATTR_DIRECTORY) != 0;
  NameTemplate wanted = makeTemplate(parsed.name);
  std::vector<FoundEntry> found;
  // dirs is not empty here, so hostDirs has at least two elements and the parent can be read from
  // the one before last.
  if (!parsed.dirs.empty() && wantDirectories) {
    // A subdirectory has its "." and ".." entries; the root has none.
    struct stat self, parent;
    if (stat(hostDirs.back().c_str(), &self) == 0 &&
        stat(hostDirs[hostDirs.size() - 2].c_str(), &parent) == 0) {
      if (templateMatches(wanted, makeTemplate("."))) found.push_back(foundEntry(".", self));
      if (templateMatches(wanted, makeTemplate(".."))) found.push_back(foundEntry("..", parent));
    }
  }
  std::vector<HostEntry> entries;
  int error = listDirectory(hostDirs.back(), state.drives[parsed.drive].root, wanted, entries);
  if (error != 0) return hostError(error, DOS_PATH_NOT_FOUND);
  for (const HostEntry& entry : entries) {
    // A refused link is left out of listings, although opening it by name gives "access denied".
    // Read-only files are listed whatever attributes were asked for.
    if (entry.refused) continue;
    if (S_ISDIR(entry.info.st_mode) && !wantDirectories) continue;
    found.push_back(foundEntry(entry.dosName, entry.info));
  }
  if (found.empty()) return wantDirectories ? DOS_NO_MORE_FILES : DOS_FILE_NOT_FOUND;

  // The whole result is gathered now, so dosFindNext shows the directory as it was at this moment,
  // and files deleted or created between the calls do not disturb it.
  fillFindData(data, found.front());
  // A single result needs no slot. searchId stays 0, which makes the next dosFindNext report the
  // end.
  if (found.size() == 1) return DOS_OK;
  int slot = takeSearchSlot(&data);
  Search& search = state.searches[slot];
  search.owner = &data;
  search.entries = std::move(found);
  search.next = 1;
  search.lastUse = ++state.searchClock;
  // The id leaves 24 bits for the generation. After 0xFFFFFF the count goes on at 1, because 0
  // marks a free slot.
  state.searchGeneration = (state.searchGeneration + 1) & 0xFFFFFF;
  if (state.searchGeneration == 0) state.searchGeneration = 1;
  search.generation = state.searchGeneration;
  data.searchId = (search.generation << 8) | static_cast<uint32_t>(slot + 1);
  return DOS_OK;
}

uint16_t dosFindNext(DosFindData& data) {
  platformNoteActivity();
  Search* search = searchOf(data.searchId);
  // An unknown, finished or evicted search simply ends with "no more files".
  if (search == nullptr || search->next >= search->entries.size()) {
    if (search) releaseSearch(*search);
    data.searchId = 0;
    return DOS_NO_MORE_FILES;
  }
  fillFindData(data, search->entries[search->next++]);
  search->lastUse = ++state.searchClock;
  // The slot is given back together with the last entry, since many callers stop without asking
  // once more.
  if (search->next >= search->entries.size()) {
    releaseSearch(*search);
    data.searchId = 0;
  }
  return DOS_OK;
}

// ---- Drives ------------------------------------------------------------

uint16_t dosFreeSpace(uint8_t drive, uint32_t& bytes) {
  platformNoteActivity();
  bytes = 0;
  // 26 is allowed, as this number counts from 1 for A:, with 0 for the current drive.
  if (drive > DRIVE_COUNT) return DOS_INVALID_DRIVE;
  int index = driveIndex(drive);
  uint16_t result = checkDrive(index);
  if (result != DOS_OK) return result;
  struct statvfs info;
  if (statvfs(state.drives[index].root.c_str(), &info) != 0) return hostError(errno);
  // Widened to 64 bits before multiplying, because block count times block size easily passes 4
  // GiB. f_bavail leaves out the blocks reserved for the superuser.
  uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  if (state.drives[index].full) available = 0;
  bytes = available > FREE_SPACE_LIMIT ? FREE_SPACE_LIMIT : static_cast<uint32_t>(available);
  return DOS_OK;
}

uint8_t dosCurrentDrive() {
  return state.currentDrive;
}

uint16_t dosSetCurrentDrive(uint8_t drive) {
  platformNoteActivity();
  // Counts from 0, unlike dosFreeSpace. The drive has to be mapped but not ready: an empty floppy
  // drive can be made current, and the error comes with the first access.
  if (drive >= DRIVE_COUNT || !state.drives[drive].mapped) return DOS_INVALID_DRIVE;
  state.currentDrive = drive;
  return DOS_OK;
}

uint16_t dosGetCurrentDirectory(uint8_t drive, char* out, uint16_t capacity) {
  platformNoteActivity();
  if (capacity > 0) out[0] = 0;
  if (drive > DRIVE_COUNT) return DOS_INVALID_DRIVE;
  const Drive& d = state.drives[driveIndex(drive)];
  if (!d.mapped) return DOS_INVALID_DRIVE;
  std::string text;
  // Built from the stored components without asking the host, so it works on an unready drive too.
  // There is no leading backslash, and the root gives an empty string.
  for (const std::string& component : d.current) {
    if (!text.empty()) text += '\\';
    text += component;
  }
  // capacity counts the terminator. When the text does not fit, the buffer holds an empty string,
  // not a shortened path.
  if (text.size() + 1 > capacity) return DOS_GENERAL_FAILURE;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return DOS_OK;
}

uint16_t dosSetCurrentDirectory(const char* path) {
  platformNoteActivity();
  Target target;
  uint16_t result = locate(path, PathKind::Directory, target);
  if (result != DOS_OK) return result;
  if (!target.exists) return DOS_PATH_NOT_FOUND;
  if (target.refused) return DOS_ACCESS_DENIED;
  if (!S_ISDIR(target.entry.info.st_mode)) return DOS_PATH_NOT_FOUND;
  std::vector<std::string> components = target.parsed.dirs;
  if (!target.isRoot) components.push_back(target.parsed.name);
  size_t length = 0;
  // Each component counts with one separator: DATA and LOG give 5 + 4 = 9, one more than
  // "DATA\LOG" has. The limit is therefore 64 for a text of 63 characters.
  for (const std::string& component : components) length += component.size() + 1;
  if (length > MAX_DIRECTORY_BYTES + 1) return DOS_PATH_NOT_FOUND;
  // Sets the directory of the drive named in the path and leaves the current drive as it is, like
  // CD in DOS. The stored names are the DOS components, not host paths, so they are resolved
  // afresh at each use.
  state.drives[target.parsed.drive].current = components;
  return DOS_OK;
}
