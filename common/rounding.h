#pragma once

// The nearest whole number, a half going to the even neighbour (2.5 gives 2,
// 7.5 gives 8), whatever rounding mode the processor is in. The program
// rounds this way wherever a real becomes an integer: overload currents,
// random delays, zoom and scale factors.
int RoundHalfEven(double value);
