#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of the given size (its frame included) opens so that it
// covers none of the program's windows on show (the window that asks for it,
// opener, and the others), on the screen's free area. The first free place
// wins, in this order: beside the opener (to its right, its left, below it,
// above it, gap pixels away), then beside any window or against an edge of
// the screen, the nearest to the opener first. Where the screen has no free
// place of that size, the window goes where it covers least of the others,
// and of places that cover alike, the earliest in that order (so beside the
// opener, pushed onto the screen). An empty screen area places it right of
// the opener.
QPoint FreeWindowPlace(
    QSize size, const QRect &opener, const QList<QRect> &others, const QRect &screen, int gap);
