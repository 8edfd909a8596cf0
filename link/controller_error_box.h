#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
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
//
// A kept line belongs to its window and its connection: the window drops it
// as it closes, and a line kept from a connection that was closed or
// replaced since is dropped, not shown, so that a fault of the past never
// comes back as if it were new. The log still has it.
class ControllerErrorBox
{
public:
    static constexpr qint64 QuietAfterMs = 5000;

    // The connection a line comes on, as the configuration window numbers
    // them: the same number for as long as one is open, 0 while none is.
    using ConnectionSource = std::function<quint64()>;

    // Without a source every line is of one connection.
    explicit ControllerErrorBox(ConnectionSource connection = {});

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

    // The window closed: the line kept back, if any, is not shown, and the
    // next box counts none of the lines before.
    void Drop();

    // A line is kept back, not yet shown.
    bool Holding() const { return heldCount > 0; }

    // "Controller error: " and the line; when others came since the last
    // box and are not shown, how many.
    static QString Text(const QByteArray &line, int moreSinceLastBox);

private:
    bool mayShow() const;
    quint64 currentConnection() const;
    // Drops the line kept back when it came on another connection than
    // the one open now, or when none is open.
    void dropIfStale();
    void showBox(const QByteArray &line, int moreSinceLastBox);

    ConnectionSource connection;
    bool open = false;
    std::optional<qint64> closedAt;
    QByteArray held; // the latest line not shown
    int heldCount = 0; // lines not shown since the last box, held included
    quint64 heldConnection = 0; // the connection of those lines
};

} // namespace Link
