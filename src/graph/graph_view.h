#pragma once
// The graph view: the operator works with the displays and the graph of the
// main screen, and PrintScreen saves the graph area as a picture.

#include "ui/file_dialog.h"

/// The name of the last saved picture ("" before the first one).
extern char bmpFileName[FILE_NAME_FIELD_COLUMNS + 1];

/// Runs until Tab, Shift+Tab, Esc or F10; the idle tick goes on meanwhile.
void runGraphView();
/// Asks for a file name and writes the picture, reporting a failure.
void saveGraphBmp();
