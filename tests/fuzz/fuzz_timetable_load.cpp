// The timetable window's real load of a timetable file: the input is the
// file, chosen in the load dialog. A refused file (unreadable, no timetable
// file, too many events, an engine above the controller's limit) leaves the
// table, the names and Modified as they were. A loaded one is within the
// bounds and is what the window saves: saved by the window and loaded again,
// the table and the names come back the same.

#include "dcc_types.h"
#include "eng_event.h"
#include "fuzz_windows.h"
#include "point_event.h"
#include "time_table.h"
#include "timetable_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>

using Timetable::TimetableEvent;

namespace {

QTemporaryDir *folder = nullptr;

struct Table
{
    QList<TimetableEvent> events;
    QStringList points;
    QStringList engines;
    bool modified = false;

    bool operator==(const Table &) const = default;
};

Table current()
{
    return {
        TimeTableForm->Events(), PointEventForm->Names(), EngineEventForm->Names(), TimeTableForm->Modified};
}

bool oneLine(const QString &text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

void load(RecordEveryBox &boxes, const QString &file)
{
    boxes.messages.clear();
    boxes.openName = file;
    TimeTableForm->btnLoadTimeTableClick();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    RecordEveryBox &boxes = startProgramWindows();
    if (!folder) {
        folder = new QTemporaryDir;
        FUZZ_REQUIRE(folder->isValid());
        TimeTableForm->show();
    }
    const QString file = folder->filePath(QStringLiteral("table.ttf"));
    {
        QFile out(file);
        FUZZ_REQUIRE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(inputBytes(data, size));
    }

    // Unsaved changes: a refused file must keep them, and the load's
    // question is answered without a save.
    TimeTableForm->Modified = true;
    const Table before = current();
    load(boxes, file);
    FUZZ_REQUIRE(TimeTableForm->Timer->isActive());
    if (TimeTableForm->Modified) {
        FUZZ_REQUIRE(boxes.messages.size() == 2); // the question, then why the file was refused
        FUZZ_REQUIRE(current() == before);
        return 0;
    }

    const Table loaded = current();
    FUZZ_REQUIRE(TimeTableForm->EventCount == loaded.events.size());
    FUZZ_REQUIRE(loaded.events.size() <= MostEvents);
    FUZZ_REQUIRE(loaded.points.size() == PointCount);
    FUZZ_REQUIRE(loaded.engines.size() <= MaxLongEngineAddress);
    for (const QString &name : loaded.points + loaded.engines)
        FUZZ_REQUIRE(oneLine(name) && name == name.trimmed());
    for (const TimetableEvent &event : loaded.events) {
        for (const QString &cell : {event.Time, event.Decoder, event.Address, event.Action, event.Comment})
            FUZZ_REQUIRE(oneLine(cell));
    }

    boxes.saveName = folder->filePath(QStringLiteral("saved.ttf"));
    FUZZ_REQUIRE(TimeTableForm->btnSaveTimeTableClick());
    TimeTableForm->SetEvents({});
    load(boxes, boxes.saveName);
    FUZZ_REQUIRE(current() == loaded);
    return 0;
}
