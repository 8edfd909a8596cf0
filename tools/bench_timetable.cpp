// Plays a timetable against the controller simulator in real time and
// reports how late each event's bytes reach the simulator, against the
// event's own time, and the processor time the program used meanwhile.
//
//   bench-timetable [--events N] [--spacing MS] [--idle-seconds S]
//
// It starts vorlok-sim on a loopback address with its traffic log, connects
// the program's configuration window to it over TCP, keeps the timetable
// window open without a run for S seconds (the floor: its 50 ms tick alone),
// plays N point events (one every MS milliseconds) and reads the arrival
// times from the log. Beside the processor share it counts how often the
// program's thread went to sleep, which a loop that polls drives up.

#include "bench_quiet.h"
#include "bench_report.h"
#include "commport.h"
#include "eng_event.h"
#include "fake_runner.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "time_table.h"
#include "ui_commport.h"
#include "ui_time_table.h"
#include "windows.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using Timetable::TimetableEvent;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the user-interface thread gave up the processor to wait.
long threadSleeps()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Processor and sleeps of a stretch of the program's life.
class Usage
{
public:
    Usage() { wall.start(); }
    double seconds() const { return double(wall.elapsed()) / 1000.0; }
    double cpu() const { return cpuSeconds() - cpuStart; }
    double share() const { return 100.0 * cpu() / seconds(); }
    double sleepsPerSecond() const { return double(threadSleeps() - sleepsStart) / seconds(); }

private:
    QElapsedTimer wall;
    double cpuStart = cpuSeconds();
    long sleepsStart = threadSleeps();
};

// The simulator's escapes back to bytes: "\n", "\r", "\t", "\\" and "\xHH".
QByteArray unescape(const QByteArray &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\' || i + 1 >= text.size()) {
            bytes.append(text.at(i));
            continue;
        }
        const char c = text.at(++i);
        if (c == 'n')
            bytes.append('\n');
        else if (c == 'r')
            bytes.append('\r');
        else if (c == 't')
            bytes.append('\t');
        else if (c == 'x' && i + 2 < text.size()) {
            bytes.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else
            bytes.append(c);
    }
    return bytes;
}

struct Chunk
{
    QDateTime at;
    QByteArray bytes;
};

// Every chunk the simulator received, with its time stamp (local time, microseconds).
QList<Chunk> receivedChunks(const QString &logPath)
{
    QList<Chunk> chunks;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return chunks;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().chopped(1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 4 || parts.at(2) != "rx")
            continue;
        const QDateTime at = QDateTime::fromString(
            QString::fromLatin1(parts.at(0).left(23)), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        const qsizetype start = parts.at(0).size() + parts.at(1).size() + parts.at(2).size() + 3;
        chunks.append({at, unescape(line.mid(start))});
    }
    return chunks;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index
        = qsizetype(std::clamp(p * double(values.size() - 1) + 0.5, 0.0, double(values.size() - 1)));
    return values.at(index);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietenOffscreenWarnings();
    QApplication app(argc, argv);
    int events = 50;
    int spacingMs = 173; // not a multiple of the tick, so events fall at every phase of it
    int idleSeconds = 4;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--events")
            events = qBound(1, args.at(++i).toInt(), 1000);
        else if (args.at(i) == u"--spacing")
            spacingMs = qBound(1, args.at(++i).toInt(), 60000);
        else if (args.at(i) == u"--idle-seconds")
            idleSeconds = qBound(1, args.at(++i).toInt(), 600);
    }

    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    QString address;
    if (!StartSimulatorOnLoopback(
            sim, QStringLiteral(VORLOK_SIM_PATH), {"--no-pty", "--log", logPath}, &address)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }

    // The program as an operator runs it: no external ping here, and any
    // message box would be a failure of the run.
    FakeRunner runner;
    runner.pingAnswers();
    ScriptedDialogs dialogs;
    SetCommandLineArguments({});
    CreateWindows();
    ComPortForm->form()->edIPAddress->setText(address);
    ComPortForm->btnWifiConnectClick();
    ComPortForm->bbOKClick();
    if (!ComPortForm->Ready) {
        std::fprintf(stderr, "the configuration did not complete\n");
        return 1;
    }

    TimeTableForm->show();
    EngineEventForm->FillEngineList();
    QList<TimetableEvent> table;
    for (int i = 1; i <= events; ++i)
        table.append({FormatTime(i * spacingMs / 1000.0), DecoderPoints, QString::number(i), "1", {}});
    TimeTableForm->SetEvents(table);

    // The window open and ticking, no run: the program's own event loop.
    double idleShare = 0.0;
    double idleSleeps = 0.0;
    {
        const Usage idle;
        QEventLoop loop;
        QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        idleShare = idle.share();
        idleSleeps = idle.sleepsPerSecond();
    }

    const Usage run;
    const QDateTime runStart = QDateTime::currentDateTime();
    TimeTableForm->form()->btnStart->click(); // returns when the last event has played
    const double runSeconds = run.seconds();
    const double cpuUsed = run.cpu();
    const double runShare = run.share();
    const double runSleeps = run.sleepsPerSecond();
    QTest::qWait(300); // the last entries leave at the next tick
    TimeTableForm->Close();
    DestroyWindows();
    sim.terminate();
    sim.waitForFinished(10000);

    const QList<Chunk> chunks = receivedChunks(logPath);
    QList<double> lateness;
    int missing = 0;
    for (int i = 1; i <= events; ++i) {
        const QByteArray command = "AC" + QByteArray::number(i) + "=1\n";
        const auto found = std::find_if(
            chunks.begin(), chunks.end(), [&](const Chunk &c) { return c.bytes.contains(command); });
        if (found == chunks.end()) {
            ++missing;
            continue;
        }
        lateness.append(double(runStart.msecsTo(found->at)) - double(i) * spacingMs);
    }

    BenchReport report("bench-timetable");
    const double p99 = percentile(lateness, 0.99);
    std::printf("events %d, spacing %d ms, run %.2f s\n", events, spacingMs, runSeconds);
    std::printf("lateness of the bytes at the simulator: p50 %.0f ms, p99 %.0f ms%s, max %.0f ms%s\n",
        percentile(lateness, 0.50), p99, report.aim("p99 lateness", "p99 at most 60 ms", p99 <= 60.0).c_str(),
        percentile(lateness, 1.0),
        missing ? qPrintable(QStringLiteral(", %1 events missing").arg(missing)) : "");
    std::printf(
        "processor during the run: %.2f s, %.1f %% of a core%s; the thread slept %.0f times a second\n",
        cpuUsed, runShare,
        report.aim("processor during the run", "at most 1 % of a core", runShare <= 1.0).c_str(), runSleeps);
    std::printf("the window open without a run for %d s: %.1f %% of a core; the thread slept %.0f times a "
                "second\n",
        idleSeconds, idleShare, idleSleeps);
    if (!dialogs.allAnswered())
        std::printf("unexpected boxes: %s\n", qPrintable(dialogs.report()));
    // Events that never arrived, or a box, leave the figures without meaning.
    if (missing != 0 || !dialogs.allAnswered()) {
        std::printf("bench-timetable: the run did not complete as an operator's would (exit status %d)\n",
            BenchReport::CouldNotMeasure);
        return BenchReport::CouldNotMeasure;
    }
    return report.finish();
}
