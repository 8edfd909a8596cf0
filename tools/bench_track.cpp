// A benchmark of the operating window, run by hand (it is no test): it
// starts the simulator on a loopback address, connects the program to it as
// an operator would and opens Track Control, then reports
//  - over a number of speed-bar changes, the time from the change to the
//    bytes arriving at the simulator (taken from the simulator's traffic log,
//    which stamps each chunk as it is received), as p50 and p99; the same
//    for as many changes of direction (the bar from +n to -n), timed to their
//    speed command, which leaves after the direction pair;
//  - the processor time the program uses while the window stands open and
//    nothing happens, as a share of one core;
//  - its resident memory then, beside that of an empty Qt window on the same
//    machine (the program runs itself once more to measure that);
//  - against a second simulator that streams status lines (5,000 a second
//    for 30 s by default, each with a current of its own), the time from a
//    press of "Emergency Stop" during the stream to its bytes at the
//    simulator, and the time from the stream's last line to the window
//    showing its current; then the same again with the communications
//    window open beside Track Control and logging the status lines.
//
// bench-track [--changes N] [--idle-seconds S] [--stream-rate R] [--stream-seconds S]
//             [--simulator PATH]
// It runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "bench_quiet.h"
#include "bench_report.h"
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "simulator_process.h"
#include "track_form.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 wallMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// VmRSS of this process in kB, 0 when it cannot be read.
long residentKilobytes()
{
    // A file of /proc has no size: read it whole, not up to its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs the event loop for the given time.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, looking every millisecond; false
// when the time ran out.
template<typename Done>
bool runUntil(Done done, int timeoutMs)
{
    const qint64 deadline = wallMicroseconds() + qint64(timeoutMs) * 1000;
    while (!done()) {
        if (wallMicroseconds() > deadline)
            return false;
        runFor(1);
    }
    return true;
}

// The simulator's traffic log, read as it grows: the chunks it received,
// each with the wall-clock time it was stamped with.
class SimulatorLog
{
public:
    explicit SimulatorLog(const QString &path)
        : path(path)
    {
    }

    // Passes over everything logged so far.
    void skipToEnd()
    {
        takeNewLines();
        lines.clear();
    }

    // The time of the first chunk received from now on that contains the
    // text (as the log escapes it, a line feed as "\n").
    std::optional<qint64> nextReceived(const QByteArray &text) { return next("rx", text); }

    // The same for the first record of the kind ("rx", "stream-end", ...).
    std::optional<qint64> next(const QByteArray &what, const QByteArray &text = {})
    {
        takeNewLines();
        while (!lines.isEmpty()) {
            const QList<QByteArray> parts = lines.takeFirst().split(' ');
            if (parts.size() < 3 || parts.at(2) != what || !parts.mid(3).join(' ').contains(text))
                continue;
            if (const auto stamp = parseStamp(parts.at(0)))
                return stamp;
        }
        return std::nullopt;
    }

private:
    // Reads what the simulator appended since the last look.
    void takeNewLines()
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
            return;
        partial += file.readAll();
        offset = file.pos();
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : partial.left(end).split('\n'))
            lines.append(line.trimmed());
        partial.remove(0, end + 1);
    }

    // "2026-01-01T12:00:00.123456", local time.
    static std::optional<qint64> parseStamp(const QByteArray &stamp)
    {
        const qsizetype dot = stamp.indexOf('.');
        if (dot < 0)
            return std::nullopt;
        const QDateTime seconds
            = QDateTime::fromString(QString::fromLatin1(stamp.left(dot)), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!seconds.isValid())
            return std::nullopt;
        return seconds.toSecsSinceEpoch() * 1000000 + stamp.mid(dot + 1).toLongLong();
    }

    QString path;
    qint64 offset = 0;
    QByteArray partial;
    QByteArrayList lines;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(share * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The baseline: an empty window of the operating window's size.
int emptyWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(696, 513);
    window.show();
    runFor(2000);
    std::printf("rss %ld\n", residentKilobytes());
    return 0;
}

