#pragma once
// Graph state and the constant tables of the time graph.

#include <cstdint>

extern int32_t graphFirstSample;
extern int16_t graphScaleIndex;
extern int16_t graphPage;
extern int16_t graphSelectedPosition;

extern const int16_t pixelsPerSample[4];
extern const int16_t labelStepSamples[4];
extern const int16_t slotColours[6];
