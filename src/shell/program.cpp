// Start-up, the main menu bar loop and shutdown.

#include "shell/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "graph/graph_view.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "shell/logo.h"
#include "shell/main_bar.h"
#include "shell/main_screen.h"
#include "shell/menus.h"
#include "shell/shell.h"
#include "station/link.h"
#include "station/measurement.h"
#include "ui/file_dialog.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

// Brings the program up, runs the menu bar until the operator leaves, and takes the program down
// again. runProgram has to get past the platform check, the memory probe and the opening of the
// sample store before the remaining hooks are installed and mainLoop starts. mainLoop polls for
// one key per pass and hands control to the menus, whose return value names the bar button that
// comes next. The current mode, programMode, decides what is allowed: measuring blocks the exit,
// setting blocks the graph view. An exit by the operator and a stop signal both close the store
// before endProgram releases graphics and system hooks.
Button mainMenuBar[4] = {
    {.x = 3, .y = 2, .width = 100, .height = 20, .enabled = 1, .label = K("Konfigurace")},
    {.x = 105, .y = 2, .width = 100, .height = 20, .enabled = 1, .label = K("Měření")},
    {.x = 207, .y = 2, .width = 100, .height = 20, .enabled = 1, .label = K("Data")},
    {.x = 309, .y = 2, .width = 100, .height = 20, .enabled = 1, .label = K("Konec")},
};

namespace {

// 180 KiB, taken and given back at once in runProgram; only whether the block can be had matters.
constexpr uint32_t CONVENTIONAL_MEMORY_PROBE_BYTES = 184320;
// Not a key: the host window was closed.
constexpr int16_t KEY_CLOSE_WINDOW = -1;

const char* const SLOT_LABELS[24] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                     "9",  "10", "11", "12", "13", "14", "15", "16",
                                     "17", "18", "19", "20", "21", "22", "23", "24"};

}  // namespace

// Empty until initSlotButtons has run. programHooks refers to the array earlier than that, so
// nothing may draw the slots between the two steps.
Button slotButtons[24];

// Stays for at most ten rounds of 200 ms, two seconds in all. A key is looked for after each
// pause, so it ends the screen up to 200 ms late.
void showIntroScreen() {
  char version[32];
  // With the present constants this gives "Version 2.03-H CZ"; the minor number is padded to two
  // digits.
  std::snprintf(version, sizeof version, "Version %d.%02d-%c CZ", VERSION_MAJOR, VERSION_MINOR,
                VERSION_LETTER);
  clearScreen();
  drawRaisedPanel2(130, 140, 510, 340, LightGrey);
  drawLogo(170, 175);
  drawTextCentered(320, 275, version, fontBold, Blue, -1);
  drawTextCentered(320, 300, K("§ MELKARON  Všechna práva vyhrazena"), fontBold, Blue, -1);
  for (int round = 0; round < 10; ++round) {
    pauseMs(200);
    if (getKey() != 0) break;
  }
  clearScreen();
  pauseMs(100);
  // Further keys typed during the intro would otherwise act on the menu bar.
  flushKeys();
}

