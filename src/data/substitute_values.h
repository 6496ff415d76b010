#pragma once
// "Náhradní hodnoty": the values of the substitute channels, changed while
// measuring and used from the next sample on.

#include <cstdint>

struct EditField;

constexpr int16_t SUBSTITUTE_DIGITS = 7;
constexpr float SUBSTITUTE_LIMIT = 9999999.0f;
/// formatNumberText of SUBSTITUTE_DIGITS: 9 characters and the NUL.
constexpr int SUBSTITUTE_TEXT_BYTES = SUBSTITUTE_DIGITS + 3;

/// Runs on top of the open Měření menu and closes it; returns 1 (Měření).
int16_t substituteValuesCommand();
/// The channel whose value the edit field holds (its decimals shape the text).
void beginSubstituteEdit(int16_t channel);
/// The onKey routine of the value's edit field.
int16_t substituteValueKeyFilter(EditField* field, int16_t* key);

/// The list row of a channel: number, name, value and units in their columns.
void substituteListItem(char* out, int16_t channel);
/// The value window's label: the number and the name padded to 8 (13 bytes).
void substituteLabel(char* out, int16_t channel);
/// A typed value: exactly one number, blanks aside, within ±9,999,999.
bool readSubstituteValue(const char* text, float& value);
