#include "data/notes.h"

#include <cstring>

#include "data/data_file.h"
#include "state/state.h"
#include "ui/keys.h"

NotesState notesState;

namespace {
void resetNotesState() { notesState = {}; }
const StateReset notesStateReset(resetNotesState);
}  // namespace

namespace {

// A note in the store whose block is not yet in the data file carries this
// mark in its first reserved byte; the block written to the file has it
// cleared. Loaded notes are all marked written.
constexpr uint8_t NOTE_WAITING = 1;

// Upper bound of the marked notes; a store that was emptied meanwhile only
// makes the next scan find fewer.
int16_t waitingHint = 0;

bool appendNote(NoteRecord* note) {
  NoteRecord block = *note;
  block.reserved[0] = 0;
  if (DataFile::appendRecord(&block) != 0) return false;
  note->reserved[0] = 0;
  return true;
}

}  // namespace

int16_t storeNote(uint32_t stamp, const char* text) {
  if (noteCount >= NOTE_LIMIT || noteCount < 0) return 1;
  NoteRecord* note = noteSlot(noteCount);
  std::memset(note, 0, sizeof *note);
  note->kind = RECORD_NOTE;
  note->reserved[0] = NOTE_WAITING;
  note->stamp = stamp;
  std::strncpy(note->text, text, NOTE_TEXT_BYTES - 1);
  ++noteCount;
  ++waitingHint;
  appendPendingNotes();
  return 0;
}

int16_t appendPendingNotes() {
  if (waitingHint <= 0) return 0;
  int16_t left = 0;
  bool blocked = false;
  for (int16_t i = 0; i < noteCount; ++i) {
    NoteRecord* note = noteSlot(i);
    if (note->reserved[0] != NOTE_WAITING) continue;
    // Once one fails the later ones wait too, so the file keeps their order.
    if (blocked || !appendNote(note)) {
      blocked = true;
      ++left;
    }
  }
  waitingHint = left;
  return left == 0 ? 0 : 1;
}

int16_t pendingNoteCount() {
  int16_t n = 0;
  for (int16_t i = 0; i < noteCount && waitingHint > 0; ++i)
    if (noteSlot(i)->reserved[0] == NOTE_WAITING) ++n;
  return n;
}

ListWindow listWindowAt(int32_t position, int32_t count) {
  if (count <= 0) return {0, 0};
  int32_t index = position < 0 ? 0 : position > count - 1 ? count - 1 : position;
  if (count <= LIST_VIEW_ROWS) return {0, static_cast<int16_t>(index)};
  int32_t first = index - 9;
  if (first < 0) first = 0;
  if (first > count - LIST_VIEW_ROWS) first = count - LIST_VIEW_ROWS;
  return {first, static_cast<int16_t>(index - first)};
}

ListWindow listWindowKey(ListWindow w, int32_t count, int16_t key) {
  if (count <= 0) return {0, 0};
  const int32_t last = count - 1;
  const bool paged = count > LIST_VIEW_ROWS;
  const ListWindow lastPage =
      paged ? ListWindow{count - LIST_VIEW_ROWS, LIST_VIEW_ROWS - 1}
            : ListWindow{0, static_cast<int16_t>(last)};
  switch (key) {
    case KEY_UP:
      if (w.row > 0) {
        --w.row;
      } else if (w.first > 0) {
        --w.first;
      }
      break;
    case KEY_DOWN:
      if (w.index() >= last) break;
      if (w.row < LIST_VIEW_ROWS - 1) {
        ++w.row;
      } else {
        ++w.first;
      }
      break;
    case KEY_PGUP:
      if (w.index() == 0) break;
      if (w.first >= LIST_VIEW_ROWS) {
        w.first -= LIST_VIEW_ROWS;
      } else {
        w = {0, 0};
      }
      break;
    case KEY_PGDN:
      if (w.index() >= last) break;
      if (!paged) {
        w.row = static_cast<int16_t>(last);
      } else if (count - w.first >= 2 * LIST_VIEW_ROWS) {
        w.first += LIST_VIEW_ROWS;
      } else {
        w = lastPage;
      }
      break;
    case KEY_CTRL_PGUP:
      w = {0, 0};
      break;
    case KEY_CTRL_PGDN:
      w = lastPage;
      break;
    default:
      break;
  }
  return w;
}

int16_t listThumbY(int32_t index, int32_t count) {
  if (count <= 1 || index <= 0) return LIST_THUMB_TOP;
  // 32 bits: index x 345 passes 16 bits from index 95 on.
  const int32_t y = LIST_THUMB_TOP + index * (LIST_THUMB_BOTTOM - LIST_THUMB_TOP) / (count - 1);
  return static_cast<int16_t>(y > LIST_THUMB_BOTTOM ? LIST_THUMB_BOTTOM : y);
}
