// The graph view over the main screen: the focus marker on the slot buttons,
// page, scroll and zoom keys, the settings dialog of a slot, and the picture.

#include "graph/graph_view.h"

#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "data/sample_store.h"
#include "gfx/sprites.h"
#include "graph/graph.h"
#include "graph/graph_bmp.h"
#include "graph/slot_dialog.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "station/measurement.h"
#include "ui/file_dialog.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/msgbox.h"

GraphPictureState graphPictureState;

namespace {
void resetGraphPictureState() { graphPictureState = {}; }
const StateReset graphPictureStateReset(resetGraphPictureState);
}  // namespace

namespace {

constexpr uint32_t BUTTON_PRESS_MS = 200;

// Index over both pages, for slotButtons and displaySlots alike. It is unchecked here;
// runGraphView brings page and position into range before the first use.
int16_t selectedIndex() {
  return static_cast<int16_t>(graphPage * DISPLAY_SLOTS_PER_PAGE + graphSelectedPosition);
}

void showMarker() {
  showFocusMarker(programHooks.slotButtons[selectedIndex()]);
}

void clickSlotButton() {
  Button& b = programHooks.slotButtons[selectedIndex()];
  pressButton(b);
  // Without the pause the button would be released at once and the press could not be seen.
  pauseMs(BUTTON_PRESS_MS);
  releaseButton(b);
}

// The base name of the data file with ".BMP", or "" without one.
void defaultPictureName(char* name) {
  name[0] = 0;
  if (dataFileName[0] == 0) return;
  size_t n = 0;
  // At most 8 characters are taken, so with ".BMP" and its terminating zero, the fifth byte copied
  // below, the buffer needs 13 bytes. "TEST1.DAT" becomes "TEST1.BMP".
  while (n < 8 && dataFileName[n] != 0 && dataFileName[n] != '.') {
    name[n] = dataFileName[n];
    ++n;
  }
  std::memcpy(name + n, ".BMP", 5);
}

// Scrolls by one label step of the current scale, for example 15 samples at scale index 0. At
// either end movedGraphWindow returns the old position, and the curves are not redrawn.
void moveWindow(int16_t move) {
  const int32_t first =
      movedGraphWindow(move, graphFirstSample, static_cast<int32_t>(sampleCount),
                       labelStepSamples[graphScaleIndex]);
  if (first == graphFirstSample) return;
  graphFirstSample = first;
  redrawGraphCurves();
}

void changePage(int16_t page) {
  if (graphPage == page) return;
  graphPage = page;
  // Every slot display is repainted for the new page, while the selected position is kept, so the
  // selection moves to the same place on the other page. The hook is not tested here because
  // runGraphView refuses to start without it.
  for (int16_t p = 0; p < DISPLAY_SLOTS_PER_PAGE; ++p)
    programHooks.drawDisplaySlot(graphPage, p, 1);
  redrawGraph();
  redrawTopMarker();
}

void editSlot() {
  {
    // Lives only for this block, so it is gone before redrawGraph runs below and the graph is
    // drawn after the dialog has finished with the screen.
    MainScreenVisibility covered(0);
    hideFocusMarker();
    clickSlotButton();
    editDisplaySlot();
    showMarker();
  }
  redrawGraph();
}

void toggleCurve() {
  DisplaySlot& slot = displaySlots[selectedIndex()];
  // With the display switched off, the key does nothing: the graph switch cannot be changed from
  // here.
  if (slot.displayOn == 0) return;
  slot.graphOn = slot.graphOn ? 0 : 1;
  // The marker sits on the button, so it is taken away before the button is drawn pressed and put
  // back once the button and display are finished.
  hideFocusMarker();
  clickSlotButton();
  programHooks.drawDisplaySlot(graphPage, graphSelectedPosition, 1);
  showMarker();
  redrawGraph();
  // The switch is part of the stored configuration like every other change.
  saveConfiguration();
}

void selectPosition(int16_t step) {
  hideFocusMarker();
  // Adding GRAPH_POSITIONS keeps the dividend from going negative: stepping up from position 0
  // gives GRAPH_POSITIONS - 1, and stepping down from the last gives 0.
  graphSelectedPosition =
      static_cast<int16_t>((graphSelectedPosition + step + GRAPH_POSITIONS) % GRAPH_POSITIONS);
  showMarker();
  redrawValueAxis();
}

// Saves the picture with the main screen marked covered, so that samples
// arriving meanwhile do not paint over the dialog; the graph is brought up to
// date afterwards.
void printScreen() {
  hideFocusMarker();
  {
    MainScreenVisibility covered(0);
    saveGraphBmp();
    // Cleared only after the dialog has ended, so a request made while it was open does not open
    // it a second time.
    printScreenRequested = 0;
  }
  redrawGraph();
  showMarker();
}

}  // namespace

