#pragma once
// The channel configuration dialog: one channel of the working copy at a time,
// PgUp / PgDn walking through all of them without leaving the dialog.

#include <cstdint>

constexpr int16_t CHANNEL_DIALOG_FIELD_COUNT = 24;

// Form positions of the dialog's fields.
constexpr int16_t CHD_CHANNEL_GROUP = 0;
constexpr int16_t CHD_NAME = 1;
constexpr int16_t CHD_UNITS = 2;
constexpr int16_t CHD_DECIMALS = 3;
constexpr int16_t CHD_KIND_GROUP = 4;
constexpr int16_t CHD_KIND = 5;
constexpr int16_t CHD_INPUT = 6;
constexpr int16_t CHD_SUBSTITUTE = 7;
constexpr int16_t CHD_EXPRESSION = 8;
constexpr int16_t CHD_SIGNAL_GROUP = 9;
constexpr int16_t CHD_SIGNAL = 10;
constexpr int16_t CHD_RANGE_GROUP = 11;
constexpr int16_t CHD_SIGNAL_MIN = 12;
constexpr int16_t CHD_VALUE_MIN = 13;
constexpr int16_t CHD_SIGNAL_MAX = 14;
constexpr int16_t CHD_VALUE_MAX = 15;
constexpr int16_t CHD_RECALC_GROUP = 16;
constexpr int16_t CHD_RECALC = 17;
constexpr int16_t CHD_RECALC_EXPRESSION = 18;
constexpr int16_t CHD_O2_CHANNEL = 19;
constexpr int16_t CHD_O2_REFERENCE = 20;
constexpr int16_t CHD_PRESSURE_CHANNEL = 21;
constexpr int16_t CHD_TEMPERATURE_CHANNEL = 22;
constexpr int16_t CHD_OK = 23;

/// Shows channelEdits[channel] (0..23) and lets the operator edit it (mode 0
/// setting, 2 measuring) or only look at it (1 viewing). On return channel is
/// the index shown last.
void channelDialog(int16_t& channel, int16_t mode);

/// 1 when the form field at index is enabled for the channel kind and the
/// three recalculation flags.
int16_t channelFieldEnabled(int16_t field, int16_t kind, int16_t recalcGeneral, int16_t recalcO2,
                            int16_t recalcNormal);
