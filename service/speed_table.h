#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The 28-step speed table of a decoder (CV 67 to CV 94) as the service-mode
// window's grid holds it: one text per step, row 1 being step 1 (CV 67).
// The file codec, the linear fill and the check before a write run live
// here, without widgets.

constexpr int SpeedTableSteps = 28;
constexpr int SpeedTableFirstCV = 67;
constexpr int SpeedTableLastCV = SpeedTableFirstCV + SpeedTableSteps - 1;

// The ".spt" file: exactly 28 lines, line r the text of row r as it stands
// (an empty cell gives an empty line), each ended by a line feed.
QByteArray SpeedTableFileText(const QStringList &values);

namespace Service {

// Reading a ".spt" file: for each row in turn, characters of codes 32 and
// below are skipped (blank lines too); at the end of the file the value is
// 0; otherwise the characters up to the next such character (at most 255)
// are a decimal integer with an optional sign, and the rest of that line is
// skipped (a line ends at a line feed or a carriage return). A token that is
// no integer from 0 to 255 refuses the whole file.
struct SpeedTableFile
{
    QStringList values; // the 28 rows, in order, each in decimal; empty when refused
    bool error = false; // a token was no value of 0 to 255
};

} // namespace Service

Service::SpeedTableFile ReadSpeedTableFile(const QByteArray &bytes);

namespace Service {

// A linear fill: row r gets start + (r - 1) * step. Values are not held to
// 0 to 255. A value that would leave the signed 32-bit range stops the fill
// there: values holds the rows before it.
struct LinearFillResult
{
    QStringList values;
    bool overflow = false;
};

} // namespace Service

Service::LinearFillResult LinearFill(qint64 start, qint64 step);

// The value a write run sends for a cell: 0 for an empty cell, else a whole
// number from 0 to 255 (blanks around it allowed); none for anything else.
std::optional<int> SpeedTableCellValue(const QString &text);

// The steps (1 to 28, ascending) of values, row 1 first, whose text is no
// value a CV holds (SpeedTableCellValue): what a fill or an edit must say at
// once, and what a save must not write, since the file would not load.
QList<int> StepsOutOfRange(const QStringList &values);

// The steps (1 to 28, ascending) whose cell is empty while a later step
// holds text. A save must not write them: the load passes over an empty
// line, so every later step would come back one row up. Empty steps at the
// end are no such trouble: they load as 0, what a write run sends for them.
QList<int> StepsWithoutValue(const QStringList &values);
