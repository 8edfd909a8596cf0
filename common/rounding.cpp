/*
 * Rounds using the fraction above the floor: -2.5 has the odd floor -3, so it gives -2.
 */
#include "rounding.h"

#include <cmath>

int RoundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    double result = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        result += 1.0;
    return int(result);
}
