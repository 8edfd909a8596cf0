// The controller's settings line ("CST:" and ten fields) and the guarded
// number conversion its fields go through.

#include "controller_settings.h"
#include "fuzz_support.h"
#include "protocol_fields.h"

#include <cstdint>
#include <limits>

using Link::ControllerSettings;

namespace {

// What ToInteger must accept: an optional "+" or "-" and decimal digits,
// within the range of int.
std::optional<int> reference(const QByteArray &text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text.at(at) == '+' || text.at(at) == '-'))
        negative = text.at(at++) == '-';
    if (at == text.size())
        return std::nullopt;
    long long value = 0;
    for (; at < text.size(); ++at) {
        const char c = text.at(at);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 1LL + std::numeric_limits<int>::max())
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = inputBytes(data, size);

    FUZZ_REQUIRE(ToInteger(text) == reference(text));

    const ControllerSettings settings = ParseSettingsLine("CST:" + text);
    if (settings.functionRepeats)
        FUZZ_REQUIRE(*settings.functionRepeats >= 0 && *settings.functionRepeats <= 9);
    FUZZ_REQUIRE(settings.maxAmps == settings.maxAmps); // never NaN
    FUZZ_REQUIRE(settings.hasCurrentSensor() == (settings.overloadmA > 0));
    // The parser takes the prefix as given and skips four bytes of whatever stands there.
    ParseSettingsLine(text);
    return 0;
}
