#pragma once
// Notes of a measurement and the window arithmetic of the 20-row lists (the
// notes view and the integral tables share it).

#include <cstdint>

#include "data/sample_store.h"

constexpr int16_t LIST_VIEW_ROWS = 20;
constexpr int16_t LIST_THUMB_TOP = 58;
constexpr int16_t LIST_THUMB_BOTTOM = 403;

/// What the notes view keeps while the program runs.
struct NotesState {
  /// Index of the note under the cursor when the notes view was last left.
  int16_t viewPosition = 0;
};
extern NotesState notesState;
inline int16_t& notesViewPosition = notesState.viewPosition;

/// Stores the note and appends it to the data file, after any earlier note
/// whose append failed. 0 = stored, 1 = the store holds the most notes it can.
/// A note that could not be appended stays in the store and is written by
/// appendPendingNotes.
int16_t storeNote(uint32_t stamp, const char* text);
/// Appends, in their order, the stored notes that have not reached the data
/// file yet. 0 = none left waiting.
int16_t appendPendingNotes();
/// Notes of the store still waiting for the data file.
int16_t pendingNoteCount();

/// The page of a 20-row list: the first shown record and the cursor row.
struct ListWindow {
  int32_t first;
  int16_t row;
  int32_t index() const { return first + row; }
};

/// The window that shows position (kept within 0..count - 1): the cursor on
/// row 9 where the list is long enough, the last page always full.
ListWindow listWindowAt(int32_t position, int32_t count);
/// Up, Down, PgUp, PgDn, Ctrl+PgUp and Ctrl+PgDn; other keys change nothing.
ListWindow listWindowKey(ListWindow window, int32_t count, int16_t key);
/// Top of the scroll bar's 13-pixel thumb for the record index.
int16_t listThumbY(int32_t index, int32_t count);
