#pragma once

#include <QPoint>
#include <QSize>

// The arithmetic of the track picture: zooming its size and the positions of
// the controls on it, and centring a control on the pointer.
namespace TrackPicture {

inline constexpr double ZoomFactor = 1.25;

// v times or divided by 1.25, to the nearest integer, a half to the even
// neighbour: in 2 gives 2, 6 gives 8, 10 gives 12; out 5 gives 4.
int ZoomIn(int value);
int ZoomOut(int value);

// The top-left corner that centres a control of the given size on the point,
// halves cut toward zero.
QPoint CentredOn(const QPoint &point, const QSize &size);

// The new top-left corner of the control being moved, the pointer being at
// pointer relative to the control under it whose top-left corner is at
// under: the moved control is centred on the pointer, whichever control the
// pointer happens to be over (the moved one itself, or another it passes).
QPoint MovedTo(const QPoint &under, const QPoint &pointer, const QSize &movingSize);

} // namespace TrackPicture
