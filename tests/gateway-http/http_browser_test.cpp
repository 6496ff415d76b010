// The page in a real browser: kvor-gateway serves it, headless Chromium
// (driven over the DevTools protocol on a pipe) loads it while a helper
// appends to the data file; the tiles follow, the chart is drawn, names and
// notes stay text; a phone and a wide screenshot.

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "http_fixture.h"
#include "support/processes.h"

using namespace httptest;
using nlohmann::json;

namespace {

using testprocess::findProgram;
using testprocess::freePort;

// Ends and reaps a child, first with SIGTERM and then, if 400 polls pass without an exit, with
// SIGKILL. The guard matters because kill with 0 or -1 would signal a whole group of processes,
// this test's own included. The pid is taken by reference and set to -1, so a second call does
// nothing.
void stopProgram(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i) briefly();
  // 0 here means the child still runs. If the loop has already reaped it, this call returns -1 and
  // the SIGKILL is passed over.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

// The driver as a child: one JSON command, one JSON answer.
class Browser {
 public:
  Browser(const std::string& chromium, const std::filesystem::path& dir) {
    const std::string driver = std::string(KVOR_SOURCE_DIR) + "/tests/gateway-http/cdp_driver.js";
    pid_ = testprocess::spawn({findProgram("node"), driver, chromium, (dir / "profile").string()},
                        (dir / "driver.err").string(), &in_, &out_);
  }
  // Closing the input gives the driver an end of file after the quit command. The output end stays
  // open until the child is reaped, so its last writes do not meet a broken pipe.
  ~Browser() {
    if (in_ >= 0) {
      const std::string quit = "{\"do\":\"quit\"}\n";
      (void)!write(in_, quit.data(), quit.size());
      close(in_);
    }
    stopProgram(pid_);
    if (out_ >= 0) close(out_);
  }
  // Sends one line and blocks until one line comes back, so commands cannot overlap and answers
  // need no ids. A failed or short write and a silent driver both come back as an object with ok
  // false, which callers test through value("ok", false).
  json command(const json& c) {
    const std::string line = c.dump() + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {{"ok", false}};
    for (;;) {
      // A read may end in the middle of an answer or run past it. Bytes accumulate in buffer_
      // until a newline appears, and whatever follows that newline is kept for the next command.
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        const std::string answer = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        // With exceptions switched off, malformed JSON gives a discarded value instead of a throw.
        return json::parse(answer, nullptr, false);
      }
      const std::string more = readSome(out_, 30000, false);
      if (more.empty()) return {{"ok", false}, {"error", "no answer"}};
      buffer_ += more;
    }
  }
  // A failed evaluation gives a null json. Null equals none of the expected values and sorts below
  // numbers, so a waitFor condition built on it is simply false and polls again.
  json eval(const std::string& expr) {
    const json r = command({{"do", "eval"}, {"expr", expr}});
    return r.value("ok", false) ? r["value"] : json();
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

// Adds nothing to DataFiles; the separate type gives the tests a suite name of their own to filter
// by.
class HttpBrowser : public DataFiles {};

TEST_F(HttpBrowser, TheTilesFollowTheFileAndTheChartIsDrawn) {
  const std::string chromium = findProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian: chromium)";
  if (findProgram("node").empty()) GTEST_SKIP() << "node is not installed (Debian: nodejs)";
  const std::string file = create("RUN.KDT", "Zkouška kotle");
  // Ranges are half-open: this writes samples 0 to 599 and the later call 600 to 899, which is why
  // the first tile check looks for sampleAt(899).
  appendSamples(file, 0, 600);
  appendNote(file, 300, SCRIPT_NOTE);
  appendCalibration(file, 400, 0, 1.0234f, -0.5f);
  appendSamples(file, 600, 900);
  TestDirectory dir("browser");
  const int port = freePort();
  // A failed ASSERT returns from the test at once, so the gateway is stopped by a destructor.
  // Browser lives in an inner block and therefore goes first, while the gateway is still serving
  // it.
  struct Running {
    pid_t pid;
    ~Running() { stopProgram(pid); }
  } gateway{testprocess::spawn({std::string(KVOR_BINARY_DIR) + "/kvor-gateway", "--http",
                                std::to_string(port), drive.string()},
                               (dir / "gateway.log").string())};
  // spawn returns before the server listens, so the page is opened only once a request succeeds.
  ASSERT_TRUE(waitFor([&] { return request(port, "GET", "/api/current").status == 200; }, briefly))
      << fileText(dir / "gateway.log");
  {
    Browser browser(chromium, dir.path());
    ASSERT_TRUE(browser.command({{"do", "open"}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/"},
                                 {"width", 390}, {"height", 844}, {"mobile", true}})
                    .value("ok", false));
    // A missing tile or a failed evaluation reads as an empty string, so this can be polled while
    // the page is still loading.
    auto tileText = [&](int channel) {
      const json v = browser.eval("(document.querySelector('.tile[data-channel=\"" + std::to_string(channel) +
                                  "\"] .value') || {}).textContent || ''");
      return v.is_string() ? v.get<std::string>() : std::string();
    };
    // The newest sample as the file holds it: channel 1 with one decimal.
    char expected[32];
    snprintf(expected, sizeof expected, "%.1f", sampleAt(899).values[0]);
    ASSERT_TRUE(waitFor([&] { return tileText(1) == expected; }, briefly)) << tileText(1);
    // Samples appended while the page is open reach the tiles.
    for (int i = 900; i < 960; i += 20) {
      // Each batch is awaited before the next is written, so every append must reach the page by
      // itself. For i = 900 the batch ends with sample 919, hence i + 19.
      appendSamples(file, i, i + 20);
      snprintf(expected, sizeof expected, "%.1f", sampleAt(i + 19).values[0]);
      ASSERT_TRUE(waitFor([&] { return tileText(1) == expected; }, briefly))
          << i << ": " << tileText(1) << " "
          << browser.eval("JSON.stringify({stream: state.stream && state.stream.readyState, count: state.count})")
          << fileText(dir / "gateway.log");
    }
    appendSamples(file, 960, 963);  // 962 is marked low on channel 2
    ASSERT_TRUE(waitFor([&] { return tileText(2) == "pod rozsahem"; }, briefly)) << tileText(2);
    // Checked after the wait above, when the tile has already taken in the marked sample.
    EXPECT_EQ(browser.eval("document.querySelector('.tile[data-channel=\"2\"]').classList.contains('marked')"), true);

    // The chart is drawn: curve segments and pixels that are not background.
    ASSERT_TRUE(waitFor([&] { return browser.eval("Number(document.getElementById('chart').dataset.drawn || 0)") > 10; },
                        briefly));
    // Image data holds four bytes per pixel. Red, green and blue are summed and alpha is left out,
    // so black and untouched transparent pixels both count as background.
    EXPECT_EQ(browser.eval("(() => { const c = document.getElementById('chart');"
                           " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                           " let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] + d[i+1] + d[i+2] > 0) n++;"
                           " return n > 500; })()"),
              true);
    // Names and notes are text, never markup.
    EXPECT_EQ(browser.eval("document.querySelector('.tile[data-channel=\"2\"] .name').textContent"), SCRIPT_NAME);
    EXPECT_EQ(browser.eval("document.querySelector('#notes tbody td:nth-child(2)').textContent"), SCRIPT_NOTE);
    // The one script is the page's own; an injected element would raise the count.
    EXPECT_EQ(browser.eval("document.scripts.length"), 1);
    EXPECT_EQ(browser.eval("document.querySelectorAll('#tiles script, #notes script').length"), 0);
    EXPECT_EQ(browser.eval("document.getElementById('mode').textContent"), "MĚŘENÍ");
    EXPECT_EQ(browser.eval("document.querySelectorAll('.tile').length"), 3);
    EXPECT_EQ(browser.eval("document.querySelectorAll('#calibrations tbody tr').length"), 1);

