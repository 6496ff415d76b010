#pragma once
// The note window of the Měření menu and the notes view of the Data menu;
// the frame of the 20-row list is shared with the integral tables.

#include <cstdint>

/// "Poznámka": one line stamped with the station's clock when the window opens.
int16_t addNote();
/// Full screen, 20 rows; returns on Esc (the caller redraws the main screen).
void notesView();

// The list frame: raised panel, black list area, the dotted column line at
// x = 84 and the scroll bar column; header cells are the caller's.
/// dottedLines column lines at x = 84 + 88k.
void drawListFrame(int16_t dottedLines);
void drawHeaderCell(int16_t x1, int16_t x2, int16_t captionX, const char* caption);
void clearListRow(int16_t row, int16_t dottedLines);
void invertListRow(int16_t row);
/// Moves the thumb from oldY (-1 = none drawn) to y.
void drawListThumb(int16_t oldY, int16_t y);
/// At most maxWidth pixels of text in fontBold, white on black.
void drawListText(int16_t x, int16_t row, const char* text, int16_t maxWidth);
/// The wait of a list view: idle tick and the station's failure while
/// measuring; 0 = no key yet. The two routines run before and after the
/// failure is handled (either may be null).
int16_t nextListKey(void (*beforeFailure)(), void (*afterFailure)());
