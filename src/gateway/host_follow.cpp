/*
 * Picks one data file among the configured files and directories, follows it as it grows and hands
 * its records to the GatewayCore. start() checks the paths and runs the first tick(); after that
 * the host's loop asks wishes() and wakeAt() what to wait for, reports through ready() and calls
 * tick(). The reading of new records and the regular scan for a better file both start from
 * tick(). A lost file stays the followed one until it returns or the scan finds another.
 */
#include "gateway/host_follow.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "data/data_follow.h"
#include "data/data_reader.h"
#include "platform/host_source.h"

namespace {

constexpr int64_t FOLLOW_SCAN_INTERVAL_MS = 1000;

// The extension KDT in any mix of cases, with at least one character before the dot.
bool isDataFileName(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 5 || name[n - 4] != '.') return false;
  const char* ext = name + n - 3;
  return (ext[0] == 'K' || ext[0] == 'k') && (ext[1] == 'D' || ext[1] == 'd') &&
         (ext[2] == 'T' || ext[2] == 't');
}

bool regularFile(const std::string& path, int64_t& modified_ns) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

GatewayMeasurement measurementOf(const DataRecords& records) {
  return gatewayMeasurementFrom(records.configuration.measurement.measurementName,
                                records.configuration.channels);
}

}  // namespace

// The follower and the records it fills belong together and are replaced together when another
// file is followed.
struct FollowPart::Follow {
  DataFollower follower;
  DataRecords records;
};

FollowPart::FollowPart(const FollowSettings& settings, GatewayCore& core)
    : settings_(settings), core_(core) {}

// Defined here, where Follow is a complete type, as deleting one requires.
FollowPart::~FollowPart() = default;

bool FollowPart::start(std::string& reason) {
  for (std::string& p : settings_.paths) {
    struct stat st{};
    if (stat(p.c_str(), &st) != 0) {
      reason = p + ": " + std::strerror(errno);
      return false;
    }
    // The state knows a file by its full path, whatever the current directory.
    if (char* full = realpath(p.c_str(), nullptr)) {
      // When realpath() fails the path stays as it was given. Its result is allocated and has to
      // be freed here.
      p = full;
      free(full);
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      reason = p + ": neither a data file nor a directory";
      return false;
    }
  }
  tick(0);
  if (path_.empty()) {
    const std::string line = settings_.measurement.empty()
                                 ? std::string("no data file yet; waiting for one")
                                 : "no data file of the measurement \"" + settings_.measurement +
                                       "\" yet; waiting for one";
    gatewayLog(line.c_str());
    // follow() makes this call for a file found by the first tick; with none found it is made
    // here.
    core_.caughtUp();
  }
  return true;
}

// A path that names a file is listed whatever its extension, while a directory contributes only
// its own data files, not those of subdirectories. A path that cannot be opened now is passed over
// and tried again at the next scan.
std::vector<FollowPart::Candidate> FollowPart::candidates() {
  std::vector<Candidate> out;
  for (const std::string& p : settings_.paths) {
    int64_t modified = 0;
    if (regularFile(p, modified)) {
      out.push_back({p, modified});
      continue;
    }
    DIR* dir = opendir(p.c_str());
    if (!dir) continue;
    while (dirent* e = readdir(dir)) {
      if (!isDataFileName(e->d_name)) continue;
      const std::string path = p + (p.back() == '/' ? "" : "/") + e->d_name;
      if (regularFile(path, modified)) out.push_back({path, modified});
    }
    closedir(dir);
  }
  return out;
}

bool FollowPart::fits(const std::string& path, int64_t modified_ns) {
  // A file that could not be followed is tried again only once it changes.
  const auto it = named_.find(path);
  if (it != named_.end() && it->second.modified_ns == modified_ns) return it->second.fits;
  if (settings_.measurement.empty()) return true;
  // The header is read only when a measurement name is wanted, and the answer is remembered with
  // the file's time, so an unchanged file is not opened at each scan. A header that cannot be read
  // counts as not fitting until that time changes.
  bool fits = false;
  HostFileSource file;
  std::string reason;
  ConfigurationRecord record;
  uint8_t major = 0, minor = 0;
  if (file.open(path, reason) &&
      DataFile::readHeader(file.source(), record, major, minor) == DATA_READ_OK)
    fits = gatewayMeasurementFrom(record.measurement.measurementName, record.channels).name ==
           settings_.measurement;
  named_[path] = {modified_ns, fits};
  return fits;
}

void FollowPart::follow(const std::string& path, int64_t modified_ns, bool takenUp) {
  // Opened beside the current one: if this fails, the file followed so far stays in place and the
  // failed one is noted for fits().
  auto next = std::make_unique<Follow>();
  std::string reason;
  const int16_t result = next->follower.open(path, next->records, reason, settings_.polling);
  if (result != DATA_READ_OK) {
    const std::string line =
        path + ": " +
        (!reason.empty()                         ? reason
         : result == DATA_READ_NOT_DATA          ? std::string("not a data file")
         : result == DATA_READ_OTHER_VERSION     ? std::string("a data file of another version")
                                                 : std::string("cannot be read"));
    gatewayLog(line.c_str());
    named_[path] = {modified_ns, false};
    return;
  }
  follow_ = std::move(next);
  path_ = path;
  modified_ns_ = modified_ns;
  lost_ = false;
  gatewayLog(("following " + path + (takenUp ? ", the newest file left" : "")).c_str());
  const DataRecords& r = follow_->records;
  if (takenUp)
    core_.takeUpMeasurement(path, measurementOf(r));
  else
    core_.beginMeasurement(path, measurementOf(r));
  core_.addRecords(r.samples.data(), r.samples.size(), r.notes.data(), r.notes.size(),
                   r.calibrationEvents.data(), r.calibrationEvents.size());
  // This has to come after addRecords(), because it declares the records added so far to be the
  // old content. A newer file that appears later is begun without it.
  if (firstFile_ || takenUp) core_.caughtUp();
  firstFile_ = false;
  // What came while the file was being read.
  step();
}

