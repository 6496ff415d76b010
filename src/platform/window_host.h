#pragma once
// The window host: the presenter table and the PNG screenshot writer, for
// the program's main (and tests of the window). Nothing else links it.

struct PlatformHost;

/// The presenters this build has, window rows first and headless last, and
/// the screenshot writer; what platformMain takes.
const PlatformHost& windowHost();
