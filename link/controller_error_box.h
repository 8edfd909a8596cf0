#pragma once

#include <QByteArray>
#include <QHash>

namespace Link {

// The "Controller error: " box of the work windows, held back so that a
// controller that keeps answering with error lines cannot stack boxes: at
// most one is on the screen at a time, and a line is shown again only once
// RepeatAfterMs have passed since its last box closed. A line held back is
// still in the communications log, as every line read is.
class ControllerErrorBox
{
public:
    static constexpr qint64 RepeatAfterMs = 5000;

    // Shows "Controller error: " and the line as an error box with OK,
    // unless one is open or the line was shown too lately. Measured on the
    // monotonic clock of the clock seam.
    void Show(const QByteArray &line);

private:
    bool open = false;
    // When each line shown lately had its box closed; entries older than
    // RepeatAfterMs are dropped, so it holds no more than the boxes an
    // operator closes in that time.
    QHash<QByteArray, qint64> closedAt;
};

} // namespace Link
