#pragma once
#include "ui/frames.h"

/// The four main buttons: Konfigurace, Měření, Data, Konec.
extern Button mainMenuBar[4];
/// One slot button per display position of each page.
extern Button slotButtons[24];
