/*
 * Lays the timetable out as INI sections: [Points] and [Engines] hold only names that differ from
 * their number, [TimeTable] holds the event count, and each event has its own [Event_i] section
 * counted from 1. WriteTimetable clears the document, then saves points, engines and events in
 * that order. ReadTimetable loads the names first, so LoadEvents resolves each ENGINE address
 * against the engine list as the file sets it.
 */
#include "timetable_file.h"

#include "dcc_types.h"
#include "ini_file.h"
#include "protocol_fields.h"

using Common::IniFile;
using Link::NumberForm;
using Timetable::TimetableEvent;
using Timetable::LoadedEvents;
using Timetable::LoadedTimetable;

namespace {

const QString PointsSection = QStringLiteral("Points");
const QString EnginesSection = QStringLiteral("Engines");
const QString TimeTableSection = QStringLiteral("TimeTable");
const QString MaxEngineKey = QStringLiteral("Max_Engine_Address");
const QString EventsKey = QStringLiteral("Events");

QString addressKey(int i)
{
    return QStringLiteral("Address_%1").arg(i);
}

QString eventSection(int i)
{
    return QStringLiteral("Event_%1").arg(i);
}

// A decimal address as the file holds it: digits only, no sign; -1 for none.
int decimalAddress(const QString &text)
{
    // A text ToInteger cannot read becomes -1, which LoadEvents then raises to 0.
    return ToInteger(text.toLatin1(), NumberForm::Digits).value_or(-1);
}

} // namespace

void SavePointNames(IniFile &ini, const QStringList &names)
{
    // Entries past the list or past PointCount are not written; a load gives them back their
    // number.
    for (int i = 1; i <= PointCount && i <= names.size(); ++i) {
        // A default name, such as entry 5 named "5", writes no key.
        if (names.at(i - 1) != QString::number(i))
            ini.writeString(PointsSection, addressKey(i), WithoutLineBreaks(names.at(i - 1)));
    }
}

QStringList LoadPointNames(const IniFile &ini)
{
    QStringList names;
    names.reserve(PointCount);
    for (int i = 1; i <= PointCount; ++i)
        names.append(ini.readString(PointsSection, addressKey(i), QString::number(i)));
    return names;
}

void SaveEngineNames(IniFile &ini, const QStringList &names, int maxEngineAddress)
{
    // The limit is written even when no name differs, so a load extends the list to the same size.
    ini.writeInteger(EnginesSection, MaxEngineKey, maxEngineAddress);
    // A number the list holds no entry for counts as a default name.
    for (int i = 1; i <= maxEngineAddress && i <= names.size(); ++i) {
        if (names.at(i - 1) != QString::number(i))
            ini.writeString(EnginesSection, addressKey(i), WithoutLineBreaks(names.at(i - 1)));
    }
}

QStringList LoadEngineNames(const IniFile &ini, QStringList names)
{
    // A missing key gives MaxShortEngineAddress; a negative value becomes 0, which leaves the list
    // untouched, and a value past MaxLongEngineAddress is cut to it.
    const int max = qBound(
        0, ini.readInteger(EnginesSection, MaxEngineKey, MaxShortEngineAddress), int(MaxLongEngineAddress));
    // The list grows first so the indexing below stays in range: a 100-name list with a max of 127
    // gains "101" to "127".
    for (int i = int(names.size()) + 1; i <= max; ++i)
        names.append(QString::number(i));
    for (int i = 1; i <= max; ++i)
        names[i - 1] = ini.readString(EnginesSection, addressKey(i), QString::number(i));
    return names;
}

void SaveEvents(IniFile &ini, const QList<TimetableEvent> &events)
{
    // LoadEvents reads this count to know how many Event_i sections to look for.
    ini.writeInteger(TimeTableSection, EventsKey, int(events.size()));
    for (int i = 1; i <= events.size(); ++i) {
        const TimetableEvent &event = events.at(i - 1);
        const QString section = eventSection(i);
        ini.writeString(section, QStringLiteral("Time"), WithoutLineBreaks(event.Time));
        ini.writeString(section, QStringLiteral("Decoder"), WithoutLineBreaks(event.Decoder));
        // An empty Address writes no key; the load reads the empty default back, so the row comes
        // out the same.
        if (!event.Address.isEmpty())
            ini.writeString(section, QStringLiteral("Address"), WithoutLineBreaks(event.Address));
        ini.writeString(section, QStringLiteral("Action"), WithoutLineBreaks(event.Action));
        ini.writeString(section, QStringLiteral("Comment"), WithoutLineBreaks(event.Comment));
    }
}

LoadedEvents LoadEvents(const IniFile &ini, const QStringList &engineNames, int controllerMaxEngineAddress)
{
    LoadedEvents loaded;
    const int count = ini.readInteger(TimeTableSection, EventsKey, 0);
    // A missing, zero or negative count gives an empty table with no error.
    if (count < 1)
        return loaded;
    // Checked before the reserve below, so a damaged large count never allocates.
    if (count > MostEvents) {
        loaded.error = QStringLiteral("Time table file holds too many events (%1); at most %2 can be loaded.")
                           .arg(count)
                           .arg(MostEvents);
        return loaded;
    }
    loaded.events.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const QString section = eventSection(i);
        TimetableEvent event;
        event.Time = ini.readString(section, QStringLiteral("Time"), {});
        event.Decoder = ini.readString(section, QStringLiteral("Decoder"), {});
        event.Address = ini.readString(section, QStringLiteral("Address"), {});
        event.Action = ini.readString(section, QStringLiteral("Action"), {});
        event.Comment = ini.readString(section, QStringLiteral("Comment"), {});
        if (event.Decoder == DecoderEngine) {
            // The engine the row names, as the run will find it; a number
            // that names no entry is the address itself.
            int address = NameToAddress(engineNames, event.Address);
            if (address == 0)
                address = qMax(decimalAddress(event.Address), 0);
            // With a limit of 127, an Address "200" that names no entry refuses the table.
            if (address > controllerMaxEngineAddress) {
                // Rows already read are dropped, so an error here comes with an empty list.
                loaded.events.clear();
                loaded.error = QStringLiteral("Engine address exceeds that for controller configuration.");
                return loaded;
            }
        }
        loaded.events.append(event);
    }
    return loaded;
}

void WriteTimetable(IniFile &ini, const QStringList &pointNames, const QStringList &engineNames,
    int maxEngineAddress, const QList<TimetableEvent> &events)
{
    // Clearing first leaves no key of an earlier document in the new one.
    ini.clear();
    SavePointNames(ini, pointNames);
    SaveEngineNames(ini, engineNames, maxEngineAddress);
    SaveEvents(ini, events);
}

bool HoldsTimetable(const IniFile &ini)
{
    // Any one of the three sections is enough; a document with only other sections is refused.
    return ini.sectionExists(PointsSection) || ini.sectionExists(EnginesSection)
        || ini.sectionExists(TimeTableSection);
}

LoadedTimetable ReadTimetable(
    const IniFile &ini, const QStringList &engineNames, int controllerMaxEngineAddress)
{
    LoadedTimetable loaded;
    loaded.pointNames = LoadPointNames(ini);
    // Loaded before the events, so the address check in LoadEvents sees the names this file sets.
    loaded.engineNames = LoadEngineNames(ini, engineNames);
    LoadedEvents events = LoadEvents(ini, loaded.engineNames, controllerMaxEngineAddress);
    loaded.events = std::move(events.events);
    loaded.error = std::move(events.error);
    return loaded;
}
