#include "run_schedule.h"

#include <cmath>

namespace Timetable {

void RunSchedule::moveTo(int target, const RowReader &reader, RunPass &result)
{
    row = target;
    result.nextRow = target;
    const auto time = ReadTime(reader(target).Time);
    if (!time) {
        result.end = true;
        result.badTimeRow = target;
        return;
    }
    due = *time;
}

RunPass RunSchedule::begin(qint64 nowMs, const RowReader &reader)
{
    RunPass result;
    startMs = nowMs;
    moveTo(1, reader, result);
    return result;
}

RunPass RunSchedule::pass(qint64 nowMs, int currentRow, int count, const RowReader &reader)
{
    if (!dueAt(nowMs))
        return {};
    // A row the operator chose meanwhile plays next; otherwise the run's own.
    const int current = currentRow >= 1 && currentRow <= count ? currentRow : row;

    // A repeat sends nothing: the table starts again from row 1 with the
    // elapsed time back at 0, so the repeat's own time is the period.
    if (reader(current).Decoder == DecoderTimetable)
        return begin(nowMs, reader);

    RunPass result;
    result.playRow = current;
    if (current >= count) {
        row = current;
        result.end = true;
        return result;
    }
    moveTo(current + 1, reader, result);
    return result;
}

int RunSchedule::msUntilDue(qint64 nowMs) const
{
    if (dueAt(nowMs))
        return 0;
    const double remaining = due * 1000.0 - double(nowMs - startMs);
    if (!(remaining < double(MaxWaitMs)))
        return MaxWaitMs;
    // The product and the difference may round either way: start just below
    // and take the first millisecond at which the pass's own test says due.
    int wait = qMax(0, int(std::floor(remaining)) - 1);
    while (wait < MaxWaitMs && !dueAt(nowMs + wait))
        ++wait;
    return wait;
}

} // namespace Timetable
