// An engine window's engine status: the input is an engine-status reply's
// body, which the operating window parses and hands to ApplyEngineStatus of
// the engine's windows. Whatever the status says, the speed bar stays within
// its range, the stop button follows the speed shown, and the next tick
// sends one well-formed command for the engine (or none).

#include "controller_replies.h"
#include "eng_form.h"
#include "fuzz_support.h"
#include "ui_eng_form.h"

#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using Link::EngineStatus;

namespace {

TEngineForm *window = nullptr;
QStringList sent;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!window) {
        startWindowedApplication();
        window = new TEngineForm;
        window->OnSendCommand = [](TEngineAddress, const QString &command, bool) {
            sent.append(command);
            return true;
        };
    }
    // A line the operating window cannot parse reaches no engine window.
    const std::optional<EngineStatus> status = ParseEngineStatusLine("ES:" + inputBytes(data, size));

    QSlider *bar = window->form()->tbSpeed;
    const int before = bar->value();
    const bool stopBefore = window->form()->sbStop->isEnabled();
    if (status)
        window->ApplyEngineStatus(*status);
    const bool reportedSpeed = status && status->speed;
    const int reported = reportedSpeed ? *status->speed : 0;
    FUZZ_REQUIRE(bar->value() >= TEngineForm::SpeedBarMin && bar->value() <= TEngineForm::SpeedBarMax);
    if (reportedSpeed) {
        FUZZ_REQUIRE(
            bar->value() == -std::clamp(reported, TEngineForm::SpeedBarMin, TEngineForm::SpeedBarMax));
        FUZZ_REQUIRE(window->form()->sbStop->isEnabled() == (reported != 0));
    } else {
        FUZZ_REQUIRE(bar->value() == before);
        FUZZ_REQUIRE(window->form()->sbStop->isEnabled() == stopBefore);
    }

    sent.clear();
    window->Timer1Timer();
    static const QRegularExpression speed(QStringLiteral("\\A(?:00|(?:>>|<<)?S([1-9]|1[0-9]|2[0-8])\\n)\\z"));
    FUZZ_REQUIRE(sent.size() <= 1);
    for (const QString &command : sent)
        FUZZ_REQUIRE(speed.match(command).hasMatch());
    return 0;
}
