#pragma once
// The display and graph settings dialog of one display position.

/// Edits the slot of the selected position of the current page; on "OK" the
/// slot is stored, the configuration saved and the position's tile redrawn.
/// The caller redraws the graph.
void editDisplaySlot();
