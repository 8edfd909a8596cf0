// CV (".cvs") files as the operator loads them into a decoder.
#include "cv_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : CVFileLines(bytes)) {
        const CVFileEntry entry = ParseCVFileLine(line);
        if (entry.kind != CVFileEntry::Kind::Write) {
            if (!entry.command.isEmpty())
                std::abort();
            continue;
        }
        // Only a plain write of one CV can go out: never CV 8, never a
        // second command, numbers in range.
        if (entry.cv < 1 || entry.cv > 1024 || entry.cv == 8 || entry.value < 0 || entry.value > 255)
            std::abort();
        if (entry.command != "WV" + QByteArray::number(entry.cv) + '=' + QByteArray::number(entry.value))
            std::abort();
    }
    return 0;
}
