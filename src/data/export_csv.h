#pragma once
// CSV for today's tools: UTF-8, one header row with names and units, ISO 8601
// date-times with the full date, one row per record.

#include <cstdint>

#include "data/export.h"

// Kamenický text of at most size bytes as UTF-8; out holds 3 * size + 1 bytes.
void kamenickyToUtf8(const char* text, int size, char* out);

// "2026-12-21T23:59:58"; out holds 20 bytes.
void isoDateTime(uint32_t stamp, char* out);

// One table: the first part chosen in choice.options.
bool writeCsvExport(const ExportChoice& choice, const ExportRecords& records, ExportOutput& output);
