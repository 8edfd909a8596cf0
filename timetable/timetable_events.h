#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Timetable {

// One row of the timetable: every cell is text, as the grid and the file hold it.
struct TimetableEvent
{
    QString Time; // seconds from the start of the run (or the last repeat), "%.2F"
    QString Decoder; // DecoderEngine, DecoderPoints, DecoderAllStop or DecoderTimetable
    QString Address; // an engine or point name, "ALL" or empty, by kind
    QString Action;
    QString Comment;

    bool operator==(const TimetableEvent &) const = default;
};

} // namespace Timetable

// The kinds of event, in the Decoder column.
inline const QString DecoderEngine = QStringLiteral("ENGINE");
inline const QString DecoderPoints = QStringLiteral("POINTS");
inline const QString DecoderAllStop = QStringLiteral("ALL-STOP");
inline const QString DecoderTimetable = QStringLiteral("TIMETABLE");

// The fixed texts of the special rows and of the engine stop-all.
inline const QString AddressAll = QStringLiteral("ALL");
inline const QString ActionAllStop = QStringLiteral("ALL-STOP");
inline const QString ActionRepeat = QStringLiteral("REPEAT");
inline const QString ActionStopAll = QStringLiteral("STOP ALL");
inline const QString CommentAllStop = QStringLiteral("Stop all engines");
inline const QString CommentRepeat = QStringLiteral("Repeat the time table");

// The number of point names; entry i (from 1) names accessory address i.
inline constexpr int PointCount = 512;

// Two names are the same when they differ at most in the case of the ASCII
// letters A to Z; the locale's own case rules never join two names.
bool SameName(const QString &a, const QString &b);

// The address a name stands for: the position (from 1) of the first entry
// that equals it, ignoring ASCII letter case; 0 when no entry holds it.
int NameToAddress(const QStringList &names, const QString &name);
// The same as a list index: the position from 0, or -1.
int NameToIndex(const QStringList &names, const QString &name);

// The decimal texts "1" to count, the names every list starts from.
QStringList DefaultNames(int count);

// A time as the table writes it: two decimals and a point.
QString FormatTime(double seconds);
// A Time cell read as a number (point as separator, blanks around allowed);
// nullopt when it is not a finite number.
std::optional<double> ReadTime(const QString &text);

// The commands of the engine-event editor, in list order: "Stop All", "Stop",
// "Slow Down", "Speed Up", "Set Speed", "Forward", "Reverse", "FL On",
// "FL Off", then "F1 On", "F1 Off" to "F28 On", "F28 Off" (65 in all).
QStringList EngineCommandNames();
