// Feeds one controller reply line to every parser of the reply forms: the
// status line, the engine status, the potentiometer report and the CV reply,
// and what the operating window shows of the speed steps they give. The
// input is one line as the link returns it (without its line feed).

#include "controller_replies.h"
#include "fuzz_support.h"
#include "track_replies.h"

#include <cstddef>
#include <cstdint>

using Link::TrackStatus;
using Link::FunctionGroups;
using Link::FunctionOn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line = inputBytes(data, size);

    if (const auto status = ParseTrackStatusLine(line)) {
        FUZZ_REQUIRE(line.size() >= 7);
        // "*" on one output leaves at most the other one powered.
        FUZZ_REQUIRE(!((status->overloadA || status->overloadB) && status->outputA && status->outputB));
        FUZZ_REQUIRE(!(status->overloadA && status->outputA) && !(status->overloadB && status->outputB));
        const QString caption = status->CurrentCaption();
        if (status->current == TrackStatus::Current::Milliamps) {
            FUZZ_REQUIRE(status->milliamps >= 0);
            FUZZ_REQUIRE(caption == QString::number(status->milliamps) + QStringLiteral("mA"));
        }
    }

    if (const auto engine = ParseEngineStatusLine(line)) {
        // Whatever the line says, the window may index its tables with these.
        FUZZ_REQUIRE(engine->address >= 1 && engine->address <= 10239);
        FUZZ_REQUIRE(engine->pot <= 8);
        FUZZ_REQUIRE(engine->fields.size() >= 9);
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
        FUZZ_REQUIRE(line.size() >= 3);
        if (const auto view = SpeedStepsFor(QByteArray(1, analog->stepLetter)))
            (void)SpeedStepsHint(*view, analog->speed);
    }

    // A CV reply is always a CV reply line, with a value a CV can hold.
    if (const auto cv = ParseCVReply(line)) {
        FUZZ_REQUIRE(IsCVReplyLine(line));
        FUZZ_REQUIRE(cv->value >= 0 && cv->value <= 255);
    }
    return 0;
}