namespace {

void initSlotButtons() {
  // The row repeats after twelve slots: indices 1 and 13 both get y = 70, and the lowest row, 11
  // and 23, lies at 430.
  for (int i = 0; i < 24; ++i)
    slotButtons[i] = Button{.x = 481,
                            .y = static_cast<int16_t>(34 + 36 * (i % 12)),
                            .width = 20,
                            .height = 20,
                            .enabled = 1,
                            .label = SLOT_LABELS[i]};
}

// Returns 1 when the operator confirmed the exit.
int16_t confirmExit() {
  // Checked before the question, so that a running measurement cannot be ended from here by any
  // answer.
  if (programMode == MODE_MEASURING) {
    messageBox(K("Program nelze ukončit, pokud\r\nběží měření."), K("Upozornění"), MB_OK,
               iconWarning);
    return 0;
  }
  if (messageBox(K("Opravdu chcete ukončit program ?"), K("Kontrolní dotaz"), MB_YESNO_ESC,
                 iconQuestion) != 1)
    return 0;
  // A drive that refuses the file would lose every change made in this run.
  while (writeConfiguration() != 0 &&
         messageBox(K("Chyba při zápisu konfigurace.\r\nOpakovat pokus ?"), K("Chybové hlášení DOSu"),
                    MB_YESNO, iconWarning) == 1) {
  }
  // Also reached when the operator declines another attempt: the exit then goes on with the
  // configuration unwritten.
  pauseMs(200);
  return 1;
}

// Returns the index of the bar button to go to next. The same index means stay there, which is
// also what an index without a menu gives.
int16_t runMainButton(int16_t index) {
  switch (index) {
    case 0:
      return configurationMenu();
    case 1:
      return measurementMenu();
    case 2:
      return dataMenu();
    default:
      return index;
  }
}

// Keeps three label steps of history on screen while samples arrive.
void followNewestSamples() {
  // A negative start is ignored, and an unchanged one skips the redraw, as this runs on every pass
  // of mainLoop while measuring.
  int32_t first = newestGraphWindow();
  if (first != graphFirstSample && first >= 0) {
    graphFirstSample = first;
    redrawGraphCurves();
  }
}

void endProgram() {
  gfxClose();
  removeSystemHooks();
}

// Nobody answers a box while the program ends on a stop signal: its text
// goes to stderr and it answers "OK" / "NE" at once.
int16_t reportBoxWhileStopping(const MessageBoxCall& call) {
  std::string line = "kvor: ";
  for (const char* c = call.text ? call.text : ""; *c; ++c) {
    const auto code = static_cast<uint8_t>(*c);
    // Box texts break lines with "\r\n" or "\r" alone. Dropping '\n' and turning '\r' into a space
    // leaves one space for either.
    if (code == '\n' || code == '^') continue;
    char32_t u = code == '\r' ? U' ' : kam::toUnicode(code);
    if (u == 0) u = U'?';
    char bytes[3];
    line.append(bytes, kam::encodeUtf8(bytes, u));
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  // Not the 1 that a retry loop such as the one in confirmExit waits for, so a failing write is
  // not repeated endlessly.
  return 0;
}

// A closed window confirms the box of a refused start.
void confirmOnClose() {
  if (!platformCloseRequested()) return;
  // Cleared before the key is fed, so that one closing of the window gives one Enter and not one
  // per idle call.
  platformClearCloseRequest();
  keyboardFeed(KeyStroke{'\r', 0x1C});
}

// Appends a host text (UTF-8) as box lines of at most MB_MAX_LINE_CHARS,
// broken after ": " where a reason follows a path.
void appendHostLines(std::string& text, const std::string& detail) {
  size_t start = 0;
  while (start < detail.size()) {
    size_t split = detail.find(": ", start);
    // The colon stays with the first part and the space is skipped: "/a: denied" becomes "/a:" and
    // "denied". Without a separator the rest is taken whole.
    std::string part = detail.substr(start, split == std::string::npos ? split : split + 1 - start);
    start = split == std::string::npos ? detail.size() : split + 2;
    char line[MB_MAX_LINE_CHARS + 1];
    kam::convertAtRunTime(part.c_str(), line, sizeof line);
    text += "\r";
    text += line;
  }
}

// Shows why the program cannot run and waits for "OK".
void showStartRefusal(PlatformRefusal refusal, const char* detail) {
  std::string text;
  switch (refusal) {
    case REFUSAL_ANOTHER_INSTANCE:
      text = K("Na disku C: již běží jiný program KVOR");
      if (*detail) {
        text += K("\r(proces ");
        text += detail;
        text += ")";
      }
      text += K(".\rDruhý program nelze spustit.");
      break;
    case REFUSAL_DRIVE_C:
      text = K("Disk C: nelze vytvořit ani použít:");
      appendHostLines(text, detail);
      break;
    case REFUSAL_LINK_DIRECTORY:
      text = K("Adresář spojení s měřicí ústřednou nelze použít:");
      appendHostLines(text, detail);
      break;
    case REFUSAL_NONE:
      return;
  }
  // The normal idle routine is not installed this early, so the box gets its own; it is removed
  // afterwards to leave later close requests alone.
  idleHook = confirmOnClose;
  messageBox(text.c_str(), K("Kritická chyba"), MB_OK, iconCritical);
  idleHook = nullptr;
}

}  // namespace

// A stop signal (logout, shutdown) ends the program without asking; a running
// measurement goes on in the station and the next start continues it.
void endOnStopSignal() {
  // The box hook goes in first, because the steps after it may already raise a box.
  messageBoxHook = reportBoxWhileStopping;
  idleHook = nullptr;  // nothing more is asked of the station
  if (programMode == MODE_MEASURING) {
    interruptMeasurement();
  } else {
    saveConfiguration();
  }
  // Closed only after the measurement has been interrupted, as completing the data file comes
  // before giving up the samples.
  SampleStore::close();
  endProgram();
}

namespace {

void mainLoop() {
  int16_t focus = 0;
  bool exitRequested = false;
  mainScreenVisible = 1;
  graphAutoScroll = 0;
  showFocusMarker(mainMenuBar[focus]);
  while (!exitRequested) {
    idleTick();
    // The focus marker is taken off before anything else draws and put back afterwards; the key
    // branches below keep the same rule.
    if (programMode == MODE_MEASURING && commErrorFlag) {
      hideFocusMarker();
      stationFailure(0);
      showFocusMarker(mainMenuBar[focus]);
    }
    if (graphAutoScroll == 1) followNewestSamples();
    int16_t key = getKey();
    // A waiting key goes first. The request is cleared here, so a refused exit does not ask again
    // on the next pass.
    if (key == 0 && platformCloseRequested()) {
      platformClearCloseRequest();
      key = KEY_CLOSE_WINDOW;
    }
    if (key != 0) {
      // Covered while a key is handled; visible again afterwards.
      MainScreenVisibility covered(0);
      switch (key) {
        case KEY_LEFT:
          hideFocusMarker();
          focus = static_cast<int16_t>(focus == 0 ? 3 : focus - 1);
          showFocusMarker(mainMenuBar[focus]);
          break;
        case KEY_RIGHT:
          hideFocusMarker();
          focus = static_cast<int16_t>(focus == 3 ? 0 : focus + 1);
          showFocusMarker(mainMenuBar[focus]);
          break;
        case KEY_ENTER: {
          hideFocusMarker();
          pressButton(mainMenuBar[focus]);
          pauseMs(200);
          releaseButton(mainMenuBar[focus]);
          if (focus == 3) {
            exitRequested = confirmExit() == 1;
          } else {
            int16_t next = runMainButton(focus);
            // A menu can lead straight into its neighbour. If button 0 returns 1, the second menu
            // opens without another Enter; if that returns 1 too, the chain ends with the focus
            // there. A 3 only moves the focus to "Konec" and does not ask about leaving.
            while (next != focus && next != 3) {
              pauseMs(50);
              focus = next;
              next = runMainButton(focus);
            }
            focus = next;
          }
          if (!exitRequested) showFocusMarker(mainMenuBar[focus]);
          break;
        }
        case KEY_TAB:
        case KEY_SHIFT_TAB:
        case KEY_ESC:
          if (programMode == MODE_SETTING) break;
          graphAutoScroll = 0;
          // The guard above has marked the main screen as covered for this key; the graph view
          // needs it marked visible.
          mainScreenVisible = 1;
          hideFocusMarker();
          runGraphView();
          showFocusMarker(mainMenuBar[focus]);
          break;
        case KEY_CLOSE_WINDOW:
          // Closing the window asks the same question as "Konec".
          hideFocusMarker();
          exitRequested = confirmExit() == 1;
          if (!exitRequested) showFocusMarker(mainMenuBar[focus]);
          break;
        default:
          break;
      }
    }
    // Set anew on every pass, because a menu may have changed the mode and the graph view branch
    // clears the flag.
    graphAutoScroll = programMode == MODE_MEASURING ? 1 : 0;
  }
}

}  // namespace

void installProgramHooks() {
  programHooks = {
      .modeChanged = updateMenuEnables,
      .displaysChanged = refreshDisplayValues,
      .tick = idleTick,
      .sampleStored = curvePointsAfterSample,
      .sampleProcessed = drawCurvesAfterSample,
      .storageMarksChanged = storageMarkChanged,
      .configurationLoaded = redrawLoadedDisplays,
      .drawDisplaySlot = drawDisplaySlot,
      .slotButtons = slotButtons,
  };
}

// Replaces the empty idle hook of the start-up phase, so it belongs after the store has been
// opened.
void installProgramRoutines() {
  timerHook = measurementTimerTick;
  idleHook = idleTick;
  installProgramHooks();
}

int runProgram() {
  const char* refusalDetail = "";
  if (const PlatformRefusal refusal = platformStartRefusal(&refusalDetail);
      refusal != REFUSAL_NONE) {
    // No settings are loaded yet, so the first palette is used. Only graphics are open here, and
    // only they are closed.
    gfxOpen(monitorPalettes[0]);
    showStartRefusal(refusal, refusalDetail);
    gfxClose();
    return 1;
  }
  timerHook = measurementTimerTick;
  idleHook = nullptr;
  installSystemHooks();
  char programPath[DOS_PATH_SIZE + 13];
  std::snprintf(programPath, sizeof programPath, "%sKVOR.EXE", platformProgramDirectory());
  initDirectories(programPath);
  fileDialogHomeDirectory = programDirectory;
  detectComPorts();
  int16_t startupConfiguration = loadStartupConfiguration();
  // Follows the loading of the configuration, which holds the monitor type. The mask keeps the
  // index within 0..3 whatever the file says: 6 becomes 2.
  gfxOpen(monitorPalettes[programSettings.monitorType & 3]);
  void* probe = farAlloc(CONVENTIONAL_MEMORY_PROBE_BYTES);
  if (!probe) {
    platformReportFatal(FATAL_NO_MEMORY);
    showOutOfMemoryBox();
    endProgram();
    return 1;
  }
  farFree(probe);
  const int16_t store = SampleStore::open();
  if (store != STORE_OPENED) {
    platformReportFatal(store == STORE_NO_EMS ? FATAL_NO_EMS : FATAL_FEW_EMS_PAGES);
    messageBox(store == STORE_NO_EMS ? K("Nebyl detekován EMS manager.")
                                     : K("Nedostatek paměti EMS pro běh programu."),
               K("Kritická chyba"), MB_OK, iconCritical);
    endProgram();
    return 1;
  }
  installProgramRoutines();
  // Set only once the store is open, since the handler closes it.
  platformSetStopHandler(endOnStopSignal);
  graphPage = 0;
  graphSelectedPosition = 0;
  initSlotButtons();
  setProgramMode(MODE_SETTING);
  showIntroScreen();
  drawMainScreen();
  drawStatusLine(programMode, dataFileDirectory, dataFileName, sampleCount);
  // The result from the loading is kept until now, when the main screen is there to show it on.
  reportStartupConfiguration(startupConfiguration);
  mainLoop();
  SampleStore::close();
  endProgram();
  return 0;
}
