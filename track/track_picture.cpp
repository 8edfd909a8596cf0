#include "track_picture.h"

#include "rounding.h"

namespace TrackPicture {

int ZoomIn(int value)
{
    return RoundHalfEven(value * ZoomFactor);
}

int ZoomOut(int value)
{
    return RoundHalfEven(value / ZoomFactor);
}

QPoint CentredOn(const QPoint &point, const QSize &size)
{
    return {point.x() - size.width() / 2, point.y() - size.height() / 2};
}

QPoint MovedTo(const QPoint &under, const QPoint &pointer, const QSize &movingSize)
{
    return CentredOn(under + pointer, movingSize);
}

} // namespace TrackPicture
