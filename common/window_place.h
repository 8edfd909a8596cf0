#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A window of the program on show, as the placing below sees it: its frame
// and, on the screen, the controls it shows (buttons, fields, switches,
// sliders, the buttons on the track picture): what an operator clicks. The
// rest of the frame (a picture, the background between controls) may be
// covered before a control is.
struct ShownWindow
{
    QRect frame;
    QList<QRect> controls;
};

// Where a window of the given size (its frame included) opens so that it
// covers none of the program's windows on show (the window that asks for it,
// opener, and the others), on the screen's free area. The first free place
// wins, in this order: beside the opener (to its right, its left, below it,
// above it, gap pixels away), then beside any window or control or against
// an edge of the screen, the nearest to the opener first. Where the screen
// has no free place of that size, the window goes where it covers the least
// area of the windows' controls and, of places alike in that, the least of
// the windows themselves; of places that cover alike, the earliest in that
// order (so beside the opener, pushed onto the screen). An empty screen
// area places it right of the opener.
QPoint FreeWindowPlace(
    QSize size, const ShownWindow &opener, const QList<ShownWindow> &others, const QRect &screen, int gap);

// The same for windows whose controls are not known: every pixel of them
// counts alike.
QPoint FreeWindowPlace(
    QSize size, const QRect &opener, const QList<QRect> &others, const QRect &screen, int gap);

// The window's controls on the screen, for ShownWindow: every visible widget
// inside it that holds no visible widget of its own, except those marked as a
// picture, clipped to what its parents show of it (the function buttons
// scrolled out of their strip are not there).
QList<QRect> ShownControls(const QWidget *window);

// Marks a widget (a picture, a label that only shows something) as free to
// cover: ShownControls leaves it out, though not the widgets inside it.
void MarkAsPicture(QWidget *widget);
