// Speed-table (".spt") files as the operator loads them.
#include "speed_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SpeedTableFile file = ReadSpeedTableFile(bytes);
    // Never more rows than the table has; a file that reads without error
    // fills all of them; every value is a number again.
    if (file.values.size() > SpeedTableSteps || (!file.error && file.values.size() != SpeedTableSteps))
        std::abort();
    for (const QString &value : file.values) {
        bool ok = false;
        value.toInt(&ok);
        if (!ok)
            std::abort();
    }
    // What the program writes, it reads back the same.
    if (!file.error) {
        const SpeedTableFile again = ReadSpeedTableFile(SpeedTableFileText(file.values));
        if (again.error || again.values != file.values)
            std::abort();
    }
    return 0;
}
