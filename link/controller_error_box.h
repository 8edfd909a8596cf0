#pragma once

#include <QByteArray>

#include <optional>

namespace Link {

// The "Controller error: " box of the work windows, held back so that a
// controller that keeps answering with error lines cannot stack boxes nor
// bring one back at each close: at most one is on the screen at a time, and
// after a box closes none is shown for QuietAfterMs, whatever the next
// line says (a line that changes each time, with a counter or a time in it,
// is no new error for the operator). A line held back is still in the
// communications log, as every line read is.
class ControllerErrorBox
{
public:
    static constexpr qint64 QuietAfterMs = 5000;

    // Shows "Controller error: " and the line as an error box with OK,
    // unless one is open or the last one closed less than QuietAfterMs ago.
    // Measured on the monotonic clock of the clock seam. True when a box
    // was shown.
    bool Show(const QByteArray &line);

private:
    bool open = false;
    std::optional<qint64> closedAt;
};

} // namespace Link
