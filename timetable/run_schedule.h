#pragma once

#include "timetable_events.h"

#include <QtGlobal>

#include <functional>

namespace Timetable {

// What one pass of the run loop does.
struct RunPass
{
    int playRow = 0; // the row whose event plays now; 0 for none
    int nextRow = 0; // the row that becomes current after this pass; 0 keeps it
    bool end = false; // the run ends after this pass
    int badTimeRow = 0; // the run ends because this row's Time is not a number
};

// The decisions of the run loop, apart from the window: when the current
// row falls due, what plays, where the run goes next. Times are taken from
// the monotonic clock, so a change of the wall clock neither fires nor
// stalls an event. Rows count from 1; the window's current row is the run
// position, so the operator can move it during a run.
class RunSchedule
{
public:
    using RowReader = std::function<TimetableEvent(int row)>;

    // The run starts at row 1 now. A pass with end set when row 1's Time cannot be read.
    RunPass begin(qint64 nowMs, const RowReader &row);
    // One pass at nowMs with the given current row of a table of count events.
    RunPass pass(qint64 nowMs, int currentRow, int count, const RowReader &row);

    double elapsedSeconds(qint64 nowMs) const { return double(nowMs - startMs) / 1000.0; }
    // The whole milliseconds from nowMs until a pass finds the current row
    // due: 0 when it is due already, and never more than MaxWaitMs, however
    // far off the row's Time is. A loop that sleeps this long between passes
    // plays each row in its first pass at or after its time.
    int msUntilDue(qint64 nowMs) const;
    static constexpr int MaxWaitMs = 24 * 3600 * 1000;
    double dueSeconds() const { return due; }
    int position() const { return row; }

private:
    bool dueAt(qint64 nowMs) const { return !(elapsedSeconds(nowMs) < due); }
    // Makes target the row to play next and the pass's next row; a Time that
    // cannot be read ends the run there.
    void moveTo(int target, const RowReader &reader, RunPass &result);

    qint64 startMs = 0;
    double due = 0.0;
    int row = 1;
};

} // namespace Timetable
