// Feeds one controller reply line to every parser of the operating window.
// The input is taken as one line as the link returns it (no line feed).

#include "track_replies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto status = ParseTrackStatusLine(line)) {
        if (line.size() < 7)
            std::abort();
        if (status->overload && status->outputA && status->outputB)
            std::abort(); // "*" on one output leaves at most the other powered
        const QString caption = status->CurrentCaption();
        if (status->current == TrackStatusReply::Current::Milliamps && !caption.endsWith(QStringLiteral("mA")))
            std::abort();
    }

    if (const auto engine = ParseEngineStatusLine(line)) {
        if (engine->address < 1 || engine->address > 10239 || engine->pot > 8 || engine->fields.size() < 9)
            std::abort();
        for (std::size_t group = 0; group < FunctionGroups.size(); ++group) {
            if (const auto value = engine->groups[group]) {
                for (int function = FunctionGroups[group].first; function <= FunctionGroups[group].last; ++function)
                    (void)FunctionOn(*value, function);
            }
        }
        if (const auto view = SpeedStepsFor(engine->stepLetter))
            (void)SpeedStepsHint(*view, engine->speed.value_or(0));
    }

    if (const auto analog = ParseAnalogSpeedLine(line)) {
        if (const auto view = SpeedStepsFor(QByteArray(1, analog->stepLetter)))
            (void)SpeedStepsHint(*view, analog->speed);
    }
    return 0;
}
