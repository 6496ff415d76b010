#pragma once
// Screenshots as PNG files (window host: libpng).

/// Writes the screen as the presenter would show it to a 640 x 480 PNG.
/// Returns false when the file cannot be written.
bool videoWritePng(const char* hostPath);
