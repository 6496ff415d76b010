#pragma once
// The export formats, one row each: what the Data menu, the export dialog,
// kvor-export and writeExportTo know of a format. A new format is a row here
// and its writer.

#include <cstdint>

#include "data/export.h"
#include "data/export_csv.h"
#include "platform/kamenicky.h"

// How the parts (tables) are chosen.
constexpr int16_t EXPORT_PARTS_SEVERAL = 0;  // any of the allowed ones (check boxes)
constexpr int16_t EXPORT_PARTS_ONE = 1;      // one of them (radio buttons)

constexpr uint8_t exportPartBit(int part) {
  return static_cast<uint8_t>(1u << part);
}
constexpr uint8_t EXPORT_VALUE_PARTS =
    exportPartBit(EXPORT_INTEGRAL1) | exportPartBit(EXPORT_INTEGRAL2);
constexpr uint8_t EXPORT_ALL_PARTS =
    EXPORT_VALUE_PARTS | exportPartBit(EXPORT_NOTES) | exportPartBit(EXPORT_CALIBRATIONS);

using ExportWriter = bool (*)(const ExportChoice& choice, const ExportRecords& records,
                              ExportOutput& output);

struct ExportFormat {
  int16_t id;             // its row
  const char* name;       // kvor-export's word for it, also its extension there
  const char* extension;  // what the dialog proposes
  const char* title;      // of the dialog
  const char* menuLabel;  // its row of the export menu; nullptr: not in the program
  int16_t parts;          // EXPORT_PARTS_*
  uint8_t allowedParts;   // exportPartBit of each part it can write
  ExportWriter write;
};

inline constexpr ExportFormat EXPORT_FORMATS[EXPORT_FORMAT_COUNT] = {
    {.id = EXPORT_ASCII,
     .name = "txt",
     .extension = ".TXT",
     .title = K("Export (ASCII)"),
     .menuLabel = "ASCII",
     .parts = EXPORT_PARTS_SEVERAL,
     .allowedParts = EXPORT_ALL_PARTS,
     .write = writeAsciiExport},
    {.id = EXPORT_QUATTRO,
     .name = "qtr",
     .extension = ".QTR",
     .title = K("Export (QUATTRO)"),
     .menuLabel = "QUATTRO (\"\")",
     .parts = EXPORT_PARTS_SEVERAL,
     .allowedParts = EXPORT_VALUE_PARTS,
     .write = writeQuattroExport},
    {.id = EXPORT_DBASE,
     .name = "dbf",
     .extension = ".DBF",
     .title = K("Export (dBASE III)"),
     .menuLabel = "dBASE III",
     .parts = EXPORT_PARTS_ONE,
     .allowedParts = EXPORT_VALUE_PARTS,
     .write = writeDbaseExport},
    {.id = EXPORT_CSV,
     .name = "csv",
     .extension = ".CSV",
     .title = nullptr,
     .menuLabel = nullptr,
     .parts = EXPORT_PARTS_ONE,
     .allowedParts = EXPORT_ALL_PARTS,
     .write = writeCsvExport},
};

/// The rows that the program's export menu shows, in table order.
constexpr int16_t exportMenuRowCount() {
  int16_t n = 0;
  for (const ExportFormat& f : EXPORT_FORMATS) n += f.menuLabel != nullptr;
  return n;
}
constexpr int16_t EXPORT_MENU_ROWS = exportMenuRowCount();

/// The format of a row of the export menu; -1 for none.
constexpr int16_t exportMenuFormat(int16_t row) {
  for (const ExportFormat& f : EXPORT_FORMATS)
    if (f.menuLabel != nullptr && row-- == 0) return f.id;
  return -1;
}

/// The format kvor-export knows by name; nullptr for none.
const ExportFormat* exportFormatNamed(const char* name);
