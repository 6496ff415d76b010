// kvor-gateway: follows the data files the program writes and gives their
// newest records to an MQTT broker and to Modbus TCP clients.

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway_core.h"
#include "gateway/gateway_state.h"
#include "gateway/host_follow.h"
#include "gateway/host_http.h"
#include "gateway/host_loop.h"
#include "gateway/host_modbus.h"
#include "gateway/host_mqtt.h"
#include "gateway/host_secrets.h"
#include "platform/host_files.h"
#include "platform/options.h"

namespace {

// The least time between two saves from tick(); the save at the end of main does not wait for it.
constexpr int64_t STATE_SAVE_INTERVAL_MS = 1000;
constexpr int64_t FINISH_TIMEOUT_MS = 3000;

const char* const USAGE =
    "usage: kvor-gateway [options] PATH...\n"
    "PATH is a data file or a directory of them; the newest file is followed.\n"
    "  --mqtt URL                  mqtt://[user@]host[:port] or mqtts://...\n"
    "  --mqtt-ca FILE, --mqtt-cert FILE, --mqtt-key FILE   TLS files\n"
    "  --mqtt-password-file FILE   the password (else $KVOR_MQTT_PASSWORD)\n"
    "  --mqtt-client-id ID         (default kvor-gateway-HOST-PID)\n"
    "  --topic-prefix PREFIX       (default kvor/HOST)\n"
    "  --ha-discovery              Home Assistant sensor configurations\n"
    "  --modbus [ADDR:]PORT        Modbus TCP server (address 127.0.0.1 if none)\n"
    "  --modbus-clients N          at most N clients at once (default 8)\n"
    "  --word-order abcd|cdab      32-bit values high word first (default) or low\n"
    "  --unit-id N                 the server's unit id, 1..247 (default 1)\n"
    "  --http [ADDR:]PORT          the browser view (address 127.0.0.1 unless given)\n"
    "  --http-token-file FILE      ask for the token in FILE (its first line)\n"
    "  --http-cert FILE, --http-key FILE   TLS for the browser view (PEM)\n"
    "  --http-clients N            at most N connections at once (default 128)\n"
    "  --measurement NAME          follow the newest file of this measurement\n"
    "  --from-start                publish what the file holds, not only what is new\n"
    "  --state FILE                the state file\n"
    "                              (default $XDG_STATE_HOME/kvor/gateway.state)\n"
    "  --polling                   look at the files instead of inotify\n"
    "  --verbose                   more lines in the log\n"
    "  -h, --help                  this text\n"
    "      --version               the program's version\n";

// The buffer starts zeroed and its last byte is not offered to gethostname, so a name cut short
// still ends in a zero. The result goes into the default topic prefix and client id.
std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "station";
  return name;
}

// The station's stamps are local time; seconds since 1970 as the host's zone says.
int64_t localEpoch(uint32_t stamp) {
  // The stamp holds, from the top bit down, 6 bits of years since 1980, 4 of month, 5 of day, 5 of
  // hour, 6 of minute and 6 of second. A year field of 47 is 2027, thus tm_year 127. Unlike
  // httpStampSeconds, which reads the same stamp as UTC, this depends on the host's zone.
  tm t{};
  t.tm_year = static_cast<int>((stamp >> 26) + 1980) - 1900;
  t.tm_mon = static_cast<int>((stamp >> 22) & 15) - 1;
  t.tm_mday = static_cast<int>((stamp >> 17) & 31);
  t.tm_hour = static_cast<int>((stamp >> 12) & 31);
  t.tm_min = static_cast<int>((stamp >> 6) & 63);
  t.tm_sec = static_cast<int>(stamp & 63);
  // Negative lets mktime find out whether summer time held on that date; 0 would shift summer
  // stamps by the difference.
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

// Only absolute paths count: a relative XDG_STATE_HOME is passed over for HOME, and a relative or
// unset HOME gives an empty text, which main refuses when MQTT is in use.
std::string defaultStatePath() {
  const char* state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.local/state";
  }
  return base + "/kvor/gateway.state";
}

