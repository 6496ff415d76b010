/*
 * Keeps the data files under the given paths as a list of measurements for the web side. scan
 * brings the list in line with the disk, sorts it by age and chooses the file to follow; update
 * calls it when due and adds what the follower read. find loads any other file whole when it is
 * asked for, and trim limits how many of those stay in memory. Sorting moves the entries, so the
 * followed one is known by its path. Each measurement has its own allocation, so a pointer to it
 * survives sorting but not the removal of its entry.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "gateway/host_http.h"
#include "platform/host_source.h"

namespace {

constexpr int64_t SCAN_INTERVAL_MS = 1000;
// Finished measurements whose records are kept besides the followed one.
constexpr size_t LOADED_KEEP = 4;

// Setting bit 0x20 makes a letter lower case, so .KDT and .kdt both fit. At least one character
// must stand before the dot.
bool isDataFileName(const char* name) {
  const size_t n = strlen(name);
  return n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'k' && (name[n - 2] | 0x20) == 'd' &&
         (name[n - 1] | 0x20) == 't';
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Found {
  std::string path;
  int64_t modified_ns;
  int64_t size;
};

// A file named directly is taken whatever its ending, while in a directory only data file names
// count, without going into subdirectories. What cannot be examined is left out without a message.
// Times are in nanoseconds, so files written within the same second can still be put in order.
void look(const std::string& path, std::vector<Found>& out) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    out.push_back({path, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<int64_t>(st.st_size)});
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  DIR* dir = opendir(path.c_str());
  if (!dir) return;
  while (dirent* d = readdir(dir)) {
    if (!isDataFileName(d->d_name)) continue;
    const std::string file = path + (path.empty() || path.back() == '/' ? "" : "/") + d->d_name;
    struct stat fs{};
    if (stat(file.c_str(), &fs) == 0 && S_ISREG(fs.st_mode))
      out.push_back({file, static_cast<int64_t>(fs.st_mtim.tv_sec) * 1000000000 + fs.st_mtim.tv_nsec,
                     static_cast<int64_t>(fs.st_size)});
  }
  closedir(dir);
}

}  // namespace

HostWebSource::HostWebSource(const Settings& settings) : settings_(settings) {}

// Reads the configuration and the names only, which is enough to list a measurement without
// loading its records.
bool HostWebSource::readHeader(Entry& e) {
  HostFileSource file;
  std::string reason;
  if (!file.open(e.m->path, reason)) return false;
  uint8_t major = 0, minor = 0;
  if (DataFile::readHeader(file.source(), e.m->records.configuration, major, minor) != DATA_READ_OK)
    return false;
  e.m->names = gatewayMeasurementFrom(e.m->records.configuration.measurement.measurementName,
                                      e.m->records.configuration.channels);
  return true;
}

bool HostWebSource::loadWhole(Entry& e, std::string& reason) {
  HostFileSource file;
  if (!file.open(e.m->path, reason)) return false;
  // Taken before the records are read: if the file grows meanwhile, its size differs from the one
  // kept, and find loads it again.
  const int64_t size = file.length();
  // Read into a local first, so that a failed load leaves the entry's earlier records untouched.
  DataRecords records;
  const int16_t r = DataFile::loadFrom(file.source(), records);
  if (r != DATA_READ_OK) {
    reason = r == DATA_READ_NOT_DATA        ? "not a data file"
             : r == DATA_READ_OTHER_VERSION ? "a data file of another version"
                                            : "the file cannot be read";
    return false;
  }
  e.m->setRecords(std::move(records));
  e.size = size;
  return true;
}

void HostWebSource::scan(int64_t now_ms) {
  std::vector<Found> found;
  for (const std::string& p : settings_.paths) look(p, found);
  for (Entry& e : entries_) e.seen = false;
  for (const Found& f : found) {
    // The path identifies an entry, so a file reached twice through the paths under the same name
    // is listed once.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.m->path == f.path; });
    if (it == entries_.end()) {
      Entry e;
      e.m = std::make_unique<WebMeasurement>();
      e.m->path = f.path;
      // A file without a readable header, perhaps one just being created, is not listed; the next
      // scan tries it again.
      if (!readHeader(e)) continue;
      e.modified_ns = f.modified_ns;
      e.seen = true;
      entries_.push_back(std::move(e));
      continue;
    }
    it->seen = true;
    // The followed file is left out here, as its changes come through the follower.
    if (it->modified_ns != f.modified_ns && !it->m->live) {
      // Changed while nobody follows it: names again, records when next asked for.
      it->modified_ns = f.modified_ns;
      readHeader(*it);
    }
  }
  // A file that went away stays while it is followed (its records are known).
  std::erase_if(entries_, [&](const Entry& e) { return !e.seen && e.m->path != followedPath_; });
  // Files of the same age keep their order, so the choice of the newest does not jump between
  // scans.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.modified_ns < b.modified_ns; });
  // Ids: the file's name, made unique.
  std::map<std::string, int> used;
  for (Entry& e : entries_) {
    const std::string base = baseName(e.m->path);
    const int n = ++used[base];
    // Counted from the oldest file on: two files named RUN.KDT in different directories become
    // "RUN.KDT" and "RUN.KDT~2".
    e.m->id = n == 1 ? base : base + "~" + std::to_string(n);
  }
  // The newest file (of the measurement asked for) is followed; a followed
  // one that is gone or no data file now only while no other is there.
  Entry* newest = nullptr;
  // The list runs from old to new, so the last one that fits wins. A lost file is passed over,
  // which lets even an older one take its place; if none fits, newest stays null and nothing
  // changes.
  for (Entry& e : entries_) {
    const bool lost = e.m->path == followedPath_ && (!e.seen || lost_);
    if (!lost && (settings_.measurementName.empty() || e.m->names.name == settings_.measurementName))
      newest = &e;
  }
  // The file already followed is not opened again.
  if (newest && newest->m->path != followedPath_) follow(newest);
  nextScan_ms_ = now_ms + SCAN_INTERVAL_MS;
}

// Makes this entry the only live one, even when it cannot be opened yet. find then reports it as
// unreadable until update gets a new measurement from the follower.
void HostWebSource::follow(Entry* e) {
  for (Entry& other : entries_) other.m->live = false;
  followedPath_ = e->m->path;
  lost_ = false;
  DataRecords records;
  std::string reason;
  following_ = follower_.open(followedPath_, records, reason, settings_.polling) == DATA_READ_OK;
  if (following_) e->m->setRecords(std::move(records));
  e->m->live = true;
  char line[600];
  snprintf(line, sizeof line, "http: following %s", followedPath_.c_str());
  gatewayLogVerbose(line);
}

// Returns true only when records came in, which is the caller's sign to wake its streams. A scan
// that merely changes the list or the followed file does not count.
bool HostWebSource::update(int64_t now_ms, bool force) {
  now_ms_ = now_ms;
  if (force || now_ms >= nextScan_ms_) scan(now_ms);
  if (followedPath_.empty()) return false;
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.m->path == followedPath_; });
  if (it == entries_.end()) return false;
  bool arrived = false;
  follower_.wait(0);  // takes the watch's events
  // The limit keeps a long backlog from holding up the gateway's loop; the rest is read by the
  // next update.
  for (int step = 0; step < 64; ++step) {
    DataRecords records;
    const FollowStep s = follower_.next(records);
    if (s.kind == FOLLOW_RECORDS) {
      // An empty step without a new configuration means the end of the file is reached for now.
      if (records.samples.empty() && records.notes.empty() && records.calibrationEvents.empty() &&
          !s.configurationChanged)
        break;
      it->m->addRecords(records, s.configurationChanged);
      arrived = true;
    } else if (s.kind == FOLLOW_NEW_MEASUREMENT) {
      // The file now holds another measurement, so the records are replaced instead of extended.
      it->m->setRecords(std::move(records));
      following_ = true;
      lost_ = false;
      arrived = true;
    } else if (s.kind == FOLLOW_VANISHED || s.kind == FOLLOW_DAMAGED) {
      // The records read so far stay. The mark lets the next scan choose another file, and it goes
      // away when this one yields a new measurement.
      lost_ = true;
      break;
    } else {
      break;
    }
  }
  return arrived;
}

int64_t HostWebSource::dueAt() const {
  int64_t due = nextScan_ms_;
  // Without inotify no descriptor wakes the loop, so the file has to be looked at after the poll
  // interval, counted from the last update.
  if (!followedPath_.empty() && follower_.polling())
    due = std::min(due, now_ms_ + FILE_WATCH_POLL_INTERVAL_MS);
  return due;
}

int HostWebSource::descriptor() const {
  return followedPath_.empty() ? -1 : follower_.descriptor();
}

// Sorts the loaded measurements by last use and frees those beyond the first LOADED_KEEP: of six,
// two lose their records. The followed one is neither counted nor freed.
void HostWebSource::trim() {
  std::vector<Entry*> loaded;
  for (Entry& e : entries_)
    if (e.m->loaded && !e.m->live) loaded.push_back(&e);
  if (loaded.size() <= LOADED_KEEP) return;
  std::sort(loaded.begin(), loaded.end(), [](Entry* a, Entry* b) { return a->used_ms > b->used_ms; });
  for (size_t i = LOADED_KEEP; i < loaded.size(); ++i) {
    WebMeasurement& m = *loaded[i]->m;
    m.records.clearRecords();
    // Clearing a vector keeps its memory, so it has to be given back explicitly.
    m.records.samples.shrink_to_fit();
    m.sampleSeconds = {};
    // The entry stays in the list; find sees the mark and reads the file again.
    m.loaded = false;
  }
}

std::vector<const WebMeasurement*> HostWebSource::list() {
  std::vector<const WebMeasurement*> out;
  for (const Entry& e : entries_) out.push_back(e.m.get());
  return out;
}

// When no file is followed, for example because none has the chosen name, the newest entry stands
// in. The id is empty only when there are no entries.
std::string HostWebSource::currentId() {
  for (const Entry& e : entries_)
    if (e.m->path == followedPath_) return e.m->id;
  return entries_.empty() ? std::string() : entries_.back().m->id;
}

const WebMeasurement* HostWebSource::find(const std::string& id, std::string& reason) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.m->id == id; });
  if (it == entries_.end()) {
    reason = "no such measurement";
    return nullptr;
  }
  // find is given no time, so the time of the last update has to do.
  it->used_ms = now_ms_;
  // The follower keeps these records up to date, so the file's size is not compared.
  if (it->m->live) {
    if (!following_) {
      reason = "the file cannot be read";
      return nullptr;
    }
    return it->m.get();
  }
  struct stat st{};
  // A file that cannot be examined counts as unchanged, so records already loaded can still be
  // shown after it went away. An entry never loaded has size -1, which no file matches.
  const bool changed = stat(it->m->path.c_str(), &st) == 0 && st.st_size != it->size;
  if (!it->m->loaded || changed) {
    if (!loadWhole(*it, reason)) return nullptr;
    trim();
  }
  return it->m.get();
}
