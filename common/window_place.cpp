#include "window_place.h"

#include <QWidget>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The property that MarkAsPicture sets.
constexpr char PictureProperty[] = "brakmorPicture";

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

qint64 area(const QRect &window, const QRect &shown)
{
    const QRect common = window.intersected(shown);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// What a place covers: of the windows' controls first, then of the windows.
struct Cover
{
    qint64 controls = 0;
    qint64 windows = 0;

    bool operator<(const Cover &other) const
    {
        return controls != other.controls ? controls < other.controls : windows < other.windows;
    }
};

// What the window covers of the shown ones; a count past bound's controls
// stops early, as such a place cannot be the one that covers least.
Cover covered(
    const QRect &window, const QList<ShownWindow> &shown, qint64 bound = std::numeric_limits<qint64>::max())
{
    Cover cover;
    for (const ShownWindow &other : shown) {
        const qint64 frame = area(window, other.frame);
        if (frame == 0)
            continue;
        cover.windows += frame;
        for (const QRect &control : other.controls) {
            cover.controls += area(window, control);
            if (cover.controls > bound)
                return cover;
        }
    }
    return cover;
}

void addUnique(std::vector<int> &to, int value)
{
    if (std::find(to.begin(), to.end(), value) == to.end())
        to.push_back(value);
}

} // namespace

QPoint FreeWindowPlace(
    QSize size, const ShownWindow &opener, const QList<ShownWindow> &others, const QRect &screen, int gap)
{
    const int w = size.width();
    const int h = size.height();
    const QRect &owner = opener.frame;
    const QPoint right(owner.right() + 1 + gap, owner.top());
    if (screen.isEmpty())
        return right;

    std::vector<QPoint> places {right, QPoint(owner.left() - gap - w, owner.top()),
        QPoint(owner.left(), owner.bottom() + 1 + gap), QPoint(owner.left(), owner.top() - gap - h)};

    // Every other place worth trying lines up with an edge of a window or of
    // the screen on at least one axis, and with an edge of a window, of the
    // screen or of a control on the other. (Places lined up with controls on
    // both axes would grow with the square of the controls, and their cost
    // with the cube, for a layout with hundreds of buttons on its picture.)
    std::vector<int> lefts {screen.left(), screen.right() + 1 - w};
    std::vector<int> tops {screen.top(), screen.bottom() + 1 - h};
    QList<ShownWindow> windows {opener};
    windows.append(others);
    for (const ShownWindow &shown : windows) {
        const QRect &frame = shown.frame;
        for (int x : {frame.left(), frame.right() + 1 - w, frame.right() + 1 + gap, frame.left() - gap - w})
            addUnique(lefts, x);
        for (int y : {frame.top(), frame.bottom() + 1 - h, frame.bottom() + 1 + gap, frame.top() - gap - h})
            addUnique(tops, y);
    }
    std::vector<int> controlLefts;
    std::vector<int> controlTops;
    for (const ShownWindow &shown : windows) {
        for (const QRect &control : shown.controls) {
            for (int x : {control.right() + 1, control.left() - w}) {
                if (std::find(lefts.begin(), lefts.end(), x) == lefts.end())
                    addUnique(controlLefts, x);
            }
            for (int y : {control.bottom() + 1, control.top() - h}) {
                if (std::find(tops.begin(), tops.end(), y) == tops.end())
                    addUnique(controlTops, y);
            }
        }
    }
    std::vector<QPoint> aligned;
    aligned.reserve(lefts.size() * (tops.size() + controlTops.size()) + controlLefts.size() * tops.size());
    for (int x : lefts) {
        for (int y : tops)
            aligned.emplace_back(x, y);
        for (int y : controlTops)
            aligned.emplace_back(x, y);
    }
    for (int x : controlLefts) {
        for (int y : tops)
            aligned.emplace_back(x, y);
    }
    const QPoint centre = owner.center();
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
        if (screen.contains(window) && covered(window, windows).windows == 0)
            return place;
    }
    QPoint best = onScreen(places.front(), size, screen);
    Cover least {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (const QPoint &place : places) {
        const QPoint shifted = onScreen(place, size, screen);
        const Cover cover = covered(QRect(shifted, size), windows, least.controls);
        if (cover < least) {
            least = cover;
            best = shifted;
        }
    }
    return best;
}

QPoint FreeWindowPlace(
    QSize size, const QRect &opener, const QList<QRect> &others, const QRect &screen, int gap)
{
    QList<ShownWindow> shown;
    shown.reserve(others.size());
    for (const QRect &other : others)
        shown.append(ShownWindow {other, {}});
    return FreeWindowPlace(size, ShownWindow {opener, {}}, shown, screen, gap);
}

QList<QRect> ShownControls(const QWidget *window)
{
    QList<QRect> controls;
    // Each widget with the part of it its parents show, in the window's
    // coordinates.
    const auto visit = [&](const auto &self, const QWidget *parent, const QRect &shown) -> void {
        bool holdsWidgets = false;
        for (const QObject *child : parent->children()) {
            const auto *widget = qobject_cast<const QWidget *>(child);
            if (!widget || widget->isWindow() || !widget->isVisibleTo(window))
                continue;
            holdsWidgets = true;
            const QRect own(widget->mapTo(window, QPoint(0, 0)), widget->size());
            const QRect part = own.intersected(shown);
            if (!part.isEmpty())
                self(self, widget, part);
        }
        if (!holdsWidgets && parent != window && !parent->property(PictureProperty).toBool())
            controls.append(shown.translated(window->mapToGlobal(QPoint(0, 0))));
    };
    visit(visit, window, window->rect());
    return controls;
}

void MarkAsPicture(QWidget *widget)
{
    widget->setProperty(PictureProperty, true);
}
