#include "run_schedule.h"

bool RunSchedule::moveTo(int target, const RowReader &reader)
{
    row = target;
    const auto time = ReadTime(reader(target).Time);
    if (!time)
        return false;
    due = *time;
    return true;
}

RunPass RunSchedule::begin(qint64 nowMs, const RowReader &reader)
{
    RunPass result;
    startMs = nowMs;
    result.nextRow = 1;
    if (!moveTo(1, reader)) {
        result.end = true;
        result.badTimeRow = 1;
    }
    return result;
}

RunPass RunSchedule::pass(qint64 nowMs, int currentRow, int count, const RowReader &reader)
{
    RunPass result;
    if (elapsedSeconds(nowMs) < due)
        return result;
    // A row the operator chose meanwhile plays next; otherwise the run's own.
    const int current = currentRow >= 1 && currentRow <= count ? currentRow : row;

    if (reader(current).Decoder == DecoderTimetable) {
        // A repeat sends nothing: the table starts again from row 1 with the
        // elapsed time back at 0, so the repeat's own time is the period.
        startMs = nowMs;
        result.nextRow = 1;
        if (!moveTo(1, reader)) {
            result.end = true;
            result.badTimeRow = 1;
        }
        return result;
    }

    result.playRow = current;
    if (current >= count) {
        row = current;
        result.end = true;
        return result;
    }
    result.nextRow = current + 1;
    if (!moveTo(current + 1, reader)) {
        result.end = true;
        result.badTimeRow = current + 1;
    }
    return result;
}