// Proposes the previous picture name, or one made from the data file when there is none. The
// dialog edits local copies, so cancelling leaves the remembered directory and name as they were.
void saveGraphBmp() {
  char name[FILE_NAME_FIELD_COLUMNS + 1];
  if (bmpFileName[0] != 0) {
    std::memcpy(name, bmpFileName, sizeof name);
  } else {
    defaultPictureName(name);
  }
  char directory[DOS_PATH_SIZE];
  std::memcpy(directory, bmpDirectory, sizeof directory);
  directory[sizeof directory - 1] = 0;
  if (fileDialog(FILE_DIALOG_SAVE, K("Uložení grafu"), directory, "*", ".BMP", name) != 0) return;
  // Stored before the write, so after a failed write the next dialog still offers the directory
  // and name just chosen.
  std::memcpy(bmpDirectory, directory, sizeof directory);
  std::memcpy(bmpFileName, name, sizeof bmpFileName);
  bmpFileName[sizeof bmpFileName - 1] = 0;
  const int16_t result = writeGraphBmp(bmpDirectory, bmpFileName);
  if (result == BMP_FILE_ERROR) {
    messageBox(K("Chyba při zápisu BMP souboru."), K("Chybové hlášení DOSu"), MB_OK, iconWarning);
  } else if (result == BMP_NO_MEMORY) {
    messageBox(K("Nedostatek paměti pro vytvoření\r\nBMP souboru."), K("Chybové hlášení DOSu"),
               MB_OK, iconWarning);
  }
}

void runGraphView() {
  if (programHooks.slotButtons == nullptr || programHooks.drawDisplaySlot == nullptr) return;
  // selectedIndex is used as an array index without a check, so a page other than 1 becomes 0 and
  // a position out of range becomes 0 before the marker is first shown.
  if (graphPage != 1) graphPage = 0;
  if (graphSelectedPosition < 0 || graphSelectedPosition >= GRAPH_POSITIONS)
    graphSelectedPosition = 0;
  // Drops a request made before the view was entered.
  printScreenRequested = 0;
  showMarker();
  for (;;) {
    if (idleHook != nullptr) idleHook();
    if (programMode == MODE_MEASURING && commErrorFlag) {
      hideFocusMarker();
      stationFailure(0);
      showMarker();
    }
    if (printScreenRequested) printScreen();
    const int16_t key = getKey();
    // No key is waiting: the loop goes round again, so the idle hook, the station error check and
    // the picture request are served between keys.
    if (key == 0) {
      // Closing the window is the main loop's question.
      if (platformCloseRequested()) {
        hideFocusMarker();
        return;
      }
      continue;
    }
    switch (key) {
      case KEY_TAB:
      case KEY_ESC:
      case KEY_SHIFT_TAB:
      case KEY_F10:
        hideFocusMarker();
        return;
      case KEY_ENTER:
        editSlot();
        break;
      case ' ':
        toggleCurve();
        break;
      case '+':
        // A higher index puts more samples between labels: going from 0 to 1 changes the step from
        // 15 to 30. The first visible sample stays where it is.
        if (graphScaleIndex < GRAPH_SCALE_COUNT - 1) {
          ++graphScaleIndex;
          redrawGraphCurves();
        }
        break;
      case '-':
        if (graphScaleIndex > 0) {
          --graphScaleIndex;
          redrawGraphCurves();
        }
        break;
      case KEY_HOME:
        moveWindow(GRAPH_MOVE_HOME);
        break;
      case KEY_LEFT:
        moveWindow(GRAPH_MOVE_LEFT);
        break;
      case KEY_RIGHT:
        moveWindow(GRAPH_MOVE_RIGHT);
        break;
      case KEY_END:
        moveWindow(GRAPH_MOVE_END);
        break;
      case KEY_UP:
        selectPosition(-1);
        break;
      case KEY_DOWN:
        selectPosition(1);
        break;
      case KEY_PGUP:
        changePage(0);
        break;
      case KEY_PGDN:
        changePage(1);
        break;
      default:
        break;
    }
    // Reached after each handled key that does not leave the view, so the main screen counts as
    // visible again whatever the action did to the flag.
    mainScreenVisible = 1;
  }
}
