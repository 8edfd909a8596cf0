// CV (".cvs") files as the operator loads them into a decoder.

#include "cv_file.h"
#include "fuzz_support.h"

#include <cstdint>

using Service::CVFileEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QByteArray &line : CVFileLines(inputBytes(data, size))) {
        const CVFileEntry entry = ParseCVFileLine(line);
        if (entry.kind != CVFileEntry::Kind::Write) {
            FUZZ_REQUIRE(entry.command.isEmpty());
            continue;
        }
        // Only a plain write of one CV can go out: never CV 8, never a
        // second command, numbers in range.
        FUZZ_REQUIRE(entry.cv >= 1 && entry.cv <= 1024 && entry.cv != 8);
        FUZZ_REQUIRE(entry.value >= 0 && entry.value <= 255);
        FUZZ_REQUIRE(
            entry.command == "WV" + QByteArray::number(entry.cv) + '=' + QByteArray::number(entry.value));
    }
    return 0;
}
