#include "gfx/gfx.h"
#include "graph/graph.h"

int32_t graphFirstSample = 0;
int16_t graphScaleIndex = 0;
int16_t graphPage = 0;
int16_t graphSelectedPosition = 0;

const int16_t pixelsPerSample[4] = {6, 3, 2, 1};
const int16_t labelStepSamples[4] = {15, 30, 45, 90};
const int16_t slotColours[6] = {LightRed, Yellow, LightGreen, LightBlue, Magenta, PaleGrey};
