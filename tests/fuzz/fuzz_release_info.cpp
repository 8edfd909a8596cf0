// The update server's reply: the release-information page between its
// markers, read as INI text, and the question built from it.

#include "fuzz_support.h"
#include "update_check.h"

#include <cmath>
#include <cstdint>
#include <limits>

using App::ReleaseInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The update check reads at most this much of the reply.
    if (size > 4096)
        return 0;
    const ReleaseInfo info = ReadReleaseInfo(inputBytes(data, size));
    FUZZ_REQUIRE(std::isfinite(info.version));
    FUZZ_REQUIRE(std::fabs(info.version) <= std::numeric_limits<float>::max());
    const QString question = NewVersionMessage(info);
    FUZZ_REQUIRE(question.endsWith(QStringLiteral("Copy URL to clipboard ?")));
    return 0;
}
