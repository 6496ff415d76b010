#pragma once
// The graph view: the operator works with the displays and the graph of the
// main screen, and PrintScreen saves the graph area as a picture.

#include "ui/file_dialog.h"

/// What the graph view keeps while the program runs.
struct GraphPictureState {
  /// The name of the last saved picture ("" before the first one).
  char bmpFileName[FILE_NAME_FIELD_COLUMNS + 1] = {};
};
extern GraphPictureState graphPictureState;
inline char (&bmpFileName)[FILE_NAME_FIELD_COLUMNS + 1] = graphPictureState.bmpFileName;

/// Runs until Tab, Shift+Tab, Esc or F10; the idle tick goes on meanwhile.
void runGraphView();
/// Asks for a file name and writes the picture, reporting a failure.
void saveGraphBmp();
