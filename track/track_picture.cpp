#include "track_picture.h"

#include "coordinates.h"
#include "rounding.h"

#include <algorithm>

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
    if (own.isEmpty() || size == own)
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    return qint64(size.width()) <= qint64(MaxZoomFactor) * own.width()
        && qint64(size.height()) <= qint64(MaxZoomFactor) * own.height()
        && pixels <= std::max(MaxPicturePixels, qint64(own.width()) * own.height());
}

QSize LoadedPictureSize(const QSize &own, const QSize &saved)
{
    return PictureSizeFits(own, saved) ? saved : own;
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
