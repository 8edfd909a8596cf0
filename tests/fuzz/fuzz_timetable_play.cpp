// What an event read from a timetable file puts on the wire when it plays:
// PlayEvent over the event's five cells, and ReadTime over its Time. The
// input is the five cells separated by tabs; its first byte chooses the
// controller's speed steps (28 or 126) and whether an engine was selected
// before. Either the event is refused with a reason and queues nothing, or
// every text it queues is one command of the controller's own forms, within
// its limits, with a line feed only at its end.

#include "event_commands.h"
#include "fuzz_support.h"
#include "timetable_events.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>

using Timetable::EventEntries;
using Timetable::PlayContext;
using Timetable::TimetableEvent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int maxSpeedStep = (data[0] & 1) ? 126 : 28;
    QByteArray lastEngine = (data[0] & 2) ? QByteArray("3") : QByteArray();
    const QStringList cells = QString::fromUtf8(inputBytes(data + 1, size - 1)).split(QLatin1Char('\t'));
    TimetableEvent event;
    event.Time = cells.value(0);
    event.Decoder = cells.value(1);
    event.Address = cells.value(2);
    event.Action = cells.value(3);
    event.Comment = cells.value(4);

    if (const auto time = ReadTime(event.Time)) {
        FUZZ_REQUIRE(std::isfinite(*time));
        const auto again = ReadTime(FormatTime(*time));
        FUZZ_REQUIRE(again && std::isfinite(*again));
    }

    PlayContext context;
    context.pointNames = DefaultNames(PointCount);
    context.engineNames = DefaultNames(127);
    context.engineNames[2] = QStringLiteral("Shunter");
    context.maxSpeedStep = maxSpeedStep;
    const QByteArray lastBefore = lastEngine;
    const EventEntries played = PlayEvent(event, context, lastEngine, 1);
    if (!played.problem.isEmpty()) {
        FUZZ_REQUIRE(played.entries.isEmpty());
        FUZZ_REQUIRE(lastEngine == lastBefore);
        return 0;
    }

    static const QRegularExpression forms(
        QStringLiteral("\\A(?:!|H|00|>>|<<|\\+|-|S(\\d{1,4})\\n|F(?:[0-9]|1[0-9]|2[0-8])=[01]\\n|E(\\d{1,5})"
                       "\\n|AC(\\d{1,3})=[0-7]\\n)\\z"));
    for (const QByteArray &entry : played.entries) {
        const QRegularExpressionMatch match = forms.match(QString::fromLatin1(entry));
        FUZZ_REQUIRE(match.hasMatch());
        if (match.capturedLength(1) > 0)
            FUZZ_REQUIRE(match.captured(1).toInt() <= maxSpeedStep);
        if (match.capturedLength(2) > 0)
            FUZZ_REQUIRE(match.captured(2).toInt() <= context.engineNames.size());
        if (match.capturedLength(3) > 0)
            FUZZ_REQUIRE(match.captured(3).toInt() <= PointCount);
    }
    return 0;
}
