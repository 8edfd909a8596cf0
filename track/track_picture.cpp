/*
 * Sizes the track picture for zooming and for layouts loaded from a file, and places controls on
 * it. LoadedPictureZoom tests a saved size with PictureSizeFits. When the saved size is too large,
 * it derives a reduced size, and ScaledPosition moves the controls to match. CentredOn and MovedTo
 * place a dragged control under the pointer.
 */
#include "track_picture.h"

#include "coordinates.h"
#include "rounding.h"

#include <algorithm>
#include <cmath>

namespace Track::TrackPicture {

int ZoomIn(int value)
{
    return RoundHalfEven(value * ZoomFactor);
}

int ZoomOut(int value)
{
    return RoundHalfEven(value / ZoomFactor);
}

bool PictureSizeFits(const QSize &own, const QSize &size)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > MaxCoordinate
        || size.height() > MaxCoordinate)
        return false;
    // With no picture only the side range applies, and the picture's own size always fits, even
    // past the pixel bound.
    if (own.isEmpty() || size == own)
        return true;
    // The products are taken in qint64 so that two int sides cannot overflow.
    const qint64 pixels = qint64(size.width()) * size.height();
    return qint64(size.width()) <= qint64(MaxZoomFactor) * own.width()
        && qint64(size.height()) <= qint64(MaxZoomFactor) * own.height()
        && pixels <= std::max(MaxPicturePixels, qint64(own.width()) * own.height());
}

LoadedZoom LoadedPictureZoom(const QSize &own, const QSize &saved)
{
    if (PictureSizeFits(own, saved))
        return {saved, false};
    if (own.isEmpty() || saved.width() < 1 || saved.height() < 1 || saved.width() > MaxCoordinate
        || saved.height() > MaxCoordinate)
        return {own, false};
    const double width = saved.width();
    const double height = saved.height();
    const double pixels = double(std::max(MaxPicturePixels, qint64(own.width()) * own.height()));
    // For own 100x50 and saved 1000x400, the factor is min(0.8, 1.0, about 9.16) = 0.8, which
    // gives 800x320.
    const double factor = std::min({MaxZoomFactor * double(own.width()) / width,
        MaxZoomFactor * double(own.height()) / height, std::sqrt(pixels / (width * height))});
    // Cut toward zero (past the last bit of a double that lands just below
    // a whole side), the size stays within; a pixel less on each side makes
    // sure where a double was a bit large.
    const auto side = [factor](double length) { return std::max(1, int(length * factor + 1e-9)); };
    QSize size(side(width), side(height));
    // Each pass takes a pixel off both sides until the bound holds; 1x1 fits any non-empty
    // picture, so the loop ends.
    while (!PictureSizeFits(own, size))
        size = QSize(std::max(1, size.width() - 1), std::max(1, size.height() - 1));
    return {size, true};
}

QPoint ScaledPosition(const QPoint &position, const QSize &saved, const QSize &shown)
{
    if (saved == shown || saved.width() < 1 || saved.height() < 1)
        return position;
    // Saved at width 1000 and shown at 800, an x of 400 becomes 320.
    return {RoundHalfEven(double(position.x()) * shown.width() / saved.width()),
        RoundHalfEven(double(position.y()) * shown.height() / saved.height())};
}

QPoint CentredOn(const QPoint &point, const QSize &size)
{
    return {point.x() - size.width() / 2, point.y() - size.height() / 2};
}

QPoint MovedTo(const QPoint &under, const QPoint &pointer, const QSize &movingSize)
{
    return CentredOn(under + pointer, movingSize);
}

} // namespace Track::TrackPicture
