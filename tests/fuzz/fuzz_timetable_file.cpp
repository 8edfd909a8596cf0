// Fuzzes the timetable file reader: any text gives 512 point names, an
// engine list no longer than the highest engine address, and either no
// events (with a reason) or at most the events a table may hold; what was
// read, written again and read back, is the same table with the same names.
#include "dcc_types.h"
#include "fuzz_support.h"
#include "ini_file.h"
#include "timetable_file.h"

#include <cstddef>
#include <cstdint>

using Common::IniFile;
using Timetable::LoadedEvents;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromText(inputBytes(data, size));
    const QStringList points = LoadPointNames(ini);
    FUZZ_REQUIRE(points.size() == PointCount);
    const QStringList engines = LoadEngineNames(ini, {});
    FUZZ_REQUIRE(engines.size() <= MaxLongEngineAddress);
    const LoadedEvents loaded = LoadEvents(ini, engines, MaxLongEngineAddress);
    FUZZ_REQUIRE(loaded.events.size() <= MostEvents);
    FUZZ_REQUIRE(loaded.error.isEmpty() || loaded.events.isEmpty());
    if (!loaded.error.isEmpty())
        return 0;

    IniFile written;
    WriteTimetable(written, points, engines, int(engines.size()), loaded.events);
    const QByteArray text = written.toText();
    // The size a save counts before it builds the file, to refuse one past the read limit.
    FUZZ_REQUIRE(written.textSize() == text.size());
    const IniFile reread = IniFile::fromText(text);
    FUZZ_REQUIRE(LoadPointNames(reread) == points);
    const QStringList enginesAgain = LoadEngineNames(reread, {});
    FUZZ_REQUIRE(enginesAgain == engines);
    const LoadedEvents again = LoadEvents(reread, enginesAgain, MaxLongEngineAddress);
    FUZZ_REQUIRE(again.error.isEmpty());
    FUZZ_REQUIRE(again.events == loaded.events);
    return 0;
}
