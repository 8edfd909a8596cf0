// Speed-table (".spt") files as the operator loads them.

#include "fuzz_support.h"
#include "speed_table.h"

#include <cstdint>

using Service::SpeedTableFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const SpeedTableFile file = ReadSpeedTableFile(inputBytes(data, size));
    // A file that reads without error fills every row; every value is one a
    // CV can hold.
    // A refused file gives no rows, so nothing of it reaches the grid.
    FUZZ_REQUIRE(file.values.size() == (file.error ? 0 : SpeedTableSteps));
    FUZZ_REQUIRE(StepsOutOfRange(file.values).isEmpty());
    for (const QString &value : file.values) {
        bool ok = false;
        const int number = value.toInt(&ok);
        FUZZ_REQUIRE(ok && number >= 0 && number <= 255);
    }
    // What the program writes, it reads back the same.
    if (!file.error) {
        const SpeedTableFile again = ReadSpeedTableFile(SpeedTableFileText(file.values));
        FUZZ_REQUIRE(!again.error && again.values == file.values);
    }
    return 0;
}
