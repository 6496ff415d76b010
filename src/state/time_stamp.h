#pragma once
// The packed time stamp of calibration events and notes.

#include <cstdint>

// Bits 0-5 second, 6-11 minute, 12-16 hour, 17-21 day, 22-25 month, 26-31 year - 1980.
uint32_t packTimeStamp(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second);
void unpackTimeStamp(uint32_t stamp, uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& hour,
                     uint8_t& minute, uint8_t& second);
