#pragma once

#include <algorithm>

// The largest position or size, on either axis, that a window or a control
// of the program takes: the toolkit's own largest widget size
// (QWIDGETSIZE_MAX). A position read from a file is clamped to it before any
// arithmetic, so a position plus a size, or a zoomed position, always fits an
// int.
inline constexpr int MaxCoordinate = (1 << 24) - 1;

inline int ClampCoordinate(int value)
{
    return std::clamp(value, -MaxCoordinate, MaxCoordinate);
}

inline int ClampSize(int value)
{
    return std::clamp(value, 0, MaxCoordinate);
}
