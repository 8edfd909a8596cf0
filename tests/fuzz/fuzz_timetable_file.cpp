// Fuzzes the timetable file reader: any text gives 512 point names, an
// engine list no longer than the highest engine address, and either no
// events (with a reason) or at most the events a table may hold; what was
// read, written again and read back, is the same table with the same names.
#include "ini_file.h"
#include "timetable_file.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QStringList points = LoadPointNames(ini);
    check(points.size() == PointCount);
    const QStringList engines = LoadEngineNames(ini, {});
    check(engines.size() <= HighestEngineAddress);
    const LoadedEvents loaded = LoadEvents(ini, engines, HighestEngineAddress);
    check(loaded.events.size() <= MostEvents);
    check(loaded.error.isEmpty() || loaded.events.isEmpty());
    if (!loaded.error.isEmpty())
        return 0;

    IniFile written;
    WriteTimetable(written, points, engines, int(engines.size()), loaded.events);
    const IniFile reread = IniFile::fromText(written.toText());
    check(LoadPointNames(reread) == points);
    const QStringList enginesAgain = LoadEngineNames(reread, {});
    check(enginesAgain == engines);
    const LoadedEvents again = LoadEvents(reread, enginesAgain, HighestEngineAddress);
    check(again.error.isEmpty());
    check(again.events == loaded.events);
    return 0;
}