long emptyWindowKilobytes(const QString &self)
{
    QProcess child;
    child.start(self, {QStringLiteral("--empty-window")});
    if (!child.waitForFinished(30000))
        return 0;
    const QByteArray output = child.readAllStandardOutput().trimmed();
    return output.startsWith("rss ") ? output.mid(4).toLong() : 0;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench-track: %s\n", what);
    return BenchReport::CouldNotMeasure;
}

// A simulator on a loopback address of its own (drawn as the tests draw
// theirs), logging to logPath; stopped when it goes out of scope.
class Simulator
{
public:
    Simulator(const QString &program, const QString &logPath, QStringList extra)
        : started(StartSimulatorOnLoopback(process, program,
              QStringList {QStringLiteral("--no-pty"), QStringLiteral("--log"), logPath} + extra, &drawn))
    {
    }
    ~Simulator()
    {
        process.terminate();
        process.waitForFinished(10000);
    }

    bool ready() const { return started; }
    QString address() const { return drawn; }

private:
    QProcess process;
    QString drawn;
    bool started;
};

// Connects the configuration window to the address and presses OK, as the operator does.
bool connectTo(const QString &address)
{
    ComPortForm->findChild<QLineEdit *>(QStringLiteral("edIPAddress"))->setText(address);
    ComPortForm->btnWifiConnectClick();
    ComPortForm->bbOKClick();
    return ComPortForm->Ready;
}

