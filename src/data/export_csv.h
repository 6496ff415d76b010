#pragma once
// CSV for today's tools: UTF-8, one header row with names and units, ISO 8601
// date-times with the full date, one row per record.

#include <cstdint>

#include "data/export.h"

constexpr int16_t CSV_SAMPLES = 0;
constexpr int16_t CSV_INTEGRALS = 1;
constexpr int16_t CSV_NOTES = 2;
constexpr int16_t CSV_CALIBRATIONS = 3;

struct CsvChoice {
  int16_t table;
  int16_t channels[CHANNEL_COUNT];
  uint32_t fromStamp;
  uint32_t toStamp;
  bool decimalComma;  // "," in numbers and ";" between cells
  bool marks;         // marked values as the program shows them, not empty
};

// Kamenický text of at most size bytes as UTF-8; out holds 3 * size + 1 bytes.
void kamenickyToUtf8(const char* text, int size, char* out);

// "2026-12-21T23:59:58"; out holds 20 bytes.
void isoDateTime(uint32_t stamp, char* out);

bool writeCsvTo(const CsvChoice& choice, const ExportRecords& records, ExportOutput& output);
// The same from the store.
bool writeCsvTo(const CsvChoice& choice, ExportOutput& output);
