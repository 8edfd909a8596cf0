#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Link {

// The "Controller error: " box of the work windows, held back so that a
// controller that keeps answering with error lines cannot stack boxes nor
// bring one back at each close: at most one is on the screen at a time, and
// after a box closes none is shown for QuietAfterMs, whatever the next
// line says (a line that changes each time, with a counter or a time in it,
// is no new error for the operator).
//
// A line that comes while a box is open or the quiet holds is not lost: the
// latest such line is kept, with a count of the others, and shown once the
// quiet is over, at the next line or at the next ShowHeld, whichever comes
// first. So a storm gives one box per QuietAfterMs, and a refusal that came
// alone just after a box is still seen. Every line is also in the
// communications log, as every line read is.
class ControllerErrorBox
{
public:
    static constexpr qint64 QuietAfterMs = 5000;

    // Shows the line as an error box with OK, unless one is open or the last
    // one closed less than QuietAfterMs ago; then the line is kept for later.
    // A line kept before and not yet shown is counted in the box's text.
    // Measured on the monotonic clock of the clock seam. True when a box
    // was shown.
    bool Show(const QByteArray &line);

    // The windows call this on each tick: shows the line kept back, when
    // there is one, no box is open and the quiet is over. True when a box
    // was shown.
    bool ShowHeld();

    // A line is kept back, not yet shown.
    bool Holding() const { return heldCount > 0; }

    // "Controller error: " and the line; when others came since the last
    // box and are not shown, how many.
    static QString Text(const QByteArray &line, int moreSinceLastBox);

private:
    bool mayShow() const;
    void showBox(const QByteArray &line, int moreSinceLastBox);

    bool open = false;
    std::optional<qint64> closedAt;
    QByteArray held; // the latest line not shown
    int heldCount = 0; // lines not shown since the last box, held included
};

} // namespace Link
