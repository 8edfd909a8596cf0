#pragma once

#include "timetable_events.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Common {
class IniFile;
} // namespace Common

// The timetable file (".ttf"): the point names, the engine names and the
// events, in an INI document. Only names that differ from their number are
// stored. These functions work on the document alone; reading and writing
// the file is the caller's. Every text is written without its line breaks,
// which would end its line in the file and make the rest a key or a section
// of its own.

// The most events a table holds: more are neither added, saved nor loaded,
// so a damaged count is refused, not allocated.
inline constexpr int MostEvents = 10000;

// [Points] Address_i for every point whose name is not its number.
void SavePointNames(Common::IniFile &ini, const QStringList &names);
// The 512 point names: each from the file, or back to its number.
QStringList LoadPointNames(const Common::IniFile &ini);

// [Engines] Max_Engine_Address, then Address_i for the names that are not their number.
void SaveEngineNames(Common::IniFile &ini, const QStringList &names, int maxEngineAddress);
// The engine list after a load: extended with default names up to the
// file's Max_Engine_Address (127 when missing, at most 10239), whose entries
// are then set from the file; entries beyond it keep their text.
QStringList LoadEngineNames(const Common::IniFile &ini, QStringList names);

// [TimeTable] Events and one [Event_i] section per event.
void SaveEvents(Common::IniFile &ini, const QList<Timetable::TimetableEvent> &events);

namespace Timetable {

struct LoadedEvents
{
    QList<TimetableEvent> events;
    // Set when the file's events cannot be taken; the table is then empty.
    QString error;
};

} // namespace Timetable

// The events of the file. An ENGINE row's Address is taken as the engine it
// names in engineNames (or, for a number that names no entry, as that
// address); one above the controller's limit refuses the whole table.
Timetable::LoadedEvents LoadEvents(
    const Common::IniFile &ini, const QStringList &engineNames, int controllerMaxEngineAddress);

// The whole document as a save writes it: cleared, then the three parts in order.
void WriteTimetable(Common::IniFile &ini, const QStringList &pointNames, const QStringList &engineNames,
    int maxEngineAddress, const QList<Timetable::TimetableEvent> &events);

// True when the document holds at least one of the file's sections (Points,
// Engines, TimeTable): anything else is no timetable file.
bool HoldsTimetable(const Common::IniFile &ini);

namespace Timetable {

// Everything a load takes from the document, read and checked before any of
// it is applied.
struct LoadedTimetable
{
    QStringList pointNames; // the 512 point names
    QStringList engineNames; // the engine list as LoadEngineNames makes it
    QList<TimetableEvent> events;
    // Set when the file is refused (too many events, an engine above the
    // controller's limit): then nothing of it is to be applied.
    QString error;
};

} // namespace Timetable

// The whole document as a load reads it: the names (engineNames is the
// engine list as it stands, which the file extends and sets), then the
// events, checked against those names and the controller's limit.
Timetable::LoadedTimetable ReadTimetable(
    const Common::IniFile &ini, const QStringList &engineNames, int controllerMaxEngineAddress);
