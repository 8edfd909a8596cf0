// How the multi-CV runs handle the controller's reply lines: a speed-table
// read takes only a byte value for the CV asked, writes count as confirmed
// only with an "OK", every run ends, and its message says what went wrong.
//
// Input: the run (byte 0: speed-table write, speed-table read, CV-file
// load), the grid's values (byte 1), then the controller's lines (see
// FuzzMultiCVHost). The CV file loaded is a fixed one.

#include "cv_file.h"
#include "fuzz_multi_cv_host.h"
#include "sm_values.h"
#include "text_file.h"

#include <QTemporaryDir>

#include <cstdint>

using Common::Dialogs;
using Service::MultiCVRun;

namespace {

// Writes of CVs 1 to 40 without CV 8, among lines a load skips.
QString cvFile(const QTemporaryDir &dir)
{
    const QString name = dir.filePath(QStringLiteral("load.cvs"));
    QByteArray text = "# my decoder\r\n";
    for (int cv = 1; cv <= 40; ++cv)
        text += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv * 6) + (cv % 3 ? "\n" : "\r");
    text += "PA0\n";
    FUZZ_REQUIRE(WriteTextFile(name, text));
    return name;
}

void requireWriteReport(const FuzzMultiCVHost &host, const QStringList &messages, qsizetype expected)
{
    if (host.wire.size() < expected)
        host.requireStoppedUnconfirmed(messages);
    qsizetype unconfirmed = 0;
    for (qsizetype i = 0; i < host.wire.size(); ++i)
        unconfirmed += !host.writeConfirmed(i);
    if (unconfirmed == 0) {
        FUZZ_REQUIRE(messages.isEmpty() || !messages.constFirst().contains(QStringLiteral("not confirmed")));
        return;
    }
    FUZZ_REQUIRE(messages.size() == 1);
    FUZZ_REQUIRE(messages.constFirst().contains(
        QStringLiteral("%1 of %2 write").arg(unconfirmed).arg(host.wire.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FakeClock clock;
    static RecordEveryBox dialogs;
    static QTemporaryDir dir;
    static const QString fileName = cvFile(dir);
    Dialogs::setInstance(&dialogs);
    clock.sleeps.clear(); // it would keep every wait's tries for good
    if (size < 2)
        return 0;
    FuzzMultiCVHost host(inputBytes(data + 2, size - 2));
    for (int row = 1; row <= SpeedTableSteps; ++row)
        host.grid[row] = row == 5 && (data[1] & 1) ? QString() : QString::number((data[1] * row) % 256);
    dialogs.messages.clear();

    switch (data[0] % 3) {
    case 0: {
        MultiCVRun(host).WriteSpeedTable();
        for (qsizetype i = 0; i < host.wire.size(); ++i) {
            const int row = int(i) + 1;
            FUZZ_REQUIRE(host.wire.at(i)
                == WriteCVCommand(
                    SpeedTableFirstCV + int(i), host.grid.at(row).isEmpty() ? 0 : host.grid.at(row).toInt()));
        }
        requireWriteReport(host, dialogs.messages, SpeedTableSteps);
        break;
    }
    case 1: {
        MultiCVRun(host).ReadSpeedTable();
        // Every step is asked, whatever came or did not.
        FUZZ_REQUIRE(host.wire.size() == SpeedTableSteps);
        bool someEmpty = false;
        for (int row = 1; row <= SpeedTableSteps; ++row) {
            const qsizetype i = row - 1;
            std::optional<int> value;
            if (i < host.wire.size()) {
                FUZZ_REQUIRE(host.wire.at(i) == ReadCVCommand(SpeedTableFirstCV + row - 1));
                value = host.answerToRead(i, SpeedTableFirstCV + row - 1);
            }
            FUZZ_REQUIRE(host.grid.at(row) == (value ? QString::number(*value) : QString()));
            FUZZ_REQUIRE(!value || (*value >= 0 && *value <= 255));
            someEmpty = someEmpty || !value;
        }
        FUZZ_REQUIRE(someEmpty == (dialogs.messages.size() == 1));
        if (someEmpty)
            FUZZ_REQUIRE(
                dialogs.messages.constFirst().contains(QStringLiteral("Steps without a valid value: ")));
        break;
    }
    default: {
        MultiCVRun(host).WriteCVFile(fileName);
        QByteArrayList expected;
        for (int cv = 1; cv <= 40; ++cv) {
            if (cv != 8)
                expected << WriteCVCommand(cv, cv * 6);
        }
        FUZZ_REQUIRE(host.wire == expected.mid(0, host.wire.size()));
        requireWriteReport(host, dialogs.messages, expected.size());
        // The two lines that are no CV line are reported, in the run's one box.
        FUZZ_REQUIRE(!dialogs.messages.isEmpty()
            && dialogs.messages.constLast().endsWith(QStringLiteral(
                "2 lines of the CV file were skipped: they are not of the form CV number = value.")));
        break;
    }
    }
    return 0;
}