    // A new measurement's file: the page goes over to it.
    const std::string next = create("NEXT.KDT", "Druhá zkouška");
    appendSamples(next, 2000, 2001);
    // Files written moments apart could carry nearly equal times, so this one is set two seconds
    // newer. It must follow the append, which would otherwise reset the time.
    std::filesystem::last_write_time(next, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    ASSERT_TRUE(waitFor([&] { return browser.eval("document.getElementById('name').textContent") == "Druhá zkouška"; },
                        briefly));
    snprintf(expected, sizeof expected, "%.1f", sampleAt(2000).values[0]);
    ASSERT_TRUE(waitFor([&] { return tileText(1) == expected; }, briefly)) << tileText(1);
    // The older one can still be chosen and is shown as finished.
    browser.eval("(() => { const s = document.getElementById('measurement'); s.value = 'RUN.KDT';"
                 " s.dispatchEvent(new Event('change')); })()");
    ASSERT_TRUE(waitFor([&] { return browser.eval("document.getElementById('mode').textContent") == "PROHLÍŽENÍ"; },
                        briefly));
    // The single note was written to RUN.KDT and none to NEXT.KDT, so one row shows that the older
    // file's content has loaded, not just the mode label.
    ASSERT_TRUE(waitFor([&] { return browser.eval("document.querySelectorAll('#notes tbody tr').length") == 1; },
                        briefly));
    const std::filesystem::path phone = dir / "phone.png", wide = dir / "wide.png";
    // Taken before the resize below, while the page still has its 390 by 844 phone layout.
    ASSERT_TRUE(browser.command({{"do", "shot"}, {"file", phone.string()}}).value("ok", false));
    ASSERT_TRUE(browser.command({{"do", "size"}, {"width", 1920}, {"height", 1080}, {"mobile", false}})
                    .value("ok", false));
    // The wide layout: the tiles beside the chart, the chart redrawn to its width.
    ASSERT_TRUE(waitFor([&] {
      // Layout and redraw follow the resize with a delay, hence the polling. The one pixel of
      // slack absorbs fractional edges: a chart ending at 1400.4 and tiles starting at 1400 still
      // count as side by side.
      return browser.eval("(() => { const t = document.getElementById('tiles').getBoundingClientRect();"
                          " const c = document.getElementById('chart').getBoundingClientRect();"
                          " const canvas = document.getElementById('chart');"
                          " return t.left > c.right - 1 && canvas.width === Math.round(c.width)"
                          "   && canvas.height === Math.round(c.height); })()") == true;
    }, briefly));
    ASSERT_TRUE(browser.command({{"do", "shot"}, {"file", wide.string()}}).value("ok", false));
    EXPECT_GT(std::filesystem::file_size(phone), 10000u);
    EXPECT_GT(std::filesystem::file_size(wide), 10000u);
    // Where a person wants to look at them.
    if (const char* keep = getenv("KVOR_SCREENSHOT_DIR")) {
      // The target directory must exist, as copy_file does not create it. Overwriting lets
      // repeated runs use the same directory.
      std::filesystem::copy_file(phone, std::filesystem::path(keep) / "gateway-phone.png",
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(wide, std::filesystem::path(keep) / "gateway-wide.png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

}  // namespace

namespace {

// Starts only the gateway, so these checks run without Chromium or node.
class HttpProgram : public DataFiles {};

// The program's own answer to its options: the status and the reason.
TEST_F(HttpProgram, OptionsOfTheBrowserViewAreChecked) {
  create("RUN.KDT", "Zkouška");
  TestDirectory dir("options");
  const std::string tokenFile = (dir / "empty.token").string();
  // The temporary stream is closed at the end of the statement, leaving a file with just a
  // newline, which has to count as holding no token.
  std::ofstream(tokenFile) << "\n";
  // options needs at least two entries, because the failure message prints the first two. reason
  // is searched for as a substring of the log.
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {{"--http", "0"}, 2, "--http: takes [ADDR:]PORT"},
      {{"--http", "localhost:8080"}, 1, "not an address: localhost"},
      {{"--modbus", std::to_string(freePort()), "--http-token-file", tokenFile}, 2, "need --http"},
      {{"--http", std::to_string(freePort()), "--http-token-file", (dir / "missing").string()}, 2,
       "cannot be read: No such file or directory"},
      {{"--http", std::to_string(freePort()), "--http-token-file", tokenFile}, 2, "holds no token"},
      {{"--http", std::to_string(freePort()), "--http-key", tokenFile}, 2, "both a certificate and a key"},
      {{"--http", std::to_string(freePort()), "--http-clients", "0"}, 2, "--http-clients"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {std::string(KVOR_BINARY_DIR) + "/kvor-gateway"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(drive.string());
    const std::string log = (dir / "gateway.log").string();
    // Without this, a reason left by an earlier case could satisfy the search. Removing a file
    // that does not exist is no error, so the first round passes too.
    std::filesystem::remove(log);
    pid_t pid = testprocess::spawn(args, log);
    int status = 0;
    // Also the check that the program refuses to run: had it accepted the options and kept
    // serving, waitpid would go on returning 0 until the wait gave up.
    ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, briefly)) << c.options[0];
    // WEXITSTATUS means something only after a normal exit, so death by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.options[0] << " " << c.options[1];
    EXPECT_NE(fileText(log).find(c.reason), std::string::npos) << fileText(log);
  }
}

}  // namespace
