#pragma once

// What the tests of the timetable file share: the golden files, written by
// hand, and the events that named.ttf holds. The test target defines
// TIMETABLE_GOLDEN_DIR.

#include "timetable_events.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

inline QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(TIMETABLE_GOLDEN_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    return file.readAll();
}

// The events of named.ttf: an engine, a point, an all-stop and a repeat.
inline QList<Timetable::TimetableEvent> namedEvents()
{
    return {
        {"2.00", DecoderEngine, "Shunter", "SPEED -5", "Leave the yard"},
        {"4.50", DecoderPoints, "Yard Entry", "3", ""},
        {"9.00", DecoderEngine, AddressAll, ActionStopAll, ""},
        {"12.30", DecoderTimetable, "", ActionRepeat, CommentRepeat},
    };
}
