/*
 * Plays scripted keys and actions into the graph view and its slot settings dialog, then checks
 * the globals, the pixels and the files they leave. A test prepares channels, slots and samples,
 * calls showMainScreen, and hands view or dialog a list of steps. The waiting loops of the view,
 * the dialog and the message boxes call stepIdle, which plays one step a pass, so an action can
 * look at the screen while a box is open. The code under test works on globals, which SetUp and
 * TearDown reset, and a script has to end with a key that leaves the view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "graph/graph.h"
#include "graph/graph_bmp.h"
#include "graph/graph_view.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "station/measurement.h"
#include "support/bmp_file.h"
#include "support/message_boxes.h"
#include "support/screen.h"
#include "support/temp_drive.h"
#include "ui/ui_test_util.h"

namespace {

namespace fs = std::filesystem;

// What one idle pass does: type a key, or run an action and type nothing.
struct Step {
  int16_t key = 0;
  // When set, it takes the place of the key: stepIdle types nothing in that pass and the waiting
  // loop comes round again.
  std::function<void()> action;
};
Step press(int16_t key) {
  return Step{key, nullptr};
}
Step act(std::function<void()> action) {
  return Step{0, std::move(action)};
}

struct StepScript {
  std::vector<Step> steps;
  size_t next = 0;
  int passes = 0;
  // Set when the steps are used up and the view still waits after 10000 passes; TearDown turns it
  // into a failure.
  bool overrun = false;
  std::function<void(int)> everyPass;  // with the pass number, before its step
};
StepScript script;

// everyPass comes before the step, so in pass n it sees the effect of steps 1 to n - 1, and in
// pass 1 the state before the first step.
void stepIdle() {
  ++script.passes;
  if (script.everyPass) script.everyPass(script.passes);
  if (script.next < script.steps.size()) {
    // The reference points into script.steps, so an action must not change that list.
    Step& s = script.steps[script.next++];
    if (s.action) {
      s.action();
    } else {
      typeKey(s.key);
    }
  } else if (script.passes > 10000) {
    // A loop that will not end: end it so that the test fails instead of hanging.
    script.overrun = true;
    typeKey(KEY_ESC);
  }
}

// True when text stands on screen s somewhere in colour, with nothing of that
// colour between its strokes.
bool textAnywhere(const Screen& s, const char* text, int16_t colour,
                  FontHandle font = fontNormal) {
  // The text is drawn once at the top left corner to learn which pixels it sets. w and h span from
  // that corner to the outermost ink, so blank columns on the left stay part of the pattern.
  const PixelSet ink = pixelsDrawnBy([&] { drawText(0, 0, text, font, colour, -1); });
  // A text without ink, such as blanks, counts as not found, and taking the first ink pixel below
  // needs a set that is not empty.
  if (ink.empty()) return false;
  int w = 0, h = 0;
  for (auto [x, y] : ink) {
    w = std::max(w, x + 1);
    h = std::max(h, y + 1);
  }
  // One ink pixel serves as a quick test: an offset with another colour there is dropped without
  // comparing the whole w by h cell.
  const auto [fx, fy] = *ink.begin();
  for (int oy = 0; oy + h <= VIDEO_HEIGHT; ++oy)
    for (int ox = 0; ox + w <= VIDEO_WIDTH; ++ox) {
      if (pixelOf(s, ox + fx, oy + fy) != colour) continue;
      bool match = true;
      // Both sides must agree: ink has the colour and the pixels between the strokes do not. A
      // solid area of the colour therefore does not pass as text.
      for (int y = 0; y < h && match; ++y)
        for (int x = 0; x < w && match; ++x)
          match = (pixelOf(s, ox + x, oy + y) == colour) == (ink.count({x, y}) == 1);
      if (match) return true;
    }
  return false;
}

// The main screen beside the graph, as the view and the dialog use it: the
// test's own column of buttons, and a record of each tile the shell would redraw.
struct TileDraw {
  // graphOn is read from the slot at the moment of drawing, so a record also shows whether a new
  // setting was stored before the tile was redrawn.
  int16_t page, position, keep, graphOn;
  bool operator==(const TileDraw&) const = default;
};
std::vector<TileDraw> tilesDrawn;
Button tileButtons[24];

void drawTile(int16_t page, int16_t position, int16_t keep) {
  const int index = page * DISPLAY_SLOTS_PER_PAGE + position;
  tilesDrawn.push_back({page, position, keep, displaySlots[index].graphOn});
  drawButton(tileButtons[index]);
}

// True when one of the boxes' texts begins with text.
bool boxShown(const std::vector<std::string>& texts, const char* text) {
  for (const std::string& t : texts)
    if (t.rfind(text, 0) == 0) return true;
  return false;
}

// Fixture with a temporary drive C, an open sample store without samples, the default
// configuration and 24 tile buttons. Message boxes are recorded and also shown, so a script has to
// dismiss them with a key.
class GraphView : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    drive.mount('C');
    // The expanded memory is configured before the store is opened and taken away after TearDown
    // has closed it. If the open fails, GoogleTest skips the test body but still runs TearDown.
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::layout(SAMPLING_1S, 0);
    resetConfiguration();
    for (char* d : {programDirectory, bmpDirectory, dataFileDirectory}) std::strcpy(d, "C:\\");
    std::strcpy(dataFileName, "MERENI.KDT");
    bmpFileName[0] = 0;
    programMode = MODE_VIEWING;
    graphFirstSample = 0;
    graphScaleIndex = 0;
    graphPage = 0;
    graphSelectedPosition = 0;
    graphAutoScroll = 0;
    // Both pages use the same twelve places, 36 pixels apart: buttons 0 and 12 both stand at y 34,
    // and their labels tell the pages apart.
    for (int i = 0; i < 24; ++i)
      tileButtons[i] = Button{.x = 481,
                              .y = static_cast<int16_t>(34 + 36 * (i % 12)),
                              .width = 20,
                              .height = 20,
                              .enabled = 1,
                              .label = labels[i]};
    script = StepScript{};
    tilesDrawn.clear();
    programHooks.slotButtons = tileButtons;
    programHooks.drawDisplaySlot = drawTile;
  }
  void TearDown() override {
    EXPECT_FALSE(script.overrun) << "the view ran out of scripted steps";
    script = StepScript{};
    SampleStore::close();
    emsConfigure(0);
    resetConfiguration();
    dosResetFiles();
    programHooks = {};
    mainScreenVisible = 0;
    UiTest::TearDown();
  }
  static void useChannel(int i, const char* name, ChannelKind kind, int16_t decimals = 0) {
    ChannelConfig& c = channels[i];
    std::memset(c.name, 0, sizeof c.name);
    std::strncpy(c.name, name, sizeof c.name - 1);
    c.kind = kind;
    c.decimals = decimals;
  }
  // Slots set up here share colour 0, so a pixel count in that colour covers the curves of all of
  // them.
  static void setSlot(int s, int16_t channel, float min, float max) {
    DisplaySlot& d = displaySlots[s];
    d.channel = channel;
    d.displayOn = 1;
    d.graphOn = 1;
    d.displayMode = 1;
    d.graphMin = min;
    d.graphMax = max;
    d.colour = 0;
    d.thickLine = 0;
  }
  static void addSamples(int n, float value) {
    for (int k = 0; k < n; ++k) {
      sampleValues[0] = value;
      // One second further for each stored sample, from 36000, which is 10:00:00. With no jump in
      // the times the curve has no breaks.
      sampleTimeNow = 36000 + static_cast<int32_t>(sampleCount);
      storeSample();
    }
  }
  void showMainScreen() {
    fillScreen(LightGrey);
    for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p) drawTile(graphPage, p, 0);
    // The tiles just drawn are forgotten, so that tilesDrawn later holds what the view or the
    // dialog had redrawn.
    tilesDrawn.clear();
    // Set before the graph is drawn, as drawCurves paints nothing while the main screen counts as
    // hidden.
    mainScreenVisible = 1;
    drawGraphScreen();
  }
  // Runs the view with one step per idle pass.
  void view(std::vector<Step> steps) {
    // A test sets everyPass before it calls view, and the fresh StepScript would wipe it, so it is
    // carried across. It is dropped after the run because it refers to the test's local variables.
    auto everyPass = std::move(script.everyPass);
    script = StepScript{};
    script.steps = std::move(steps);
    script.everyPass = std::move(everyPass);
    idleHook = stepIdle;
    runGraphView();
    idleHook = nullptr;
    script.everyPass = nullptr;
  }
  void view(std::initializer_list<int16_t> keys) {
    std::vector<Step> steps;
    for (int16_t k : keys) steps.push_back(press(k));
    view(std::move(steps));
  }
  // The drive belongs to one test, so the file's existence shows that the configuration was saved
  // at least once; it cannot show a second save.
  bool configurationWritten() const { return fs::exists(drive / "KVOR.KCF"); }
  static bool markerAt(const Screen& s, int position) {
    return handShownAt(s, 487, static_cast<int16_t>(48 + 36 * position));
  }

  TempDrive drive;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
  const char* labels[24] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
                            "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24"};
};

TEST_F(GraphView, LeavingKeysHideTheMarker) {
  showMainScreen();
  for (int16_t key : {KEY_TAB, KEY_ESC, KEY_SHIFT_TAB, KEY_F10}) {
    SCOPED_TRACE(key);
    graphSelectedPosition = 4;
    const Screen before = screenCopy();
    Screen shown;
    view({act([&] { shown = screenCopy(); }), press(key)});
    EXPECT_TRUE(markerAt(shown, 4));
    EXPECT_EQ(markerCount, 0);
    EXPECT_TRUE(changedPixels(before).empty());
    // One pass for the copy and one for the key: the view has to end on that key without waiting
    // again.
    EXPECT_EQ(script.passes, 2);
  }
}

TEST_F(GraphView, WindowKeys) {
  useChannel(0, "A", CHANNEL_PHYSICAL);
  setSlot(0, 0, 0, 1000);
  addSamples(100, 500);
  showMainScreen();
  // The window and scale expected after each key. At scale 0 a step is 15 samples, and End rounds
  // the count down to a step and takes off three: 100 samples give 90 - 45 = 45. Right stops
  // there, Left stops at 0, and the zoom stops at scales 0 and 3.
  const struct {
    int16_t key;
    int32_t first;
    int16_t scale;
  } steps[] = {
      {KEY_END, 45, 0},  {KEY_RIGHT, 45, 0}, {KEY_LEFT, 30, 0},  {KEY_RIGHT, 45, 0},
      {KEY_HOME, 0, 0},  {KEY_LEFT, 0, 0},   {KEY_RIGHT, 15, 0}, {'+', 15, 1},
      {'+', 15, 2},      {'+', 15, 3},       {'+', 15, 3},
      {KEY_END, 0, 3},  // 90 - 270 is negative: the window starts at 0
      {KEY_RIGHT, 0, 3}, {'-', 0, 2},        {'-', 0, 1},        {'-', 0, 0},
      {'-', 0, 0},       {KEY_END, 45, 0},
  };
  std::vector<Step> keys;
  for (const auto& s : steps) keys.push_back(press(s.key));
  keys.push_back(press(KEY_TAB));
  std::vector<std::pair<int32_t, int16_t>> seen;
  script.everyPass = [&](int pass) {
    // Pass 1 precedes the first key and is left out. The pass that types the closing Tab records
    // the state after the last key of the table, so the counts match.
    if (pass > 1) seen.push_back({graphFirstSample, graphScaleIndex});
  };
  view(std::move(keys));
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(seen[i].first, steps[i].first) << "after key " << i;
    EXPECT_EQ(seen[i].second, steps[i].scale) << "after key " << i;
  }
  // The curve was redrawn for the last window: 55 points from sample 45 on.
  EXPECT_EQ(curvePoints[0][0], 246);
  EXPECT_EQ(curvePoints[0][55], CURVE_END);
}

TEST_F(GraphView, UpDownWrapAndMoveTheAxis) {
  useChannel(0, "PRVNI", CHANNEL_PHYSICAL);
  useChannel(11, "DVANACT", CHANNEL_PHYSICAL);
  setSlot(0, 0, 0, 1000);
  setSlot(11, 11, 0, 1000);
  showMainScreen();
  std::vector<int> positions;
  int markers = 0;
  script.everyPass = [&](int pass) {
    if (pass == 1) return;
    positions.push_back(graphSelectedPosition);
    markers += markerAt(screenCopy(), graphSelectedPosition);
  };
  view({KEY_UP, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP, KEY_ESC});
  // From 0, Up wraps to 11 and Down wraps back to 0, as a page has twelve positions.
  EXPECT_EQ(positions, (std::vector<int>{11, 0, 1, 0, 11}));
  EXPECT_EQ(markers, 5);
  EXPECT_TRUE(textShownAt(screenCopy(), static_cast<int16_t>(66 - textWidth("DVANACT", fontNormal)),
                          35, "DVANACT", fontNormal, slotColours[0]));
}

TEST_F(GraphView, PagesRedrawTheTilesAndKeepTheMarker) {
  showMainScreen();
  graphSelectedPosition = 2;
  const Screen before = screenCopy();
  std::vector<int> pages;
  Screen onPage1;
  script.everyPass = [&](int pass) {
    if (pass == 1) return;
    pages.push_back(graphPage);
    if (pass == 3) onPage1 = screenCopy();
  };
  view({KEY_PGUP, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_ESC});
  // PgUp on the first page and PgDn on the second change nothing; the pages do not wrap.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 1, 0}));
  EXPECT_TRUE(markerAt(onPage1, 2));
  // The second page's buttons carry other labels; back on the first page
  // the column is as it was.
  const Screen after = screenCopy();
  int differing = 0, restored = 0;
  for (int y = 25; y < 460; ++y)
    for (int x = 477; x < 639; ++x) {
      differing += pixelOf(before, x, y) != pixelOf(onPage1, x, y);
      restored += pixelOf(before, x, y) == pixelOf(after, x, y);
    }
  EXPECT_GT(differing, 0);
  // Rows 25 to 459 and columns 477 to 638 make 435 * 162 pixels, and each must be back as it was.
  EXPECT_EQ(restored, 435 * 162);
}

TEST_F(GraphView, SpaceSwitchesTheCurveAndSavesOnlyWhenTheDisplayIsOn) {
  useChannel(0, "A", CHANNEL_PHYSICAL);
  setSlot(0, 0, 0, 1000);
  setSlot(1, 0, 0, 1000);
  // With its display on, slot 1 would draw in the same colour as slot 0, so the later count of 0
  // also shows that it has no curve.
  displaySlots[1].displayOn = 0;
  addSamples(20, 500);
  showMainScreen();
  graphSelectedPosition = 1;
  const Screen before = screenCopy();
  view({' ', KEY_ESC});
  EXPECT_EQ(displaySlots[1].graphOn, 1);
  EXPECT_FALSE(configurationWritten());
  EXPECT_TRUE(changedPixels(before).empty());

  graphSelectedPosition = 0;
  view({' ', KEY_ESC});
  EXPECT_EQ(displaySlots[0].graphOn, 0);
  EXPECT_EQ(countColourIn(slotColours[0], 83, 67, 443, 426), 0);
  ASSERT_TRUE(configurationWritten());
  const auto stored = readBytes(drive / "KVOR.KCF");
  ASSERT_EQ(stored.size(), 16384u);
  DisplaySlot slot;
  // The file holds the slots as they lie in memory: the table begins at byte 11876, and slot 0 is
  // its first entry.
  std::memcpy(&slot, stored.data() + 11876, sizeof slot);
  EXPECT_EQ(slot.graphOn, 0);
  EXPECT_EQ(slot.displayOn, 1);

  view({' ', KEY_ESC});
  EXPECT_EQ(displaySlots[0].graphOn, 1);
  EXPECT_GT(countColourIn(slotColours[0], 83, 67, 443, 426), 0);
}

TEST_F(GraphView, CommunicationFailureEndsTheMeasurementAndTheViewGoesOn) {
  showMainScreen();
  graphSelectedPosition = 3;
  programMode = MODE_MEASURING;
  Screen afterwards;
  std::vector<std::string> box;
  // The flag is raised in pass 1. The box that follows runs its own waiting loop, so pass 2 reads
  // its text while it is open and Enter in pass 3 closes it.
  view({act([] { commErrorFlag = 1; }), act([&] { box = boxes.texts(); }), press(KEY_ENTER),
        act([&] { afterwards = screenCopy(); }), press(KEY_DOWN), press(KEY_ESC)});
  EXPECT_TRUE(boxShown(box, K("Chyba komunikace s měřicí ústřednou.")));
  EXPECT_EQ(programMode, MODE_VIEWING);
  EXPECT_EQ(commErrorFlag, 0);
  EXPECT_TRUE(markerAt(afterwards, 3));
  EXPECT_EQ(graphSelectedPosition, 4);  // the view still takes keys
}

// --- the picture --------------------------------------------------------

TEST_F(GraphView, PrintScreenSavesUnderTheDataFileName) {
  useChannel(0, "A", CHANNEL_PHYSICAL);
  setSlot(0, 0, 0, 1000);
  addSamples(50, 500);
  showMainScreen();
  const Screen before = screenCopy();
  // The request opens the file dialog, Ctrl+Enter accepts the name it proposes, and Esc then
  // leaves the view.
  view({act([] { printScreenRequested = 1; }), press(KEY_CTRL_ENTER), press(KEY_ESC)});
  EXPECT_EQ(printScreenRequested, 0);
  EXPECT_STREQ(bmpFileName, "MERENI.BMP");
  EXPECT_STREQ(bmpDirectory, "C:\\");
  const auto f = readBytes(drive / "MERENI.BMP");
  // A 16-colour BMP of 640 by 480 takes 14 + 40 + 64 bytes for headers and palette and 153600 for
  // the pixels, two to a byte.
  ASSERT_EQ(f.size(), 153718u);
  // The curve at screen (100, 246) is in the picture at column 175, row 241.
  EXPECT_EQ(bmpPixel(f, 175, 241), bmpColourRemap[slotColours[0]]);
  EXPECT_TRUE(changedPixels(before).empty());

  // The next picture proposes the remembered name; "NE" keeps the file.
  std::strcpy(dataFileName, "JINY.KDT");
  view({act([] { printScreenRequested = 1; }), press(KEY_CTRL_ENTER), press(KEY_ENTER),
        press(KEY_ESC), press(KEY_ESC)});
  EXPECT_STREQ(bmpFileName, "MERENI.BMP");
  EXPECT_FALSE(fs::exists(drive / "JINY.BMP"));
}

TEST_F(GraphView, FullDiskShowsTheMessageAndKeepsTheEarlierPicture) {
  showMainScreen();
  const std::string earlier(4000, 'e');
  // The stream is a temporary, so the file is complete and closed at the end of this statement,
  // before the limit applies.
  std::ofstream(drive / "MERENI.BMP", std::ios::binary) << earlier;
  FileSizeLimit full;
  // 60000 bytes are too few for a picture of 153718, so the write has to fail.
  ASSERT_NO_FATAL_FAILURE(full.set(60000));
  std::vector<std::string> box;
  // Ctrl+Enter, then Left and Enter answer "ANO" to the overwrite question.
  view({act([] { printScreenRequested = 1; }), press(KEY_CTRL_ENTER), press(KEY_LEFT),
        press(KEY_ENTER), act([&] { box = boxes.texts(); }), press(KEY_ENTER), press(KEY_ESC)});
  full.lift();
  EXPECT_TRUE(boxShown(box, K("Chyba při zápisu BMP souboru.")));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(drive)) names.push_back(e.path().filename());
  // No partly written file may stay beside the earlier picture.
  EXPECT_EQ(names, std::vector<std::string>{"MERENI.BMP"});
  const auto kept = readBytes(drive / "MERENI.BMP");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), earlier);
}

TEST_F(GraphView, NoMemoryForTheBandBufferIsReported) {
  showMainScreen();
  std::vector<std::string> box;
  // Measured before the file dialog opens. The limit leaves 32767 bytes above this, one short of
  // the 32768 that are asked for.
  const uint32_t base = farInUse();
  // The limit takes effect while the file dialog is still open; its list is
  // given back when it closes, and then 32 KiB are not to be had.
  view({act([] { printScreenRequested = 1; }), act([base] { farSetLimit(base + 32767); }),
        press(KEY_CTRL_ENTER), act([&] { box = boxes.texts(); }), press(KEY_ENTER),
        press(KEY_ESC)});
  farSetLimit(0);
  EXPECT_TRUE(boxShown(box, K("Nedostatek paměti pro vytvoření")));
  EXPECT_FALSE(fs::exists(drive / "MERENI.BMP"));
}

TEST_F(GraphView, SamplesArrivingDuringTheSaveDoNotPaintOverTheDialog) {
  useChannel(0, "A", CHANNEL_PHYSICAL);
  setSlot(0, 0, 0, 1000);
  addSamples(10, 500);
  programMode = MODE_MEASURING;
  showMainScreen();
  // A measurement's new samples: stored, then drawn as the pipeline draws them.
  auto newSample = [] {
    sampleValues[0] = 900;  // y 102
    sampleTimeNow = 36000 + static_cast<int32_t>(sampleCount);
    storeSample();
    computeCurvePoints();
    drawCurvesAfterSample();
  };
  Screen opened, later;
  view({act([] { printScreenRequested = 1; }), act([&] { opened = screenCopy(); }), act(newSample),
        act(newSample), act([&] { later = screenCopy(); }), press(KEY_CTRL_ENTER),
        act(newSample), press(KEY_ESC)});
  programMode = MODE_VIEWING;
  // The dialog (centred on 320, 240, 292 x 268) stayed as it was drawn.
  int changed = 0;
  for (int y = 106; y <= 374; ++y)
    for (int x = 174; x <= 466; ++x) changed += pixelOf(opened, x, y) != pixelOf(later, x, y);
  EXPECT_EQ(changed, 0);
  // The picture shows the graph as it was when PrintScreen was pressed: ten samples.
  const auto f = readBytes(drive / "MERENI.BMP");
  ASSERT_EQ(f.size(), 153718u);
  int highPoints = 0;
  // The picture is the screen moved 75 columns right and 5 rows up, so y 102 becomes row 97. Grid
  // dots lie on odd screen rows, so row 102 is plain background, colour 15 here, unless a curve
  // crosses it.
  for (int col = 75 + 83; col <= 75 + 443; ++col) highPoints += bmpPixel(f, col, 97) != 15;
  EXPECT_EQ(highPoints, 0);
  EXPECT_EQ(bmpPixel(f, 75 + 89, 241), bmpColourRemap[slotColours[0]]);
  // Afterwards the graph is current again: the new samples at y 102 are drawn.
  EXPECT_EQ(sampleCount, 13);
  // Samples 10 to 12 stand at x 143, 149 and 155, six pixels apart counted from x 83.
  EXPECT_GT(countColourIn(slotColours[0], 137, 100, 160, 104), 0);
}

// --- the display and graph settings dialog -------------------------------

class SlotDialog : public GraphView {
 protected:
  void SetUp() override {
    GraphView::SetUp();
    useChannel(0, "TLAK", CHANNEL_PHYSICAL);
    std::strcpy(channels[0].units, "mbar");
    useChannel(1, "O2", CHANNEL_PHYSICAL, 2);
    std::strcpy(channels[1].units, "%");
    useChannel(2, "VYPOCET", CHANNEL_COMPUTED);
    setSlot(0, 0, 0, 1000);
    addSamples(20, 500);
    showMainScreen();
  }
  // Opens the dialog from the view, runs the steps in it and leaves the view.
  void dialog(std::vector<Step> steps) {
    // Enter opens the dialog on the selected slot and the last Esc leaves the view, so the steps
    // passed in must close the dialog themselves. Otherwise that Esc would close it and the view
    // would run out of steps.
    steps.insert(steps.begin(), press(KEY_ENTER));
    steps.push_back(press(KEY_ESC));
    view(std::move(steps));
  }
  static DisplaySlot storedSlot(const std::vector<uint8_t>& image, int s) {
    DisplaySlot slot;
    std::memcpy(&slot, image.data() + 11876 + 20 * s, sizeof slot);
    return slot;
  }
};

TEST_F(SlotDialog, EscLeavesTheSlotAndTheFileUnchanged) {
  // A file has to exist first, so that the comparison can show that Esc left it alone.
  saveConfiguration();
  const auto file = readBytes(drive / "KVOR.KCF");
  const DisplaySlot slot = displaySlots[0];
  const Screen before = screenCopy();
  // Switch the display off, then Esc.
  dialog({press(KEY_TAB), press(KEY_ENTER), press(KEY_ESC)});
  EXPECT_EQ(std::memcmp(&displaySlots[0], &slot, sizeof slot), 0);
  EXPECT_EQ(readBytes(drive / "KVOR.KCF"), file);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(SlotDialog, ConfirmationStoresSavesAndRedrawsTheTile) {
  // Down to "graf zap/vyp", Enter clears it.
  dialog({press(KEY_TAB), press(KEY_DOWN), press(KEY_ENTER), press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].graphOn, 0);
  EXPECT_EQ(displaySlots[0].displayOn, 1);
  ASSERT_TRUE(configurationWritten());
  EXPECT_EQ(storedSlot(readBytes(drive / "KVOR.KCF"), 0).graphOn, 0);
  // The tile is redrawn with the curve off and the graph has no curve left.
  EXPECT_EQ(tilesDrawn, (std::vector<TileDraw>{{0, 0, 1, 0}}));
  EXPECT_EQ(countColourIn(slotColours[0], 83, 67, 443, 426), 0);
}

TEST_F(SlotDialog, ComputedChannelShowsAndSavesNoPhysicalInput) {
  setSlot(0, 2, 0, 1000);
  // Mode 0 is planted on a computed channel; confirming without touching a field must replace it
  // by 1, in memory and in the file.
  displaySlots[0].displayMode = 0;
  dialog({press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].displayMode, 1);
  EXPECT_EQ(storedSlot(readBytes(drive / "KVOR.KCF"), 0).displayMode, 1);
}

TEST_F(SlotDialog, UnusedChannelLeavesOnlyTheChannelAndOk) {
  setSlot(0, 5, 0, 1000);  // channel 6 is not in use
  Screen onOk, afterChoice;
  // Tab goes straight to "OK"; choosing channel 2 makes the switches the next field.
  dialog({press(KEY_TAB), act([&] { onOk = screenCopy(); }), press(KEY_SHIFT_TAB),
          press(KEY_ENTER), press(KEY_UP), press(KEY_UP), press(KEY_UP), press(KEY_UP),
          press(KEY_ENTER), act([&] { afterChoice = screenCopy(); }), press(KEY_CTRL_ENTER)});
  EXPECT_TRUE(handShownAt(onOk, 433, 302));
  EXPECT_TRUE(handShownAt(afterChoice, 260, 130));
  EXPECT_EQ(displaySlots[0].channel, 1);
}

TEST_F(SlotDialog, MinKeyCheck) {
  // A refused text leaves the minimum at 0, the value put in before each case. The sign does not
  // count among the seven digits, so -9999999 passes. Seven-digit numbers lie below 2^24, so a
  // float holds them exactly and they can be compared for equality.
  const struct {
    const char* typed;
    bool refused;
    float min;
  } cases[] = {
      {"-50", false, -50},          {"12345678", true, 0},  // eight digits are too many
      {"9999999", false, 9999999}, {"1a5", false, 15},     // a letter is ignored
      {"1.5.2", true, 0},          {"-9999999", false, -9999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    displaySlots[0].graphMin = 0;
    std::vector<Step> steps = {press(KEY_TAB), press(KEY_TAB), press(KEY_TAB)};
    for (const char* p = c.typed; *p; ++p) steps.push_back(press(static_cast<int16_t>(*p)));
    steps.push_back(press(KEY_ENTER));
    if (c.refused) steps.push_back(press(KEY_ESC));  // the edit keeps the old text
    steps.push_back(press(KEY_CTRL_ENTER));
    dialog(std::move(steps));
    EXPECT_EQ(displaySlots[0].graphMin, c.min);
    EXPECT_EQ(displaySlots[0].graphMax, 1000);
  }
}

TEST_F(SlotDialog, AnotherChannelReformatsTheRangeAndClearsTheOldUnits) {
  // Enter ends the edit of Min and moves on to Max, hence the four Shift+Tab back to the channel.
  Screen afterChoice;
  // "-50" is typed into Min but not confirmed before the channel changes.
  dialog({press(KEY_TAB), press(KEY_TAB), press(KEY_TAB), press('-'), press('5'), press('0'),
          press(KEY_ENTER), press(KEY_SHIFT_TAB), press(KEY_SHIFT_TAB), press(KEY_SHIFT_TAB),
          press(KEY_SHIFT_TAB), press(KEY_ENTER), press(KEY_DOWN), press(KEY_ENTER),
          act([&] { afterChoice = screenCopy(); }), press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].channel, 1);
  // Choosing another channel brings back the stored range, so the typed -50 is lost although the
  // dialog is confirmed.
  EXPECT_EQ(displaySlots[0].graphMin, 0);
  EXPECT_EQ(displaySlots[0].graphMax, 1000);
  // Min and Max show the stored values with two decimals, and only "%" is left
  // of the old unit text "mbar".
  for (int16_t y : {102, 122}) {
    int black = 0;
    for (int x = 540 + textWidth("%", fontNormal) + 1; x <= 586; ++x)
      for (int yy = y - 6; yy <= y + 6; ++yy) black += pixelOf(afterChoice, x, yy) == Black;
    EXPECT_EQ(black, 0) << y;
    EXPECT_TRUE(textShownAt(afterChoice, 540, static_cast<int16_t>(y - 6), "%", fontNormal, Black))
        << y;
  }
}

TEST_F(SlotDialog, DisplayOffKeepsTheGraphSwitch) {
  dialog({press(KEY_TAB), press(KEY_ENTER), press(KEY_CTRL_ENTER)});
  // A curve needs both switches, yet turning the display off leaves the graph switch at 1, in
  // memory and in the file.
  EXPECT_EQ(displaySlots[0].displayOn, 0);
  EXPECT_EQ(displaySlots[0].graphOn, 1);
  EXPECT_EQ(storedSlot(readBytes(drive / "KVOR.KCF"), 0).graphOn, 1);
}

TEST_F(SlotDialog, ThickBoxRedrawsTheSwatches) {
  displaySlots[0].thickLine = 0;
  Screen thin, thick;
  // Channel, switches, modes, Min, Max, colours, thick box.
  dialog({press(KEY_TAB), press(KEY_TAB), press(KEY_TAB), press(KEY_TAB), press(KEY_TAB),
          press(KEY_TAB), act([&] { thin = screenCopy(); }), press(KEY_ENTER),
          act([&] { thick = screenCopy(); }), press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].thickLine, 1);
  for (int i = 0; i < 6; ++i) {
    // The swatches are 20 pixels apart and the count takes 5 rows on either side of the middle, so
    // neighbours do not mix.
    const int y = 159 + 20 * i;
    EXPECT_EQ(pixelOf(thin, 466, y), slotColours[i]) << i;
    EXPECT_EQ(pixelOf(thick, 466, y), slotColours[i]) << i;
    int thinRows = 0, thickRows = 0;
    for (int yy = y - 5; yy <= y + 5; ++yy) {
      thinRows += pixelOf(thin, 466, yy) == slotColours[i];
      thickRows += pixelOf(thick, 466, yy) == slotColours[i];
    }
    EXPECT_EQ(thinRows, 1) << i;
    EXPECT_GE(thickRows, 2) << i;
  }
}

TEST_F(SlotDialog, ValuesFromADamagedFileAreKeptInTheirTables) {
  setSlot(0, 77, 0, 1000);
  // There are six colours, so index 9 lies outside the table, as channel 77 does. Confirming
  // without a change must store usable values and leave the range alone.
  displaySlots[0].colour = 9;
  displaySlots[0].displayMode = 7;
  channels[0].decimals = 12;
  dialog({press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].channel, 0);
  EXPECT_EQ(displaySlots[0].colour, 0);
  EXPECT_EQ(displaySlots[0].displayMode, 1);
  EXPECT_EQ(displaySlots[0].graphMax, 1000);
}

TEST_F(SlotDialog, ANameWithMarkUpCharactersIsShownAsText) {
  useChannel(1, "A^|~B", CHANNEL_PHYSICAL);
  Screen afterChoice;
  dialog({press(KEY_ENTER), press(KEY_DOWN), press(KEY_ENTER),
          act([&] { afterChoice = screenCopy(); }), press(KEY_CTRL_ENTER)});
  EXPECT_EQ(displaySlots[0].channel, 1);
  // The list numbers the channels from 1, so channel index 1 appears as 2.
  EXPECT_TRUE(textAnywhere(afterChoice, " 2: A^|~B", Black, fontBold));
}

}  // namespace
