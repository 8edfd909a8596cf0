// An engine window's status fields: the input is an engine-status reply's
// body as the operating window splits it at the colons, and ApplyEngineStatus
// shows it. Whatever the fields say, the speed bar stays within its range,
// the stop button follows the speed shown, and the next tick sends one
// well-formed command for the engine (or none).

#include "controller_link.h"
#include "eng_form.h"
#include "fuzz_support.h"
#include "ui_eng_form.h"

#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
    QList<QByteArray> fields;
    SplitAtColons(inputBytes(data, size), fields);
    QStringList texts;
    for (const QByteArray &field : fields)
        texts.append(QString::fromLatin1(field));

    QSlider *bar = window->form()->tbSpeed;
    const int before = bar->value();
    const bool stopBefore = window->form()->sbStop->isEnabled();
    window->ApplyEngineStatus(texts);
    bool ok = false;
    const int reported = texts.value(1).toInt(&ok, 10);
    FUZZ_REQUIRE(bar->value() >= TEngineForm::SpeedBarMin && bar->value() <= TEngineForm::SpeedBarMax);
    if (texts.size() > 2 && ok) {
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
