#pragma once
// A sheet of every glyph of the three fonts, the hand sprite and the icons,
// for people to look at (tools/glyph-sheet writes it to a PNG).

// Clears the screen and draws the sheet on it.
void drawGlyphSheet();
