#pragma once
// Program-wide state of the shell: the mode, the directories, the main screen.

#include <cstdint>

constexpr int16_t MODE_SETTING = 0;
constexpr int16_t MODE_VIEWING = 1;
constexpr int16_t MODE_MEASURING = 2;

constexpr int DIRECTORY_CAPACITY = 80;

extern int16_t programMode;
extern int16_t mainScreenVisible;
extern int16_t graphAutoScroll;

extern char programDirectory[DIRECTORY_CAPACITY];
extern char configurationDirectory[DIRECTORY_CAPACITY];
extern char bmpDirectory[DIRECTORY_CAPACITY];
extern char calibrationDirectory[DIRECTORY_CAPACITY];

/// Puts drive and directory of the program path into all five directories.
void initDirectories(const char* programPath);
void showIntroScreen();
/// The program's version line and product mark.
constexpr int VERSION_MAJOR = 2;
constexpr int VERSION_MINOR = 3;
constexpr char VERSION_LETTER = 'H';
