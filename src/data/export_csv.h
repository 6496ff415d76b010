#pragma once
// CSV for today's tools: UTF-8, one header row with names and units, ISO 8601
// date-times with the full date, one row per record.

#include <cstdint>

#include "data/export.h"

// Kamenický text of at most size bytes as UTF-8; out holds 3 * size + 1 bytes.
void kamenickyToUtf8(const char* text, int size, char* out);

// "2026-12-21T23:59:58"; out holds 20 bytes.
void isoDateTime(uint32_t stamp, char* out);

// Whether a value is a mark: 1 high, -1 low, 0 a value. Integral records
// over marks are sums of them: any magnitude from half a mark's on counts.
int16_t exportValueMark(float value, bool integral);

// The shortest text that reads back to the same float ("12345678", "1e-07").
constexpr int EXPORT_EXACT_TEXT_BYTES = 24;
void exportExactText(char* out, float value);

// One table: the first part chosen in choice.options.
bool writeCsvExport(const ExportChoice& choice, const ExportRecords& records, ExportOutput& output);
