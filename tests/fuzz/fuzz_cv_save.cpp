// Saving CVs to a file: the controller's reply lines in, the CV file out.
// The file holds exactly the decoder's answers: one "CVn=value" line, the
// value 0 to 255, for each CV asked whose read got a reply for that CV, in
// CV order; when no CV answered, nothing is written and the old file stays.
//
// Input: the first CV (byte 0), how many CVs (byte 1), after how many
// commands Stop is pressed (byte 2, 0: never), then the controller's lines
// (see FuzzMultiCVHost).

#include "fuzz_multi_cv_host.h"
#include "text_file.h"

#include <QTemporaryDir>

#include <cstdint>

using Common::Dialogs;
using Service::MultiCVRun;

namespace {

// "CV", a CV number, "=", a value of 0 to 255, all in plain decimal.
bool isCVLine(const QByteArray &line)
{
    if (!line.startsWith("CV"))
        return false;
    const QByteArrayList parts = line.mid(2).split('=');
    if (parts.size() != 2)
        return false;
    for (const QByteArray &number : parts) {
        if (number.isEmpty() || number.size() > 4 || (number.size() > 1 && number.at(0) == '0'))
            return false;
        for (const char c : number) {
            if (c < '0' || c > '9')
                return false;
        }
    }
    return parts.at(1).toInt() <= 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FakeClock clock;
    static RecordEveryBox dialogs;
    static QTemporaryDir dir;
    Dialogs::setInstance(&dialogs);
    clock.sleeps.clear(); // it would keep every wait's tries for good
    if (size < 3)
        return 0;
    const int first = data[0] % 40;
    const int count = data[1] % 16;
    FuzzMultiCVHost host(inputBytes(data + 3, size - 3));
    host.stopAfterCommands = data[2] % 20;
    dialogs.messages.clear();
    const QString name = dir.filePath(QStringLiteral("saved.cvs"));
    const QByteArray old = "old\n";
    FUZZ_REQUIRE(WriteTextFile(name, old));

    MultiCVRun(host).ReadCVsToFile(first, first + count - 1, name);

    // Every CV in turn, and what each one answered.
    FUZZ_REQUIRE(host.wire.size() <= count);
    QByteArray expected;
    qsizetype answered = 0;
    for (qsizetype i = 0; i < host.wire.size(); ++i) {
        const int cv = first + int(i);
        FUZZ_REQUIRE(host.wire.at(i) == "RV" + QByteArray::number(cv));
        if (const std::optional<int> value = host.answerToRead(i, cv)) {
            expected += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(*value) + '\n';
            ++answered;
        }
    }
    const qsizetype missing = host.wire.size() - answered;
    const bool stopped = host.stopAfterCommands > 0 && host.wire.size() == host.stopAfterCommands;
    // Only Stop ends a save early.
    FUZZ_REQUIRE(host.wire.size() == count || stopped);

    const std::optional<QByteArray> text = ReadTextFile(name);
    FUZZ_REQUIRE(text.has_value());
    if (answered == 0) {
        FUZZ_REQUIRE(*text == old);
        FUZZ_REQUIRE(dialogs.messages.size() == 1);
        FUZZ_REQUIRE(dialogs.messages.constFirst().contains(QStringLiteral("No CV answered: ")));
        return 0;
    }
    FUZZ_REQUIRE(*text == expected);
    for (const QByteArray &line : text->chopped(1).split('\n'))
        FUZZ_REQUIRE(isCVLine(line));
    if (missing == 0) {
        FUZZ_REQUIRE(dialogs.messages.isEmpty());
    } else {
        FUZZ_REQUIRE(dialogs.messages.size() == 1);
        FUZZ_REQUIRE(dialogs.messages.constFirst().contains(
            QStringLiteral("%1 of %2 CVs did not answer").arg(missing).arg(host.wire.size())));
    }
    return 0;
}
