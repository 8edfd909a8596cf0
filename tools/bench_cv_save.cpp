// Benchmark: the program's own time per CV in a save of CVs 1 to 1024 to a
// file, against vorlok-sim answering without delay over loopback TCP.
//
// The simulator logs every chunk it receives and sends with a microsecond
// stamp. For each CV, the time from the simulator sending the reply to it
// receiving the next "RV" command is the program's (the loopback wire
// included); the time from a command to its reply is the simulator's.
//
// Run: QT_QPA_PLATFORM=offscreen build/tools/bench-cv-save

#include "bench_quiet.h"
#include "bench_report.h"
#include "commport.h"
#include "fake_runner.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "sm_unit.h"
#include "ui_commport.h"
#include "windows.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>

namespace {

// Microseconds of a log stamp such as 2026-01-01T12:00:00.123456.
qint64 stampMicroseconds(const QByteArray &stamp)
{
    const qsizetype point = stamp.indexOf('.');
    const QDateTime seconds = QDateTime::fromString(QString::fromLatin1(stamp.left(point)), Qt::ISODate);
    return seconds.toMSecsSinceEpoch() * 1000 + stamp.mid(point + 1).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietenOffscreenWarnings();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString log = dir.filePath("sim.log");
    const QString saved = dir.filePath("all.cvs");

    QProcess sim;
    QString address;
    if (!StartSimulatorOnLoopback(
            sim, QStringLiteral(VORLOK_SIM_PATH), {"--no-pty", "--cv-delay", "0", "--log", log}, &address)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    FakeRunner runner;
    runner.pingAnswers();
    ScriptedDialogs dialogs;
    SetCommandLineArguments({});
    CreateWindows();

    ComPortForm->form()->edIPAddress->setText(address);
    ComPortForm->btnWifiConnectClick();
    ComPortForm->bbOKClick();
    if (!ComPortForm->Ready) {
        std::fprintf(stderr, "no connection to the simulator\n");
        return 1;
    }
    ServiceModeForm->show();
    QElapsedTimer waited;
    waited.start();
    while (!ServiceModeForm->TrackAOn && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    dialogs.expectSaveFile(saved);
    QElapsedTimer took;
    took.start();
    ServiceModeForm->moSaveCVs->trigger();
    const qint64 wholeMs = took.elapsed();
    ServiceModeForm->Close();
    DestroyWindows();
    sim.terminate();
    sim.waitForFinished(10000);

    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no simulator log\n");
        return 1;
    }
    std::map<int, qint64> asked; // CV -> when the simulator received its "RV"
    std::map<int, qint64> answered; // CV -> when it sent the reply
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() < 4)
            continue;
        const QByteArray &data = fields.at(3);
        if (fields.at(2) == "rx" && data.startsWith("RV"))
            asked[data.mid(2, data.indexOf('\\') - 2).toInt()] = stampMicroseconds(fields.at(0));
        else if (fields.at(2) == "tx" && data.startsWith("CV"))
            answered[data.mid(2, data.indexOf('=') - 2).toInt()] = stampMicroseconds(fields.at(0));
    }
    if (asked.size() != 1024 || answered.size() != 1024) {
        std::fprintf(
            stderr, "expected 1024 reads and replies, got %zu and %zu\n", asked.size(), answered.size());
        return 1;
    }
    qint64 simulator = 0;
    qint64 program = 0;
    for (int cv = 1; cv <= 1024; ++cv) {
        simulator += answered[cv] - asked[cv];
        if (cv < 1024)
            program += asked[cv + 1] - answered[cv];
    }
    const qint64 run = answered[1024] - asked[1];
    const double perCv = program / 1000.0 / 1023;
    BenchReport report("bench-cv-save");
    std::printf("save of CVs 1 to 1024: %lld ms in all (%lld ms from the first read to the last reply)\n",
        static_cast<long long>(wholeMs), static_cast<long long>(run / 1000));
    std::printf("simulator: %.1f ms, program and wire: %.1f ms, that is %.3f ms per CV%s\n",
        simulator / 1000.0, program / 1000.0, perCv,
        report.aim("program and wire per CV", "under 2 ms", perCv < 2.0).c_str());
    return report.finish();
}
