#pragma once
// The file dialog: a name field, the list of matching files followed by the
// subdirectories, an "OK" button and an information area. The operator walks
// the directory tree in the list or by typing a drive and directory, and the
// chosen name is checked against the dialog's purpose.

#include <cstddef>
#include <cstdint>

#include "base/dos_path.h"
#include "ui/system.h"

constexpr uint16_t FILE_DIALOG_OPEN = 1;  // an existing file
constexpr uint16_t FILE_DIALOG_SAVE = 3;  // a file to write; asks before overwriting
constexpr uint16_t FILE_DIALOG_WRITE_BIT = 2;
constexpr uint16_t FILE_DIALOG_FOCUS_OK = 0x8000;  // initial focus on "OK"
// The whole path (directory and name) must fit DOS_PATH_SIZE characters.
constexpr uint16_t FILE_DIALOG_PATH_LIMIT = 0x4000;

constexpr int16_t FILE_LIST_CAPACITY = 1024;
constexpr int16_t FILE_FILTER_CAPACITY = 16;
constexpr int16_t FILE_NAME_FIELD_COLUMNS = 31;

#pragma pack(push, 1)
struct FileEntry {
  char name[13];  // lower case, as shown in the list
  char date[11];  // "dd.mm.yyyy", day and month space-padded
  char time[9];   // "hh:mm:ss", hours space-padded
  uint32_t size;
  uint8_t attributes;
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == 38);
static_assert(offsetof(FileEntry, date) == 13 && offsetof(FileEntry, time) == 24);
static_assert(offsetof(FileEntry, size) == 33 && offsetof(FileEntry, attributes) == 37);
// The attribute of the last entry of a list that did not hold every entry.
constexpr uint8_t FILE_ENTRY_LIST_CUT = 0x08;
constexpr uint32_t FILE_LIST_BYTES = FILE_LIST_CAPACITY * sizeof(FileEntry);  // 0x9800

// The list order: files before directories; in each group names starting
// with "." last; otherwise by unsigned bytes, a prefix first.
bool fileEntryBefore(const FileEntry& a, const FileEntry& b);
void sortFileEntries(FileEntry* entries, int16_t count);

// A path split as DOS splits it: the name is cut to 8 characters and the
// extension (with its dot) to 3 + 1, so name + extension fit in 13 bytes.
// A final "." or ".." belongs to the directory.
struct DosPathParts {
  char drive[3];       // "C:" or ""
  char directory[DOS_PATH_SIZE];  // "\\DATA\\", "..\\", or ""
  char name[9];
  char extension[5];  // ".KDT" or ""
};
void splitDosPath(const char* path, DosPathParts& parts);

// Where a dialog starts when the directory given cannot be read (the
// program's own directory); null: nowhere else.
inline const char*& fileDialogHomeDirectory = toolkitState.fileDialogHomeDirectory;

// A key the name field of the dialog takes as typed: a form field for a file
// name opens the dialog on it and passes it on.
bool fileDialogNameKey(int16_t key);

// Result 0 = a name was chosen (directory and name updated; name gets at most
// 12 characters), 1 = cancelled, -1 = no memory or the starting directory
// cannot be read (nothing shown). directory holds 80 bytes.
int16_t fileDialog(uint16_t flags, const char* title, char* directory, const char* nameFilter,
                   const char* extensionFilter, char* name);

// fileDialog ("*" names) on a remembered directory and a remembered 13-byte
// name, which is read as terminated; true when a name was chosen.
bool chooseRememberedFile(uint16_t flags, const char* title, char* directory,
                          const char* extensionFilter, char (&name)[13]);

// Fill the open dialog's list; they are the dialog's own steps, usable only
// while fileDialog runs (or, in tests, after fileDialogPrepare).
// Count of entries, or -1 when the directory cannot be read.
int16_t scanDirectory(const char* directory, const char* nameFilter, const char* extensionFilter);
// From the list (left given: receives the name of the directory left when
// going to the parent) or from the name field (left null). 0 changed (or
// nothing to do), 1 syntax error or no such directory, 2 access error.
int16_t changeDirectory(const char* path, char* left);

// The dialog's state outside a run, for tests of its steps.
bool fileDialogPrepare(const char* directory);
void fileDialogRelease();
const char* fileDialogDirectory();
const FileEntry* fileDialogEntries();
