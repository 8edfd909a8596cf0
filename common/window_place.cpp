#include "window_place.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Moves a place so that the window stands on the screen, its top-left corner
// first where the window is larger than the screen.
QPoint onScreen(QPoint place, QSize size, const QRect &screen)
{
    const int x
        = std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y
        = std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

qint64 coveredArea(const QRect &window, const QRect &opener, const QList<QRect> &others)
{
    qint64 area = 0;
    const auto add = [&](const QRect &shown) {
        const QRect common = window.intersected(shown);
        if (!common.isEmpty())
            area += qint64(common.width()) * common.height();
    };
    add(opener);
    for (const QRect &shown : others)
        add(shown);
    return area;
}

} // namespace

QPoint FreeWindowPlace(
    QSize size, const QRect &opener, const QList<QRect> &others, const QRect &screen, int gap)
{
    const int w = size.width();
    const int h = size.height();
    const QPoint right(opener.right() + 1 + gap, opener.top());
    if (screen.isEmpty())
        return right;

    std::vector<QPoint> places {right, QPoint(opener.left() - gap - w, opener.top()),
        QPoint(opener.left(), opener.bottom() + 1 + gap), QPoint(opener.left(), opener.top() - gap - h)};

    // Every other place worth trying lines up with an edge of a window or of
    // the screen, on each axis.
    std::vector<int> lefts {screen.left(), screen.right() + 1 - w};
    std::vector<int> tops {screen.top(), screen.bottom() + 1 - h};
    QList<QRect> windows {opener};
    windows.append(others);
    for (const QRect &shown : windows) {
        lefts.insert(lefts.end(),
            {shown.left(), shown.right() + 1 - w, shown.right() + 1 + gap, shown.left() - gap - w});
        tops.insert(tops.end(),
            {shown.top(), shown.bottom() + 1 - h, shown.bottom() + 1 + gap, shown.top() - gap - h});
    }
    std::vector<QPoint> aligned;
    aligned.reserve(lefts.size() * tops.size());
    for (int x : lefts) {
        for (int y : tops)
            aligned.emplace_back(x, y);
    }
    const QPoint centre = opener.center();
    const auto distance = [&](const QPoint &place) {
        const qint64 dx = qint64(place.x()) + w / 2 - centre.x();
        const qint64 dy = qint64(place.y()) + h / 2 - centre.y();
        return dx * dx + dy * dy;
    };
    std::stable_sort(aligned.begin(), aligned.end(),
        [&](const QPoint &a, const QPoint &b) { return distance(a) < distance(b); });
    places.insert(places.end(), aligned.begin(), aligned.end());

    // A free place must stand on the screen as it is; only the fallback is
    // pushed onto it.
    for (const QPoint &place : places) {
        const QRect window(place, size);
        if (screen.contains(window) && coveredArea(window, opener, others) == 0)
            return place;
    }
    QPoint best = onScreen(places.front(), size, screen);
    qint64 least = std::numeric_limits<qint64>::max();
    for (const QPoint &place : places) {
        const QPoint shifted = onScreen(place, size, screen);
        const qint64 covered = coveredArea(QRect(shifted, size), opener, others);
        if (covered < least) {
            least = covered;
            best = shifted;
        }
    }
    return best;
}