// Makes each directory above file, outermost first, but not file itself: "/a/b/gateway.state"
// makes "/a" and "/a/b". The search starts at 1 to skip the root's slash; a name without a slash
// needs nothing made.
bool makeDirectories(const std::string& file) {
  for (size_t at = 1; (at = file.find('/', at)) != std::string::npos; ++at) {
    const std::string dir = file.substr(0, at);
    // A directory that is already there is the usual case and no failure; new ones are open to
    // their owner only.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Gives an empty text when v is a whole decimal number in range, else the words for the usage
// error. out is written in both cases, so it counts only when the text is empty.
std::string number(const char* v, long low, long high, long& out) {
  char* end = nullptr;
  out = strtol(v, &end, 10);
  // end == v catches a text without digits, *end a rest such as in "8x". A number too large for
  // long comes back as the nearest limit and fails the range check.
  if (end == v || *end != 0 || out < low || out > high)
    return "must be a number " + std::to_string(low) + ".." + std::to_string(high);
  return "";
}

// Saves the acknowledged positions: at once the first time (where publishing
// starts is known from then on), then at most once a second, and at the end.
class StatePart : public PollPart {
 public:
  // The core is held by reference and must outlive this part.
  StatePart(const std::string& path, GatewayCore& core) : path_(path), core_(core) {}
  // This part has no descriptor to wait for; it works by time alone, through tick() and wakeAt().
  void wishes(std::vector<PollWish>&) override {}
  void ready(int, bool, bool, bool, int64_t) override {}
  void tick(int64_t now_ms) override {
    if (!core_.outbox.changed || now_ms < nextSave_ms_) return;
    save();
    nextSave_ms_ = now_ms + STATE_SAVE_INTERVAL_MS;
  }
  // Matches the test in tick(): after a save at 5000, a change at 5200 gives 6000, the first time
  // at which tick() saves again. -1 stands for nothing to save.
  int64_t wakeAt(int64_t now_ms) override {
    return core_.outbox.changed ? std::max(now_ms, nextSave_ms_) : -1;
  }
  void save() {
    // Cleared here, so that tick() rests until the outbox is marked as changed again.
    core_.outbox.changed = false;
    std::string reason;
    if (hostWriteFileWhole(path_, gatewayStateText(core_.acknowledgedList()), reason)) {
      // A write that succeeds arms the warning again; a failure that lasts is logged once, not at
      // every attempt.
      warned_ = false;
      gatewayLogVerbose(("state written, " + std::to_string(core_.outbox.waiting()) +
                         " records waiting for the broker").c_str());
    } else if (!warned_) {
      gatewayLog((path_ + ": the state cannot be written: " + reason).c_str());
      warned_ = true;
    }
  }

 private:
  std::string path_;
  GatewayCore& core_;
  int64_t nextSave_ms_ = 0;
  bool warned_ = false;
};

}  // namespace

// Settings are read and checked first, then the parts are started, run in one loop and wound up.
// Wrong usage or settings end with status 2, a part that cannot start with 1.
int main(int argc, char** argv) {
  std::string httpListen;
  HttpSettings http;
  std::string mqttUrl, passwordFile, modbusListen, wordOrder = "abcd", statePath;
  MqttSettings mqtt;
  ModbusSettings modbus;
  GatewayCoreOptions coreOptions;
  FollowSettings follow;
  bool verbose = false;
  // Set before the options are parsed, so that --topic-prefix replaces it.
  coreOptions.topicPrefix = "kvor/" + hostName();
  // Shared by the numeric options below; each copies it out before the next one runs.
  long value = 0;
  // A handler stores its value and returns an empty text, or returns what is wrong with it. They
  // write into the locals above by reference, so those must be declared before the table.
  const std::vector<CommandOption> table = {
      {"mqtt", true, [&](const char* v) { mqttUrl = v; return std::string(); }},
      {"mqtt-ca", true, [&](const char* v) { mqtt.caFile = v; return std::string(); }},
      {"mqtt-cert", true, [&](const char* v) { mqtt.certFile = v; return std::string(); }},
      {"mqtt-key", true, [&](const char* v) { mqtt.keyFile = v; return std::string(); }},
      {"mqtt-password-file", true, [&](const char* v) { passwordFile = v; return std::string(); }},
      {"mqtt-client-id", true, [&](const char* v) { mqtt.clientId = v; return std::string(); }},
      {"topic-prefix", true,
       [&](const char* v) {
         // "lab/kvor//" becomes "lab/kvor", while "/" is left empty and refused. '+' and '#' are
         // MQTT's wildcards for subscriptions and may not stand in a topic that is published to.
         std::string p = v;
         while (!p.empty() && p.back() == '/') p.pop_back();
         if (p.empty() || p.find_first_of("+#") != std::string::npos)
           return std::string("a prefix of topic levels without '+' or '#'");
         coreOptions.topicPrefix = p;
         return std::string();
       }},
      flagOption("ha-discovery", coreOptions.discovery),
      {"modbus", true, [&](const char* v) { modbusListen = v; return std::string(); }},
      {"modbus-clients", true,
       [&](const char* v) {
         const std::string e = number(v, 1, 256, value);
         modbus.maxClients = static_cast<size_t>(value);
         return e;
       }},
      {"word-order", true,
       [&](const char* v) {
         wordOrder = v;
         return wordOrder == "abcd" || wordOrder == "cdab" ? std::string()
                                                           : std::string("abcd or cdab");
       }},
      {"unit-id", true,
       [&](const char* v) {
         const std::string e = number(v, 1, 247, value);
         // The range up to 247 fits into 8 bits; a value outside it is cut here, but the error
         // text goes back with it.
         modbus.unitId = static_cast<uint8_t>(value);
         return e;
       }},
      {"http", true, [&](const char* v) { httpListen = v; return std::string(); }},
      {"http-token-file", true, [&](const char* v) { http.tokenFile = v; return std::string(); }},
      {"http-cert", true, [&](const char* v) { http.certFile = v; return std::string(); }},
      {"http-key", true, [&](const char* v) { http.keyFile = v; return std::string(); }},
      {"http-clients", true,
       [&](const char* v) {
         const std::string e = number(v, 1, 1000, value);
         http.maxClients = static_cast<size_t>(value);
         return e;
       }},
      {"measurement", true, [&](const char* v) { follow.measurement = v; return std::string(); }},
      flagOption("from-start", coreOptions.fromStart),
      {"state", true, [&](const char* v) { statePath = v; return std::string(); }},
      flagOption("polling", follow.polling),
      flagOption("verbose", verbose),
  };
  std::string error;
  // Arguments that are not options are gathered in follow.paths.
  switch (parseCommandLine(argc, argv, table, error, &follow.paths)) {
    case COMMAND_LINE_HELP: return printProgramText("kvor-gateway", USAGE);
    case COMMAND_LINE_VERSION:
      return printProgramText("kvor-gateway", programVersionText("kvor-gateway"));
    case COMMAND_LINE_ERROR:
      printUsageError("kvor-gateway", error);
      return 2;
    default: break;
  }
  // Returns the status it is given, so that one return statement both says why and ends main.
  auto fail = [](const std::string& why, int status) {
    std::fprintf(stderr, "kvor-gateway: %s\n", why.c_str());
    return status;
  };
  if (follow.paths.empty()) return fail("no data file or directory given", 2);
  if (mqttUrl.empty() && modbusListen.empty() && httpListen.empty())
    return fail("nothing to serve: give --mqtt, --modbus or --http", 2);
  gatewaySetVerbose(verbose);
  // The option's handler has let through only the two spellings, so anything but "cdab" is "abcd"
  // here.
  coreOptions.wordOrder = wordOrder == "cdab" ? WORD_ORDER_LOW_FIRST : WORD_ORDER_HIGH_FIRST;
  // The core gets its conversion of stamps as a function, which keeps the host's time zone out of
  // it.
  coreOptions.epochSeconds = localEpoch;

  std::string reason;
  if (!mqttUrl.empty()) {
    // Comes first, because the checks below need the tls and user settings that belong to the
    // address.
    if (!mqttParseUrl(mqttUrl, mqtt, reason)) return fail("--mqtt: " + reason, 2);
    if (!mqtt.tls && (!mqtt.caFile.empty() || !mqtt.certFile.empty() || !mqtt.keyFile.empty()))
      return fail("--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// address", 2);
    // True when exactly one of the two is given; neither or both will do.
    if (mqtt.certFile.empty() != mqtt.keyFile.empty())
      return fail("--mqtt-cert and --mqtt-key go together: the client's certificate and its key", 2);
    // The TLS files are opened by the library at each connection; checked here
    // so that a missing one is said at the start with its reason.
    for (const auto& [option, file] : {std::pair{"--mqtt-ca", &mqtt.caFile},
                                       std::pair{"--mqtt-cert", &mqtt.certFile},
                                       std::pair{"--mqtt-key", &mqtt.keyFile}})
      if (!file->empty() && !gatewayCheckSecretFile(option, *file, reason)) return fail(reason, 2);
    // A password file wins over KVOR_MQTT_PASSWORD: the variable is looked at only when no file is
    // named, and an empty first line ends the program instead of falling back to it.
    if (!passwordFile.empty()) {
      std::string contents;
      if (!gatewayReadSecretFile("--mqtt-password-file", passwordFile, contents, reason))
        return fail(reason, 2);
      mqtt.password = gatewayFirstLine(contents);
      if (mqtt.password.empty())
        return fail("--mqtt-password-file " + passwordFile + ": holds no password (its first line is empty)", 2);
    } else if (const char* p = getenv("KVOR_MQTT_PASSWORD")) {
      mqtt.password = p;
    }
    // MQTT 3.1.1 does not allow a password without a user name. A variable left in the environment
    // also ends up here when the address names no user.
    if (!mqtt.password.empty() && mqtt.user.empty())
      return fail("a password without a user: write the user into the address (mqtt://user@host)", 2);
    // A broker drops the older of two connections with the same client id; the process id keeps
    // two gateways on one host apart. It changes with each start, so an id that has to last must
    // be given.
    if (mqtt.clientId.empty()) mqtt.clientId = "kvor-gateway-" + hostName() + "-" + std::to_string(getpid());
  }
  if (!modbusListen.empty() && !modbusParseListen(modbusListen, modbus, reason))
    return fail(reason, 2);
  if (!httpListen.empty() && !httpParseListen(httpListen, http, reason)) return fail("--http: " + reason, 2);
  if (httpListen.empty() && (!http.tokenFile.empty() || !http.certFile.empty() || !http.keyFile.empty()))
    return fail("--http-token-file, --http-cert and --http-key need --http", 2);

  // web is built on *webSource and declared after it, so it is destroyed first.
  std::unique_ptr<HostWebSource> webSource;
  std::unique_ptr<HttpServer> web;
  if (!httpListen.empty()) {
    webSource = std::make_unique<HostWebSource>(
        HostWebSource::Settings{follow.paths, follow.measurement, follow.polling});
    web = std::make_unique<HttpServer>(http, *webSource);
    // Done ahead of every start() below, so a failure here ends the program before it listens
    // anywhere.
    if (!web->readFiles(reason)) return fail(reason, 2);
  }

  SignalPart signals;
  if (!signals.ok()) return fail("the signals cannot be caught", 1);
  // Declared before the server, the follower, the link and the state part, which are all given
  // this core; it is destroyed after them.
  GatewayCore core(coreOptions);
  // The path matters only with MQTT, as only a broker acknowledges records; Modbus and the browser
  // view run without a state file.
  if (statePath.empty()) statePath = defaultStatePath();
  if (!mqttUrl.empty()) {
    if (statePath.empty()) return fail("no place for the state file: set XDG_STATE_HOME or HOME, or give --state", 2);
    std::string text;
    std::vector<GatewayAck> acks;
    // A file that cannot be read is passed over without a word, since a first start has none; one
    // that can be read but not parsed is logged. The positions reach the core before the follower
    // starts.
    if (hostReadFile(statePath, text)) {
      if (gatewayStateParse(text, acks))
        core.setAcknowledged(acks);
      else
        gatewayLog((statePath + ": not a state file of this program; starting without it").c_str());
    }
    // Made now, so that a directory that cannot be made ends the start instead of showing up at
    // the first save.
    if (!makeDirectories(statePath)) return fail(statePath + ": its directory cannot be made", 1);
  }

  // Plain pointers: the parts belong to main's locals, which live until after the loop.
  std::vector<PollPart*> parts = {&signals};
  std::unique_ptr<ModbusServer> server;
  if (!modbusListen.empty()) {
    server = std::make_unique<ModbusServer>(modbus, core);
    if (!server->start(reason)) return fail(reason, 1);
    gatewayLog(("Modbus: listening on " + modbus.address + ":" + modbus.port).c_str());
    parts.push_back(server.get());
  }
  if (web) {
    if (!web->start(reason)) return fail("--http: " + reason, 1);
    // The port is asked of the started server, not taken from the settings.
    gatewayLog(("http: listening on " + http.address + ":" + std::to_string(web->port()) +
                (http.certFile.empty() ? "" : " (TLS)"))
                   .c_str());
    parts.push_back(web.get());
  }
  FollowPart files(follow, core);
  if (!files.start(reason)) return fail(reason, 1);
  parts.push_back(&files);
  std::unique_ptr<MqttLink> link;
  std::unique_ptr<StatePart> state;
  // link and state are made together, so the test of link after the loop covers both.
  if (!mqttUrl.empty()) {
    link = std::make_unique<MqttLink>(mqtt, core);
    if (!link->start(reason)) return fail("--mqtt: " + reason, 1);
    state = std::make_unique<StatePart>(statePath, core);
    parts.push_back(link.get());
    parts.push_back(state.get());
  }

  // Runs until signals.stop is set; what follows is the orderly end.
  gatewayRunLoop(parts, signals.stop);

  if (link) {
    // Before the save, so that acknowledgements arriving within these 3 seconds still get into the
    // state file.
    link->finish(FINISH_TIMEOUT_MS);
    // Called directly, so it writes even if nothing is marked as changed or the last save was
    // under a second ago.
    state->save();
  }
  gatewayLog("ended");
  return 0;
}
