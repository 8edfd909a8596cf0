#pragma once

#include "timetable_events.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Timetable {

// What one event puts into the link's deferred queue: each entry is one
// queued text, sent later by one write.
struct EventEntries
{
    QList<QByteArray> entries;
    // Set when the event cannot be played as it stands (a hand-edited file):
    // nothing is queued and the operator is told why.
    QString problem;
};

// The names and limits an event is played against.
struct PlayContext
{
    QStringList pointNames;
    QStringList engineNames;
    int maxSpeedStep = 28;
};

} // namespace Timetable

// The entries of an event, in order. lastEngineAddress is the decimal text
// of the engine selected last during this run ("E" goes out only when the
// engine changes) and is updated. row is the event's row, for the problem text.
Timetable::EventEntries PlayEvent(const Timetable::TimetableEvent &event,
    const Timetable::PlayContext &context, QByteArray &lastEngineAddress, int row);

// The entry of a function action such as "FL ON" or "F12 OFF", or nothing
// when the action is not one.
std::optional<QByteArray> FunctionCommand(const QString &action);