// A press of a mouse button on the control, put in the event queue as the
// window system would, so it waits its turn behind whatever the program is busy with.
void postPress(QWidget *control)
{
    const QPointF centre = QRectF(control->rect()).center();
    QCoreApplication::postEvent(control,
        new QMouseEvent(QEvent::MouseButtonPress, centre, control->mapToGlobal(centre), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(control,
        new QMouseEvent(QEvent::MouseButtonRelease, centre, control->mapToGlobal(centre), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier));
}

struct StreamFigures
{
    std::vector<double> stops; // ms from a press to its bytes at the simulator
    double caughtUpMs = -1; // from the stream's last line to the window showing it; -1: never
    QString shownAtEnd; // what the current field showed when the last line was sent
    long long lines = 0;
};

// Track Control open against a simulator that streams status lines; with
// logging, the communications window stands open beside it and logs the
// status lines too.
std::optional<StreamFigures> measureStream(const QString &simulator, const QString &logPath, int rate,
    int seconds, QRandomGenerator &random, bool logging)
{
    Simulator streaming(simulator, logPath,
        {QStringLiteral("--stream"), QString::number(rate), QStringLiteral("--stream-seconds"),
            QString::number(seconds)});
    if (!streaming.ready()) {
        fail("the streaming simulator did not get ready");
        return std::nullopt;
    }
    const QString address = streaming.address();
    if (!connectTo(address)) {
        fail("the configuration did not connect to the streaming simulator");
        return std::nullopt;
    }
    SimulatorLog log(logPath);
    auto *current = TrackForm->findChild<QLabel *>(QStringLiteral("pnCurrent"));
    auto *stop = TrackForm->findChild<QPushButton *>(QStringLiteral("btnEmergencyStop"));
    StreamFigures figures;
    figures.lines = (long long)rate * seconds;
    TrackForm->show();
    if (logging) {
        CommDiagForm->pumoIgnoreTSMessages->setChecked(false);
        CommDiagForm->Show(TrackForm.get());
    }
    const auto quietLog = qScopeGuard([logging] {
        if (logging) {
            CommDiagForm->hide();
            CommDiagForm->pumoIgnoreTSMessages->setChecked(true);
        }
    });
    // The stream starts with the operating mode the window sends as it shows.
    const qint64 end = wallMicroseconds() + qint64(seconds) * 1000000;
    std::optional<qint64> streamEnd;
    while (wallMicroseconds() < end - 500000) {
        runFor(100 + int(random.bounded(200)));
        log.skipToEnd();
        const qint64 pressed = wallMicroseconds();
        postPress(stop);
        std::optional<qint64> arrived;
        if (!runUntil([&] { return bool(arrived = log.nextReceived("!")); }, 5000)) {
            fail("an emergency stop did not reach the simulator");
            return std::nullopt;
        }
        figures.stops.push_back(double(*arrived - pressed) / 1000.0);
    }
    if (!runUntil([&] { return bool(streamEnd = log.next("stream-end")); }, 10000)) {
        fail("the stream did not end");
        return std::nullopt;
    }
    figures.shownAtEnd = current->text();
    const QString last = QString::number(figures.lines) + QStringLiteral("mA");
    if (runUntil([&] { return current->text() == last; }, 10000))
        figures.caughtUpMs = double(wallMicroseconds() - *streamEnd) / 1000.0;
    TrackForm->Close();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // Like the other benchmarks it needs no display; QT_QPA_PLATFORM=xcb
    // measures on one. The baseline run inherits the choice.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietenOffscreenWarnings();
    if (argc > 1 && QByteArray(argv[1]) == "--empty-window")
        return emptyWindow(argc, argv);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    int changes = 200;
    int idleSeconds = 30;
    int streamRate = 5000;
    int streamSeconds = 30;
    QString simulator = QStringLiteral(VORLOK_SIM_PATH);
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--changes"))
            changes = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--idle-seconds"))
            idleSeconds = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--stream-rate"))
            streamRate = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--stream-seconds"))
            streamSeconds = std::max(2, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--simulator"))
            simulator = arguments.at(i + 1);
        else
            return fail("usage: bench-track [--changes N] [--idle-seconds S] [--stream-rate R]"
                        " [--stream-seconds S] [--simulator PATH]");
    }

    // The simulator, on a loopback address of its own.
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("sim.log"));
    QString address;
    QProcess sim;
    const auto stopSimulator = qScopeGuard([&sim] {
        sim.terminate();
        sim.waitForFinished(10000);
    });
    if (!StartSimulatorOnLoopback(sim, simulator, {QStringLiteral("--no-pty"), QStringLiteral("--log"), logPath}, &address))
        return fail("the simulator did not get ready");

    // Connected and Track Control open, as the operator does it.
    CreateWindows();
    MainForm->show();
    ComPortForm->findChild<QLineEdit *>(QStringLiteral("edIPAddress"))->setText(address);
    ComPortForm->btnWifiConnectClick();
    ComPortForm->bbOKClick();
    if (!ComPortForm->Ready)
        return fail("the configuration did not connect to the simulator");
    TrackForm->show();
    auto *bar = TrackForm->findChild<QSlider *>(QStringLiteral("tbarSpeed"));
    if (!runUntil([bar] { return bar->isEnabled(); }, 5000))
        return fail("the engine's status did not come");
    runFor(1000);

    // Speed changes at random moments of the tick, each timed to the chunk
    // holding its speed command at the simulator: plain ones (a step up or
    // down, the same direction) and changes of direction (the bar from +n to
    // -n), whose speed command follows the direction pair in the same tick.
    SimulatorLog log(logPath);
    log.skipToEnd();
    std::vector<double> latencies;
    std::vector<double> reversals;
    QRandomGenerator random(20260101);
    int speed = 0;
    const auto timeChange = [&](int next, std::vector<double> &into) {
        runFor(int(random.bounded(60)));
        const QByteArray command = QByteArray("S") + QByteArray::number(std::abs(next)) + "\\n";
        const qint64 changed = wallMicroseconds();
        bar->setValue(next);
        speed = next;
        std::optional<qint64> arrived;
        if (!runUntil([&] { return bool(arrived = log.nextReceived(command)); }, 5000))
            return false;
        into.push_back(double(*arrived - changed) / 1000.0);
        return true;
    };
    // The first move from a stop also sends the direction: it counts as neither.
    std::vector<double> start;
    if (!timeChange(1, start))
        return fail("a speed command did not reach the simulator");
    for (int n = 0; n < changes; ++n) {
        const int sign = speed < 0 ? -1 : 1;
        const int magnitude = std::abs(speed) >= 20 ? 1 : std::abs(speed) + 1;
        if (!timeChange(sign * magnitude, latencies) || !timeChange(-sign * magnitude, reversals))
            return fail("a speed command did not reach the simulator");
    }
    bar->setValue(0);
    runFor(200);

    // Nothing happens: the window polls the track status and reads replies.
    const double cpuBefore = cpuSeconds();
    const qint64 idleStart = wallMicroseconds();
    runFor(idleSeconds * 1000);
    const double idleWall = double(wallMicroseconds() - idleStart) / 1e6;
    const double idleCpu = cpuSeconds() - cpuBefore;
    const long resident = residentKilobytes();

    TrackForm->Close();

    // The program connects to a second simulator, which streams status lines.
    const std::optional<StreamFigures> stream = measureStream(
        simulator, dir.filePath(QStringLiteral("stream.log")), streamRate, streamSeconds, random, false);
    const std::optional<StreamFigures> loggedStream = stream ? measureStream(simulator,
        dir.filePath(QStringLiteral("logged-stream.log")), streamRate, streamSeconds, random, true) : std::nullopt;
    DestroyWindows();

    const long empty = emptyWindowKilobytes(QCoreApplication::applicationFilePath());
    const double p99 = percentile(latencies, 0.99);
    const double reversalP99 = percentile(reversals, 0.99);
    const double cpuShare = 100.0 * idleCpu / idleWall;
    BenchReport report("bench-track");
    std::printf("speed-bar change to bytes at the simulator, %d changes: p50 %.1f ms, p99 %.1f ms%s\n",
        changes, percentile(latencies, 0.50), p99,
        report.aim("speed change", "p99 within 60 ms", p99 <= 60.0).c_str());
    std::printf("change of direction (+n to -n) to its speed command at the simulator, %d changes:"
                " p50 %.1f ms, p99 %.1f ms%s\n",
        changes, percentile(reversals, 0.50), reversalP99,
        report.aim("change of direction", "p99 within 60 ms", reversalP99 <= 60.0).c_str());
    std::printf("idle with Track Control open for %.0f s: %.2f %% of a core%s\n", idleWall, cpuShare,
        report.aim("idle processor", "under 0.5 % of a core", cpuShare < 0.5).c_str());
    if (empty <= 0) {
        std::printf(
            "resident memory: %.1f MB (the empty window could not be measured)\n", double(resident) / 1024.0);
        return fail("the empty window's memory could not be measured");
    }
    const double memoryRatio = double(resident) / double(empty);
    std::printf("resident memory: %.1f MB; an empty Qt window: %.1f MB; ratio %.2f%s\n",
        double(resident) / 1024.0, double(empty) / 1024.0, memoryRatio,
        report.aim("resident memory", "within 1.5 times", memoryRatio <= 1.5).c_str());
    if (!stream)
        return fail("the stream could not be measured");
    const auto printStream = [&](const StreamFigures &figures, const char *how) {
        const double stopP99 = percentile(figures.stops, 0.99);
        std::printf("Emergency Stop pressed during a stream of %d status lines a second%s, %zu presses:"
                    " p50 %.1f ms, p99 %.1f ms, max %.1f ms to the bytes at the simulator%s\n",
            streamRate, how, figures.stops.size(), percentile(figures.stops, 0.50), stopP99,
            percentile(figures.stops, 1.0),
            report.aim("stop during a stream", "p99 within 200 ms", stopP99 <= 200.0).c_str());
        const bool caughtUp = figures.caughtUpMs >= 0 && figures.caughtUpMs <= 1000.0;
        if (figures.caughtUpMs >= 0)
            std::printf("the last of %lld status lines (%d s%s) shown %.0f ms after it was sent%s;"
                        " the window showed %s when it was sent\n",
                figures.lines, streamSeconds, how, figures.caughtUpMs,
                report.aim("newest status after a stream", "within 1 s", caughtUp).c_str(),
                qPrintable(figures.shownAtEnd));
        else
            std::printf("the last of %lld status lines (%d s%s) was not shown within 10 s%s; the window showed %s\n",
                figures.lines, streamSeconds, how,
                report.aim("newest status after a stream", "within 1 s", false).c_str(),
                qPrintable(figures.shownAtEnd));
    };
    printStream(*stream, "");
    if (!loggedStream)
        return fail("the stream with the communications log could not be measured");
    printStream(*loggedStream, ", the communications log open and logging status lines");
    return report.finish();
}
