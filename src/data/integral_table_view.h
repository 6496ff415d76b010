#pragma once
// "Integrál 1" and "Integrál 2" of the Data menu: the samples or the integral
// records as a table of 20 rows and six of the 24 column positions.

#include <cstdint>

/// which: TABLE_SAMPLES or TABLE_INTEGRALS; returns on Esc.
void integralTableView(int16_t which);
