#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A status line as the timetable window reads it.
struct TrackStatus
{
    bool overload = false; // either output reports "*"
    bool trackAOn = false;
    bool trackBOn = false;
    QString current; // the text of the current field: "123mA", "TS ERROR" or the text as sent
};

// nullopt for a line that is not a status line ("TS:" and at least 7 characters).
std::optional<TrackStatus> ParseTrackStatus(const QByteArray &line);

// The text the power button sends at the next tick.
QByteArray PowerCommand(bool trackAOn, int trackOutputs, bool altDown);

// The options of the space bar, as the window's submenu offers them.
enum class SpaceBarOption { DoNothing, EStopAll, PowerTracksOff, StopTimetable };