void FollowPart::lose(const char* what, const char* until) {
  gatewayLog((path_ + ": " + what + "; its last values stay, marked stale, until " + until).c_str());
  // Only the first loss sets the time. A repeated report would otherwise keep pushing back the
  // moment when tick() may move on to another file.
  if (!lost_) lostSince_ms_ = now_ms_;
  lost_ = true;
  core_.setStale(true);
}

void FollowPart::step() {
  if (!follow_) return;
  // The number of rounds is limited so that a file with much to read does not hold up the host's
  // loop. When all 64 are used, changed_ makes wakeAt() ask for another tick at once.
  for (int guard = 0; guard < 64; ++guard) {
    const FollowStep s = follow_->follower.next(follow_->records);
    const DataRecords& r = follow_->records;
    switch (s.kind) {
      case FOLLOW_NOTHING: return;
      case FOLLOW_NEW_MEASUREMENT:
        gatewayLog((path_ + (lost_ ? ": a data file again" : ": a new measurement")).c_str());
        lost_ = false;
        // The measurement must begin before the records below are added, as they belong to it.
        core_.beginMeasurement(path_, measurementOf(r));
        break;
      case FOLLOW_VANISHED:
        lose("the file is gone", "it is back");
        return;
      case FOLLOW_DAMAGED:
        lose("no data file of this version now (damaged or replaced)", "it is one again");
        return;
      case FOLLOW_UNREADABLE:
        gatewayLogVerbose((path_ + ": cannot be read now; trying again").c_str());
        return;
      default:
        if (s.configurationChanged) core_.renameMeasurement(measurementOf(r));
        break;
    }
    core_.addRecords(r.samples.data(), r.samples.size(), r.notes.data(), r.notes.size(),
                     r.calibrationEvents.data(), r.calibrationEvents.size());
    if (r.samples.empty() && r.notes.empty() && r.calibrationEvents.empty()) return;
    gatewayLogVerbose((path_ + ": " + std::to_string(r.samples.size()) + " samples, " +
                       std::to_string(r.notes.size()) + " notes, " +
                       std::to_string(r.calibrationEvents.size()) + " calibration events")
                          .c_str());
  }
  changed_ = true;  // more in the next pass
}

// A follower without a descriptor has nothing to wait on; tick() looks at its file by time
// instead.
void FollowPart::wishes(std::vector<PollWish>& out) {
  if (follow_ && follow_->follower.descriptor() >= 0)
    out.push_back({follow_->follower.descriptor(), true, false});
}

// Only notes that there is something to read; the reading itself is left to tick().
void FollowPart::ready(int fd, bool readable, bool, bool, int64_t) {
  if (follow_ && fd == follow_->follower.descriptor() && readable) changed_ = true;
}

void FollowPart::tick(int64_t now_ms) {
  now_ms_ = now_ms;
  const bool polling = follow_ && follow_->follower.descriptor() < 0;
  if (changed_ || (polling && now_ms >= nextLook_ms_)) {
    changed_ = false;
    if (follow_->follower.wait(0)) step();
    nextLook_ms_ = now_ms + FILE_WATCH_POLL_INTERVAL_MS;
  }
  if (now_ms < nextScan_ms_) return;
  nextScan_ms_ = now_ms + FOLLOW_SCAN_INTERVAL_MS;
  // The followed file's own time moves as it grows; only a newer one wins,
  // or, once the followed one has been lost for a scan interval, the newest
  // one left (a file being copied in place is a moment without a header).
  const bool moveOn = lost_ && now_ms - lostSince_ms_ >= FOLLOW_SCAN_INTERVAL_MS;
  const Candidate* best = nullptr;
  const std::vector<Candidate> all = candidates();
  // The followed file's time is brought up to date in a pass of its own, so the order of the list
  // does not matter. If it grew from 100 to 160, another file of 150 must not win by comparison
  // with the old 100. A file that is gone keeps its last known time.
  for (const Candidate& c : all)
    if (c.path == path_) modified_ns_ = c.modified_ns;
  for (const Candidate& c : all) {
    if (c.path == path_) continue;
    if (best && c.modified_ns <= best->modified_ns) continue;
    if (!path_.empty() && !moveOn && c.modified_ns <= modified_ns_) continue;
    // Tested last because it may open the file. The comparisons above are strict, so a file of
    // equal age does not displace the followed one.
    if (!fits(c.path, c.modified_ns)) continue;
    best = &c;
  }
  // A file no newer than the followed one can get here only after a loss, and counts as taken up.
  // With the lost file at 160, one of 150 is taken up while one of 170 begins as a new
  // measurement.
  if (best) follow(best->path, best->modified_ns, !path_.empty() && best->modified_ns <= modified_ns_);
}

// The earliest of the next scan and, for a follower without a descriptor, the next look; at once
// when changes are already noted.
int64_t FollowPart::wakeAt(int64_t now_ms) {
  int64_t at = nextScan_ms_;
  if (follow_ && follow_->follower.descriptor() < 0 && nextLook_ms_ < at) at = nextLook_ms_;
  if (changed_) at = now_ms;
  return at;
}
