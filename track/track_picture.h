#pragma once

#include <QPoint>
#include <QSize>
#include <QtGlobal>

// The arithmetic of the track picture: zooming its size and the positions of
// the controls on it, and centring a control on the pointer.
namespace Track::TrackPicture {

inline constexpr double ZoomFactor = 1.25;

// v times or divided by 1.25, to the nearest integer, a half to the even
// neighbour: in 2 gives 2, 6 gives 8, 10 gives 12; out 5 gives 4.
int ZoomIn(int value);
int ZoomOut(int value);

// How large the picture may be shown. The toolkit draws the stretched
// picture into a copy of the shown size, four bytes a pixel, so a size taken
// from a file is bounded: each side at most MaxZoomFactor times the
// picture's own, and at most MaxPicturePixels in all (or the picture's own
// number, when that is more).
inline constexpr int MaxZoomFactor = 8;
inline constexpr qint64 MaxPicturePixels = 32LL * 1024 * 1024;

// True when size may be shown for a picture whose own size is own. With no
// picture (own empty) only the sides are bounded, from 1 to MaxCoordinate.
bool PictureSizeFits(const QSize &own, const QSize &size);

// How a picture loaded with a layout is shown.
struct LoadedZoom
{
    QSize size; // the size it is shown at
    // The saved size lay beyond the bound (a layout zoomed further by an
    // older version) and was taken down to size, keeping its aspect: the
    // controls' positions are scaled with it (ScaledPosition).
    bool reduced = false;
};

// The saved size when it fits; beyond the bound, the largest size within it
// of the saved size's aspect (sides cut toward zero), so every control can
// keep its spot on the picture; a size no picture was ever shown at (a side
// below 1 or above MaxCoordinate) gives the picture's own, the controls as
// they are. With no picture (own empty) the saved size when it fits, else
// none.
LoadedZoom LoadedPictureZoom(const QSize &own, const QSize &saved);

// A control's position on a picture saved at saved and shown at shown: each
// axis by the factor of the picture's side on it, to the nearest integer, a
// half to the even neighbour.
QPoint ScaledPosition(const QPoint &position, const QSize &saved, const QSize &shown);

// The top-left corner that centres a control of the given size on the point,
// halves cut toward zero.
QPoint CentredOn(const QPoint &point, const QSize &size);

// The new top-left corner of the control being moved, the pointer being at
// pointer relative to the control under it whose top-left corner is at
// under: the moved control is centred on the pointer, whichever control the
// pointer happens to be over (the moved one itself, or another it passes).
QPoint MovedTo(const QPoint &under, const QPoint &pointer, const QSize &movingSize);

} // namespace Track::TrackPicture
