// Tests of the controller simulator as a black box: the built vorlok-sim
// runs as a child process and is spoken to over real TCP sockets on loopback
// and over a real pseudo-terminal, as the program would.

#include "loopback_address.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long any single wait may take before the test gives up. Generous: on
// a loaded machine under the sanitizers everything is slower, and no test
// depends on how fast a reply comes, only on whether it comes.
constexpr int WaitMs = 10000;

// The version line a simulator started with no options answers to ?VER, as the "default" row of
// versionLine checks.
const QByteArray DefaultVersion = "Vorlok V2.0-PI06-";
// The settings line a simulator started with no options answers to ?CST; the settings rows below
// show which field each option or command moves.
const QByteArray DefaultSettings = "CST:0:28:S:0:3:0:0:2000:3200:0";

// One end of a conversation with the simulator: a TCP socket or an open
// pseudo-terminal device. Reads wait with poll() up to a deadline.
class Wire
{
public:
    // Holds one file descriptor, so copies are forbidden: two copies would close the same
    // descriptor twice.
    Wire() = default;
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;
    ~Wire() { close(); }

    // Retries until WaitMs runs out, because the simulator may print "ready" a little before the
    // port accepts, or a loaded machine may refuse the first attempts. The default port 1079 is
    // the one Simulator::start relies on.
    bool connectTcp(const QByteArray &address, quint16 port = 1079)
    {
        // Drops any earlier descriptor and its unread bytes, so a Wire can be reused.
        close();
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired()) {
            // A fresh socket on every attempt, since a socket whose connect failed cannot be
            // connected again; close-on-exec keeps it out of child processes such as stty or
            // another simulator.
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            inet_pton(AF_INET, address.constData(), &addr.sin_addr);
            if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
                return true;
            // Closing also resets m_fd to -1, so a timeout leaves the Wire closed.
            close();
            QThread::msleep(20);
        }
        return false;
    }

    // Opens the pseudo-terminal, or the link to it, for both reading and writing; O_NOCTTY keeps
    // the device from becoming the test's controlling terminal.
    bool openDevice(const QByteArray &path)
    {
        close();
        // The previous descriptor was closed just above, so a failed open leaves m_fd negative and
        // later sends fail.
        m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return m_fd >= 0;
    }

    // Loops because send and write may take only part of the bytes; true only when every byte went
    // out.
    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed socket into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(m_fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            // ENOTSOCK means the descriptor is the pseudo-terminal from openDevice, which takes
            // write() instead.
            if (n < 0 && errno == ENOTSOCK) {
                const ssize_t w = ::write(m_fd, bytes.constData() + done, bytes.size() - done);
                if (w <= 0)
                    return false;
                done += w;
                continue;
            }
            // A zero or failed send ends the loop with false, so callers can QVERIFY it.
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // The next line, without its line feed; nothing when none came in time
    // or the stream ended first.
    std::optional<QByteArray> readLine()
    {
        // One deadline covers all the fills for this line, so a line that trickles in byte by byte
        // still gives up after WaitMs in total.
        QDeadlineTimer deadline(WaitMs);
        while (!m_buffer.contains('\n')) {
            if (!fill(deadline))
                return std::nullopt;
        }
        const qsizetype end = m_buffer.indexOf('\n');
        // A carriage return before the line feed stays in the line; only the line feed is cut off.
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }

    // Up to count lines; fewer when the others did not come in time.
    QList<QByteArray> readLines(qsizetype count)
    {
        // Stops at the first missing line, so a short list tells the caller how many replies came
        // before the wait ran out.
        QList<QByteArray> lines;
        while (lines.size() < count) {
            auto line = readLine();
            if (!line)
                break;
            lines.append(*line);
        }
        return lines;
    }

    // Raw bytes until the given number of line feeds came.
    QByteArray readRaw(int lineFeeds)
    {
        // Returns everything buffered, also bytes past the wanted line feeds, and whatever came
        // when the wait ran out; the buffer is emptied either way.
        QDeadlineTimer deadline(WaitMs);
        while (m_buffer.count('\n') < lineFeeds) {
            if (!fill(deadline))
                break;
        }
        QByteArray bytes = m_buffer;
        m_buffer.clear();
        return bytes;
    }

    // Everything until the other side closes; ended says whether it did.
    QByteArray readToEnd(bool *ended)
    {
        // Keeps filling until the peer closes or WaitMs passes; the bytes come back in both cases,
        // and only ended tells them apart.
        QDeadlineTimer deadline(WaitMs);
        while (!m_eof && fill(deadline)) { }
        *ended = m_eof;
        QByteArray bytes = m_buffer;
        m_buffer.clear();
        return bytes;
    }

    // Also clears the buffer and the end flag, so a device opened again starts with no leftovers
    // from the old connection.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
        m_eof = false;
    }

private:
    // Waits for one successful read and appends it; false when the deadline passes or the stream
    // ended, which it marks in m_eof.
    bool fill(const QDeadlineTimer &deadline)
    {
        while (!deadline.hasExpired()) {
            pollfd p {m_fd, POLLIN, 0};
            // Each poll waits at most 200 ms: with 50 ms left it waits 50, with 5 s left it waits
            // 200 and loops again.
            const int ready = ::poll(&p, 1, static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
            // A timeout or a failed poll just tries again until the deadline.
            if (ready <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n > 0) {
                m_buffer.append(chunk, n);
                return true;
            }
            // EAGAIN and EINTR are passing conditions; a zero read or any other error is taken as
            // the end of the stream.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            m_eof = true;
            return false;
        }
        return false;
    }

    // -1 whenever nothing is open; close() and the failure paths restore it.
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_eof = false;
};

// A running vorlok-sim; stopped with SIGTERM when the object goes.
class Simulator
{
public:
    // Owns a child process and its temporary directory, so it cannot be copied; the destructor
    // stops the process before the members, the directory among them, are destroyed.
    Simulator() = default;
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    ~Simulator() { stop(); }

    // Starts the simulator with its traffic log in a temporary directory, and
    // waits until it says it is ready. Port 1079 is fixed, so each simulator
    // listens on a loopback address of its own: drawn at random, and drawn
    // again while the simulator finds the port taken there.
    bool start(const QStringList &arguments)
    {
        // At most 16 addresses are tried; only a failure whose standard error names EADDRINUSE, in
        // the wording of strerror, leads to another draw.
        for (int draw = 0; draw < 16; ++draw) {
            address = randomLoopbackAddress().toLatin1();
            // Start-up lines of a failed draw are dropped so output holds only the lines of the
            // run that came up.
            output.clear();
            if (startOn(arguments))
                return true;
            if (!m_errors.contains(std::strerror(EADDRINUSE)))
                return false;
        }
        return false;
    }

    // Sends SIGTERM and waits for the exit; the exit code, or -1.
    int stop()
    {
        // Already ended (a second call, or after a crash): the code of the earlier exit, or -1
        // when it did not end normally.
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        // A simulator that ignores SIGTERM within WaitMs is killed, and the call reports -1.
        if (!m_process.waitForFinished(WaitMs)) {
            m_process.kill();
            m_process.waitForFinished(WaitMs);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // A path inside the simulator's own temporary directory, removed together with it.
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

    // The escaped data of the log lines of one transport and kind ("rx",
    // "tx", "connect", ...), once at least count of them are there.
    QList<QByteArray> logged(const QByteArray &transport, const QByteArray &what, qsizetype count = 0) const
    {
        // Rereads the whole log every 10 ms until count entries match or WaitMs passes; with count
        // 0 the do-while reads it once. A short list is returned on timeout, so callers compare
        // its size.
        QList<QByteArray> data;
        QDeadlineTimer deadline(WaitMs);
        do {
            data.clear();
            QFile file(logPath);
            if (file.open(QIODevice::ReadOnly)) {
                // The spaces around both words anchor the match: a line "<stamp> tcp rx Z" has its
                // first space right after the stamp, the marker " tcp rx " sits there, and "Z" is
                // kept.
                const QByteArray marker = " " + transport + " " + what + " ";
                for (const QByteArray &line : file.readAll().split('\n')) {
                    const qsizetype at = line.indexOf(' ');
                    // at > 0 skips lines that are empty or begin with a space, where no stamp
                    // precedes the transport.
                    if (at > 0 && line.mid(at, marker.size()) == marker)
                        data.append(line.mid(at + marker.size()));
                }
            }
            if (data.size() >= count)
                break;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return data;
    }

    // The loopback address of this run, as text for both --address and connectTcp.
    QByteArray address;
    QString logPath;
    // Filled from the "pty: " and "link: " lines the simulator prints before "ready"; empty when
    // it prints none.
    QByteArray ptyPath;
    QByteArray linkPath;
    // Every line of standard output up to and including "ready", trimmed.
    QList<QByteArray> output;

private:
    // Runs the simulator once on the current address and reads its standard output until "ready";
    // false on a failed start, an early exit or WaitMs without "ready".
    bool startOn(const QStringList &arguments)
    {
        // Each draw uses the same log path in the same directory.
        logPath = m_dir.filePath("traffic.log");
        QStringList all = arguments;
        // --address and --log go last, so they win over any the caller passed.
        all << "--address" << QString::fromLatin1(address) << "--log" << logPath;
        m_process.start(QStringLiteral(VORLOK_SIM_PATH), all);
        if (!m_process.waitForStarted(WaitMs))
            return false;
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired()) {
            // Drains every complete line before waiting again, as one read may bring several.
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                output.append(line);
                if (line.startsWith("pty: "))
                    ptyPath = line.mid(5);
                if (line.startsWith("link: "))
                    linkPath = line.mid(6);
                if (line == "ready")
                    return true;
            }
            if (m_process.state() != QProcess::Running) {
                // Kept so start() can tell a taken port from any other failure.
                m_errors = m_process.readAllStandardError();
                qWarning("vorlok-sim ended: %s", m_errors.constData());
                return false;
            }
            // Bounded at 200 ms so a simulator that exits without output is noticed on the next
            // round.
            m_process.waitForReadyRead(200);
        }
        return false;
    }

    // Holds the traffic log; it goes with the Simulator object.
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_errors;
};

// "!" stands for any error line: the wording of errors is the simulator's own.
bool Matches(const QByteArray &line, const QByteArray &expected)
{
    // Any other expected text must equal the line exactly.
    return expected == "!" ? line.startsWith('!') : line == expected;
}

// Joins the lines in brackets with " | " for failure messages; Latin-1 shows every byte as some
// character.
QString Describe(const QList<QByteArray> &lines)
{
    QStringList out;
    for (const auto &line : lines)
        out << QString::fromLatin1(line);
    return "[" + out.join(" | ") + "]";
}

class TestVorlokSim : public QObject
{
    Q_OBJECT

private:
    // Sends script in one write and checks the replies, then that nothing
    // else came in between: replies keep the order of their commands, so a
    // settings query sent last must be answered next.
    static void expectReplies(Wire &wire, const QByteArray &script, const QList<QByteArray> &expected);
    // The columns of a script table: simulator options, the script, the replies.
    static void scriptColumns();
    // Runs the current row of a script table on a fresh simulator over TCP;
    // leading options go before the row's own, so the row's win.
    static void runScriptRow(const QStringList &leading = {});

private slots:
    // Each name with _data builds the rows that Qt Test then runs its partner on; every test
    // starts its own Simulator, so no state passes between rows.
    void versionLine_data();
    void versionLine();
    void handshakeAnswersEveryQueryAndWakeUpNeedsNoReply();
    void settingsLine_data();
    void settingsLine();
    void refusedCommands_data();
    void refusedCommands();
    void trackStatus_data();
    void trackStatus();
    void engineStatus_data();
    void engineStatus();
    void framingAcrossWrites_data();
    void framingAcrossWrites();
    void serviceMode_data();
    void serviceMode();
    void potentiometerDrivenEngineReportsItself();
    void wireFaults_data();
    void wireFaults();
    void garbageLineComesBeforeEachReply();
    void droppedClientMakesRoomForTheNext();
    void trafficLogRecordsEveryChunkExactly();
    void ptyIsRawSharesStateAndSurvivesReopening();
    void helpListsTheOptionsAndBadOptionsFail();
};

void TestVorlokSim::expectReplies(Wire &wire, const QByteArray &script, const QList<QByteArray> &expected)
{
    // The appended ?CST is a marker: replies come in order, so a missing reply leaves one line
    // short after a 10 s wait, and an extra reply pushes a non-CST line into last place.
    QVERIFY(wire.send(script + "?CST\n"));
    // One line more than expected: with three "!" and a CST line expected, five lines are read.
    const QList<QByteArray> lines = wire.readLines(expected.size() + 1);
    QVERIFY2(lines.size() == expected.size() + 1, qPrintable("got " + Describe(lines)));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY2(Matches(lines[i], expected[i]),
            qPrintable(QString("reply %1: expected \"%2\", got %3")
                           .arg(i)
                           .arg(QString::fromLatin1(expected[i]), Describe(lines))));
    }
    // The marker's own reply; a script that itself ends with ?CST, as several rows do, still gets
    // this one in addition.
    QVERIFY2(lines.last().startsWith("CST:"), qPrintable("unexpected extra reply: " + Describe(lines)));
}

// Shared by refusedCommands, trackStatus, engineStatus and serviceMode, so all of them run through
// runScriptRow.
void TestVorlokSim::scriptColumns()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QList<QByteArray>>("expected");
}

// The QFETCH calls read the row of the test function that called it, so it must be called from
// inside one.
void TestVorlokSim::runScriptRow(const QStringList &leading)
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(QList<QByteArray>, expected);

    Simulator sim;
    // The row's arguments come after leading, so one of them with the same option is the one the
    // simulator keeps.
    QVERIFY(sim.start(leading + arguments));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    expectReplies(wire, script, expected);
}

// The rows show how options extend the version line: --op1 with --adc=3 adds "OP1-ADC3" after
// "PI06-", and --version-line replaces the whole line.
void TestVorlokSim::versionLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("default") << QStringList {} << DefaultVersion;
    QTest::newRow("inputs 5 to 8") << QStringList {"--adc=2"} << QByteArray("Vorlok V2.0-PI06-ADC2");
    QTest::newRow("bare ADC ends the line") << QStringList {"--adc"} << QByteArray("Vorlok V2.0-PI06-ADC");
    QTest::newRow("one output, all inputs")
        << QStringList {"--op1", "--adc=3"} << QByteArray("Vorlok V2.0-PI06-OP1-ADC3");
    QTest::newRow("other protocol interface")
        << QStringList {"--no-pi06", "--version-text", "V1.5"} << QByteArray("Vorlok V1.5-");
    QTest::newRow("verbatim line") << QStringList {"--version-line=XVorlok V2.0-PI06-"}
                                   << QByteArray("XVorlok V2.0-PI06-");
}

void TestVorlokSim::versionLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);

    Simulator sim;
    QVERIFY(sim.start(arguments));
    // The simulator announces its TCP endpoint as "tcp: " plus the address and port 1079.
    QVERIFY(sim.output.contains("tcp: " + sim.address + ":1079"));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    // The two M0 lines draw no reply, or the first line read would not be the version.
    expectReplies(wire, "M0\nM0\n?VER\n", {expected});
}

void TestVorlokSim::handshakeAnswersEveryQueryAndWakeUpNeedsNoReply()
{
    Simulator sim;
    QVERIFY(sim.start({}));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    // The serial handshake's two wake-ups, the query, two repeats, then the
    // settings query and a repeat of it.
    QVERIFY(wire.send("Z"));
    // Waiting until the log shows each Z as its own chunk keeps the two wake-ups from arriving
    // together, as a serial link would deliver them.
    QCOMPARE(sim.logged("tcp", "rx", 1).size(), 1);
    QVERIFY(wire.send("Z"));
    QCOMPARE(sim.logged("tcp", "rx", 2).size(), 2);
    QVERIFY(wire.send("M0\nM0\n?VER\n"));
    QVERIFY(wire.send("?VER\n"));
    QVERIFY(wire.send("?VER\n"));
    QVERIFY(wire.send("?CST\n"));
    QVERIFY(wire.send("?CST\n"));
    const QList<QByteArray> expected
        = {DefaultVersion, DefaultVersion, DefaultVersion, DefaultSettings, DefaultSettings};
    // The Zs and M0s must draw no reply: any reply of theirs would come first and break the
    // comparison.
    QCOMPARE(wire.readLines(expected.size()), expected);
}

// Tracing "every option changed" gives the fields after the leading lock flag: NSS, S or L from
// LAM, FR, AR, ENLK, ACLK, OLC, then 3200, the maximum --max-ma sets, and a last field no row
// changes.
void TestVorlokSim::settingsLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("defaults") << QStringList {} << QByteArray() << DefaultSettings;
    QTest::newRow("every option changed")
        << QStringList {} << QByteArray("AR=5\nFR=7\nLAM=1\nNSS=128\nENLK=1\nACLK=1\nOLC=2300\n")
        << QByteArray("CST:0:128:L:7:5:1:1:2300:3200:0");
    QTest::newRow("changed and changed back")
        << QStringList {}
        << QByteArray("LAM=1\nNSS=128\nENLK=1\nACLK=1\nLAM=0\nNSS=28\nENLK=0\nACLK=0\nFR=0\nAR=1\n")
        << QByteArray("CST:0:28:S:0:1:0:0:2000:3200:0");
    // FR=0 after FR=9 brings that field back to 0 while AR stays at 9.
    QTest::newRow("continuous and nine repeats")
        << QStringList {} << QByteArray("FR=9\nAR=9\nFR=0\n") << QByteArray("CST:0:28:S:0:9:0:0:2000:3200:0");
    QTest::newRow("overload at the maximum") << QStringList {"--max-ma", "5000"} << QByteArray("OLC=5000\n")
                                             << QByteArray("CST:0:28:S:0:3:0:0:5000:5000:0");
    QTest::newRow("no current sensor")
        << QStringList {"--no-sensor"} << QByteArray() << QByteArray("CST:0:28:S:0:3:0:0:0:3200:0");
    // Under --locked the leading field is 1, yet AR and FR still change.
    QTest::newRow("locked options") << QStringList {"--locked"} << QByteArray("AR=4\nFR=2\n")
                                    << QByteArray("CST:1:28:S:2:4:0:0:2000:3200:0");
    QTest::newRow("started long with 128 steps") << QStringList {"--steps", "128", "--long-address",
        "--overload-ma=1500"} << QByteArray() << QByteArray("CST:0:128:L:0:3:0:0:1500:3200:0");
    QTest::newRow("carriage returns are dropped")
        << QStringList {} << QByteArray("AR=6\r\nENLK=1\r\n") << QByteArray("CST:0:28:S:0:6:1:0:2000:3200:0");
}

void TestVorlokSim::settingsLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);

    Simulator sim;
    QVERIFY(sim.start(arguments));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    // No marker here: any reply to a setting command would come before the CST line and fail the
    // comparison.
    QVERIFY(wire.send(script + "?CST\n"));
    QCOMPARE(wire.readLine(), std::optional<QByteArray>(expected));
}

void TestVorlokSim::refusedCommands_data()
{
    scriptColumns();

    // LAM=0 is refused although it repeats the current value, while ENLK=0 and ACLK=0 pass
    // silently.
    QTest::newRow("locked: LAM and NSS refused, locks may repeat their value")
        << QStringList {"--locked"} << QByteArray("LAM=1\nNSS=128\nLAM=0\nENLK=0\nACLK=0\n?CST\n")
        << QList<QByteArray> {"!", "!", "!", "CST:1:28:S:0:3:0:0:2000:3200:0"};
    QTest::newRow("locked: locks cannot change")
        << QStringList {"--locked"} << QByteArray("ENLK=1\nACLK=1\n?CST\n")
        << QList<QByteArray> {"!", "!", "CST:1:28:S:0:3:0:0:2000:3200:0"};
    QTest::newRow("unknown commands") << QStringList {} << QByteArray("BOGUS\n?XYZ\nS\nLAM=2\nM3\n")
                                      << QList<QByteArray> {"!", "!", "!", "!", "!"};
    QTest::newRow("settings out of range")
        << QStringList {} << QByteArray("AR=0\nAR=10\nFR=10\nOLC=3201\nOLC=0\nAPO=9\nAPO=81\n?CST\n")
        << QList<QByteArray> {"!", "!", "!", "!", "!", "!", "!", DefaultSettings};
    QTest::newRow("no sensor, no overload current")
        << QStringList {"--no-sensor"} << QByteArray("OLC=1000\n?CST\n")
        << QList<QByteArray> {"!", "CST:0:28:S:0:3:0:0:0:3200:0"};
    // Seven errors for the seven bad commands; E3 is taken and Q, a single character without line
    // feed, reports engine 3 unchanged.
    QTest::newRow("engine values out of range")
        << QStringList {} << QByteArray("E0\nE10240\nE200\nE3\nS127\nF29=1\nF1=2\nFV=256\nQ")
        << QList<QByteArray> {"!", "!", "!", "!", "!", "!", "!", "ES:3:0:0:0:0:0:128:Y:0"};
    // AC1=7 and AC512=0 draw no reply, so addresses run from 1 to 512 and values up to 7.
    QTest::newRow("accessories out of range")
        << QStringList {} << QByteArray("AC0=1\nAC513=0\nAC1=8\nAC1=7\nAC512=0\n?TS\n")
        << QList<QByteArray> {"!", "!", "!", "TS:--:0"};
    // Q, > and S5 each fail on their own, giving three errors.
    QTest::newRow("no engine selected")
        << QStringList {} << QByteArray("Q>S5\n") << QList<QByteArray> {"!", "!", "!"};
    // In mode 2 both E3 and AC1=1 are refused; after M1 the same E3 is taken.
    QTest::newRow("engines not in service mode") << QStringList {} << QByteArray("M2\nE3\nAC1=1\nM1\nE3\nQ")
                                                 << QList<QByteArray> {"!", "!", "ES:3:0:0:0:0:0:128:Y:0"};
    // Without --adc both the binding and the ?ADC query are refused.
    QTest::newRow("no potentiometer inputs")
        << QStringList {} << QByteArray("E3\nP1EA=3\n?ADC\n") << QList<QByteArray> {"!", "!"};
}

void TestVorlokSim::refusedCommands()
{
    runScriptRow();
}

// The rows read TS as the letter of each powered output or "-", "*" for a tripped one, then the
// current: 30 for each powered output.
void TestVorlokSim::trackStatus_data()
{
    scriptColumns();

    QTest::newRow("both off at start")
        << QStringList {} << QByteArray("?TS\n") << QList<QByteArray> {"TS:--:0"};
    QTest::newRow("output A") << QStringList {} << QByteArray("PA1\n?TS\n") << QList<QByteArray> {"TS:A-:30"};
    QTest::newRow("both on, then off in one write")
        << QStringList {} << QByteArray("PA1\nPB1\n?TS\nPA0\nPB0\n?TS\n")
        << QList<QByteArray> {"TS:AB:60", "TS:--:0"};
    QTest::newRow("no current sensor") << QStringList {"--no-sensor"} << QByteArray("PA1\nPB1\n?TS\n")
                                       << QList<QByteArray> {"TS:AB:NO-INA219"};
    QTest::newRow("one output only") << QStringList {"--op1"} << QByteArray("PA1\nPB1\n?TS\n")
                                     << QList<QByteArray> {"TS:A-:30"};
    // A step-28 engine adds 160 to output A's 30, giving 190.
    QTest::newRow("a moving engine draws current")
        << QStringList {} << QByteArray("M1\nPA1\nE3\nS28\n?TS\n") << QList<QByteArray> {"TS:A-:190"};
    // ?TS is the third command, so both outputs show tripped at 0; OLRST restores them to 60.
    QTest::newRow("overload on the third command, reset") << QStringList {"--overload-after",
        "3"} << QByteArray("PA1\nPB1\n?TS\nOLRST\n?TS\n") << QList<QByteArray> {"TS:**:0", "TS:AB:60"};
    // A second PA1 does not clear the trip; only OLRST does.
    QTest::newRow("tripped output waits for the reset")
        << QStringList {"--overload-after=2"} << QByteArray("PA1\n?TS\nPA1\n?TS\nOLRST\n?TS\n")
        << QList<QByteArray> {"TS:*-:0", "TS:*-:0", "TS:A-:30"};
    // 2500 above the default threshold of 2000 trips again after OLRST; with OLC=3000 the output
    // stays on at 2500 plus 30.
    QTest::newRow("current above the threshold trips again until raised")
        << QStringList {"--load-ma", "2500"} << QByteArray("PA1\n?TS\nOLRST\n?TS\nOLC=3000\nOLRST\n?TS\n")
        << QList<QByteArray> {"TS:*-:0", "TS:*-:0", "TS:A-:2530"};
    QTest::newRow("current queried") << QStringList {} << QByteArray("PA1\n?AMP\n")
                                     << QList<QByteArray> {"AMP:30"};
}

void TestVorlokSim::trackStatus()
{
    runScriptRow();
}

// The rows show ES as address, signed speed, three function bytes, volume (128 by default), Y or J
// for 28 or 128 steps, and the bound potentiometer.
void TestVorlokSim::engineStatus_data()
{
    scriptColumns();

    // F0 shows as 16 in the first function byte, so ">F0=1" lights the engine while it runs
    // forward at step 10.
    QTest::newRow("speed, forward, light") << QStringList {} << QByteArray("E3\nS10\n>F0=1\nQ")
                                           << QList<QByteArray> {"ES:3:10:16:0:0:0:128:Y:0"};
    QTest::newRow("reverse is negative")
        << QStringList {} << QByteArray("E3\nS10\n<Q") << QList<QByteArray> {"ES:3:-10:0:0:0:0:128:Y:0"};
    // F1 and F4 give 1 and 8, that is 9; F5 with F12, F13 with F20 and F21 with F28 each give 1
    // and 128, that is 129.
    QTest::newRow("function bits at the edges of each byte")
        << QStringList {} << QByteArray("E5\nF1=1\nF4=1\nF5=1\nF12=1\nF13=1\nF20=1\nF21=1\nF28=1\nQ")
        << QList<QByteArray> {"ES:5:0:9:129:129:129:128:Y:0"};
    QTest::newRow("function off again") << QStringList {} << QByteArray("E5\nF0=1\nF3=1\nF0=0\nQ")
                                        << QList<QByteArray> {"ES:5:0:4:0:0:0:128:Y:0"};
    // J turns step 14 of 28 into 63 of 126, the same half of full speed; Y turns it back into 14.
    QTest::newRow("128 steps and back keep the share of full speed")
        << QStringList {} << QByteArray("E3\nS14\nJQYQ")
        << QList<QByteArray> {"ES:3:63:0:0:0:0:128:J:0", "ES:3:14:0:0:0:0:128:Y:0"};
    QTest::newRow("started with 128 steps") << QStringList {"--steps=128"} << QByteArray("E3\nS100\nQ")
                                            << QList<QByteArray> {"ES:3:100:0:0:0:0:128:J:0"};
    QTest::newRow("28 steps cap the speed")
        << QStringList {} << QByteArray("E3\nS100\nQ") << QList<QByteArray> {"ES:3:28:0:0:0:0:128:Y:0"};
    // Two + and one - bring 10 to 11; the eleven - that follow bring it to 0, and the speed stops
    // there.
    QTest::newRow("steps up and down")
        << QStringList {} << QByteArray("E3\nS10\n++-Q-----------Q")
        << QList<QByteArray> {"ES:3:11:0:0:0:0:128:Y:0", "ES:3:0:0:0:0:0:128:Y:0"};
    QTest::newRow("stop twice is two stops, not a line")
        << QStringList {} << QByteArray("E3\nS10\n00Q") << QList<QByteArray> {"ES:3:0:0:0:0:0:128:Y:0"};
    QTest::newRow("direction twice then speed")
        << QStringList {} << QByteArray("E3\n<<S12\nQ>>S12\nQ")
        << QList<QByteArray> {"ES:3:-12:0:0:0:0:128:Y:0", "ES:3:12:0:0:0:0:128:Y:0"};
    // A lone ! stops both engines, as the two queries after it show.
    QTest::newRow("emergency stop stops every engine")
        << QStringList {} << QByteArray("E3\nS10\nE4\nS20\n!E3\nQE4\nQ")
        << QList<QByteArray> {"ES:3:0:0:0:0:0:128:Y:0", "ES:4:0:0:0:0:0:128:Y:0"};
    QTest::newRow("stop all") << QStringList {} << QByteArray("E3\nS10\nE4\nS20\nHQ")
                              << QList<QByteArray> {"ES:4:0:0:0:0:0:128:Y:0"};
    QTest::newRow("DCC reset") << QStringList {} << QByteArray("E3\nS10\nXQ")
                               << QList<QByteArray> {"ES:3:0:0:0:0:0:128:Y:0"};
    // Sent in one write, three ! draw no stop at all; framingAcrossWrites shows the split case.
    QTest::newRow("accessory test start is no emergency stop")
        << QStringList {} << QByteArray("E3\nS10\n!!!Q") << QList<QByteArray> {"ES:3:10:0:0:0:0:128:Y:0"};
    QTest::newRow("engines keep their own state")
        << QStringList {} << QByteArray("E3\nS10\nF2=1\nE4\nQE3\nQ")
        << QList<QByteArray> {"ES:4:0:0:0:0:0:128:Y:0", "ES:3:10:2:0:0:0:128:Y:0"};
    QTest::newRow("volume") << QStringList {} << QByteArray("E3\nFV=200\nQFV=0\nQ")
                            << QList<QByteArray> {"ES:3:0:0:0:0:0:200:Y:0", "ES:3:0:0:0:0:0:0:Y:0"};
    QTest::newRow("long address after LAM=1") << QStringList {} << QByteArray("LAM=1\nE10239\nS5\nQ")
                                              << QList<QByteArray> {"ES:10239:5:0:0:0:0:128:Y:0"};
    // The fixed reading 7 sets the speed while potentiometer 1 is bound; after the release the
    // speed stays at 7 and the last field is 0.
    QTest::newRow("potentiometer drives and lets go")
        << QStringList {"--adc=1", "--pot-fixed=7"} << QByteArray("E3\nP1EA=3\nQP1EA=0\nQ")
        << QList<QByteArray> {"ES:3:7:0:0:0:0:128:Y:1", "ES:3:7:0:0:0:0:128:Y:0"};
    // With --adc=2 input 4 is refused and input 5 taken, matching the "ADC2" version row's inputs
    // 5 to 8.
    QTest::newRow("potentiometer of the other bank")
        << QStringList {"--adc=2", "--pot-fixed=7"} << QByteArray("E3\nP4EA=3\nP5EA=3\nQ")
        << QList<QByteArray> {"!", "ES:3:7:0:0:0:0:128:Y:5"};
}

void TestVorlokSim::engineStatus()
{
    runScriptRow();
}

void TestVorlokSim::framingAcrossWrites_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three ! in one write start an accessory test")
        << QList<QByteArray> {"E3\nS10\n", "!!!", "Q"} << QByteArray("ES:3:10:0:0:0:0:128:Y:0");
    QTest::newRow("three ! in two writes are emergency stops")
        << QList<QByteArray> {"E3\nS10\n", "!!", "!", "Q"} << QByteArray("ES:3:0:0:0:0:0:128:Y:0");
    QTest::newRow("a line split after its digit 1")
        << QList<QByteArray> {"E3\nS1", "0\n", "Q"} << QByteArray("ES:3:10:0:0:0:0:128:Y:0");
    QTest::newRow("a line split before its line feed")
        << QList<QByteArray> {"E", "3", "\n", "F0=1", "\n", "Q"} << QByteArray("ES:3:0:16:0:0:0:128:Y:0");
    QTest::newRow("a query alone after a selection")
        << QList<QByteArray> {"E3\n", "S4\n", "Q"} << QByteArray("ES:3:4:0:0:0:0:128:Y:0");
}

void TestVorlokSim::framingAcrossWrites()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QByteArray, expected);

    Simulator sim;
    QVERIFY(sim.start({}));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    // Each write must reach the simulator as a chunk of its own: wait until
    // the log shows it before sending the next.
    for (qsizetype i = 0; i < writes.size(); ++i) {
        QVERIFY(wire.send(writes[i]));
        QCOMPARE(sim.logged("tcp", "rx", i + 1).size(), i + 1);
    }
    QCOMPARE(wire.readLine(), std::optional<QByteArray>(expected));
}

// Rows run in mode 2, where RV answers "CVn=value" and WV answers OK or an error.
void TestVorlokSim::serviceMode_data()
{
    scriptColumns();

    QTest::newRow("the decoder's defaults")
        << QStringList {} << QByteArray("M2\nRV1\nRV7\nRV8\nRV29\nRV17\nRV18\nRV67\nRV94\n")
        << QList<QByteArray> {
               "CV1=3", "CV7=42", "CV8=13", "CV29=6", "CV17=195", "CV18=232", "CV67=9", "CV94=255"};
    // WV7=1 is refused, and WV8=8 brings CV1 back from 5 to its default 3.
    QTest::newRow("write, read back, reset with CV8=8")
        << QStringList {"--cv-delay=20"} << QByteArray("M2\nWV1=5\nRV1\nWV7=1\nWV8=8\nRV1\n")
        << QList<QByteArray> {"OK", "CV1=5", "!", "OK", "CV1=3"};
    QTest::newRow("only in service mode")
        << QStringList {} << QByteArray("RV1\nM1\nRV1\nWV1=3\nM2\nM0\nWV1=3\n")
        << QList<QByteArray> {"!", "!", "!", "!"};
    // CV numbers run from 1 to 1024 and values up to 255; a WV without a value is refused.
    QTest::newRow("numbers out of range")
        << QStringList {} << QByteArray("M2\nRV0\nRV1025\nWV1=256\nWV1\nRV1024\n")
        << QList<QByteArray> {"!", "!", "!", "!", "CV1024=0"};
    // Without a decoder RV and WV get no reply at all, so the first line is the TS one.
    QTest::newRow("no decoder answers nothing")
        << QStringList {"--no-decoder"} << QByteArray("M2\nRV1\nWV1=5\n?TS\n")
        << QList<QByteArray> {"TS:--:0"};
    // A 300 ms read still comes before the ?TS reply sent after it.
    QTest::newRow("a slow read holds back later replies") << QStringList {
        "--cv-delay=300"} << QByteArray("M2\nRV1\n?TS\n") << QList<QByteArray> {"CV1=3", "TS:--:0"};
}

void TestVorlokSim::serviceMode()
{
    // Quick decoder reads unless the row asks otherwise (a later option wins).
    runScriptRow({"--cv-delay=10"});
}

void TestVorlokSim::potentiometerDrivenEngineReportsItself()
{
    Simulator sim;
    QVERIFY(sim.start({"--adc=3", "--pot-fixed=5", "--pot-period=50"}));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));

    // Each readLine waits up to WaitMs itself, and the outer deadline ends a stream of other
    // reports that never brings the wanted one.
    auto waitForReport = [&wire](const QByteArray &report) {
        // Other reports may come first; the wanted one must come within the wait.
        QDeadlineTimer deadline(WaitMs);
        while (!deadline.hasExpired()) {
            const auto line = wire.readLine();
            if (!line)
                return false;
            if (*line == report)
                return true;
        }
        return false;
    };

    // Binding input 8 to engine 7 makes the simulator report it unasked every 50 ms, with the
    // fixed reading 5.
    QVERIFY(wire.send("M1\nE7\nP8EA=7\n"));
    QVERIFY(waitForReport("AY:7:5"));
    // After J the report letter changes from Y to J, the same letters ES uses for the step count.
    QVERIFY(wire.send("J"));
    QVERIFY(waitForReport("AJ:7:5"));
}

// Every row passes --drop-after, so the simulator closes the connection and readToEnd ends without
// waiting out the deadline.
void TestVorlokSim::wireFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script");
    // Everything the simulator sent until it closed the connection.
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("carriage return before each line feed")
        << QStringList {"--crlf", "--drop-after=2"} << QByteArray("?VER\n?CST\n")
        << QByteArray(DefaultVersion + "\r\n" + DefaultSettings + "\r\n");
    // Only two of the four commands are answered before the drop.
    QTest::newRow("drop after the second command")
        << QStringList {"--drop-after=2"} << QByteArray("?VER\n?CST\n?VER\n?CST\n")
        << QByteArray(DefaultVersion + "\n" + DefaultSettings + "\n");
    // PA1 counts as a command, so the drop comes after ?TS, and both delayed replies arrive in
    // order before it.
    QTest::newRow("delayed replies still come in order")
        << QStringList {"--delay=150", "--drop-after=3"} << QByteArray("?VER\nPA1\n?TS\n")
        << QByteArray(DefaultVersion + "\nTS:A-:30\n");
    QTest::newRow("silent") << QStringList {"--silent", "--drop-after=3"} << QByteArray("?VER\n?CST\nBOGUS\n")
                            << QByteArray();
    // M0, M0 and two ?VER make four commands without a reply; the fifth, ?CST, is answered before
    // the drop.
    QTest::newRow("version never answered")
        << QStringList {"--no-version", "--drop-after=5"} << QByteArray("M0\nM0\n?VER\n?VER\n?CST\n")
        << QByteArray(DefaultSettings + "\n");
    // Four stray lines come ahead of the first version reply and none ahead of the second.
    QTest::newRow("stray lines before the first version line only")
        << QStringList {"--stray-lines=4", "--drop-after=4"} << QByteArray("M0\nM0\n?VER\n?VER\n")
        << QByteArray("TS:--:0\n?VER\n#Vorlok is starting\nTS:--:0\n" + DefaultVersion + "\n" + DefaultVersion
               + "\n");
}

void TestVorlokSim::wireFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);

    Simulator sim;
    QVERIFY(sim.start(arguments));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    QVERIFY(wire.send(script));
    bool ended = false;
    const QByteArray received = wire.readToEnd(&ended);
    QVERIFY2(ended, "the simulator did not close the connection");
    QCOMPARE(received, expected);
    // The log records the drop once.
    QCOMPARE(sim.logged("tcp", "drop", 1).size(), 1);
}

// With --garbage=6, each reply is preceded by a line of six noise bytes, so two queries bring four
// lines.
void TestVorlokSim::garbageLineComesBeforeEachReply()
{
    Simulator sim;
    QVERIFY(sim.start({"--garbage=6"}));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    QVERIFY(wire.send("?VER\n?CST\n"));
    const QList<QByteArray> lines = wire.readLines(4);
    QCOMPARE(lines.size(), 4);
    // Noise is at the even positions, the replies at the odd ones.
    for (int i : {0, 2}) {
        QCOMPARE(lines[i].size(), 6);
        for (char c : lines[i]) {
            const auto byte = static_cast<unsigned char>(c);
            // Only bytes below space or from 0x7f up are allowed, so no noise byte is printable
            // ASCII.
            QVERIFY2(byte < 0x20 || byte >= 0x7f, "noise must not look like the start of a reply");
        }
    }
    QCOMPARE(lines[1], DefaultVersion);
    QCOMPARE(lines[3], DefaultSettings);
}

void TestVorlokSim::droppedClientMakesRoomForTheNext()
{
    Simulator sim;
    // --locked makes the leading field 1, which shows each round reaches the same simulator.
    QVERIFY(sim.start({"--drop-after=1", "--locked"}));
    // Every round drops after the first reply and the next round connects again; the Wire closes
    // at the end of each round.
    for (int round = 0; round < 3; ++round) {
        Wire wire;
        QVERIFY(wire.connectTcp(sim.address));
        QVERIFY(wire.send("?CST\n?VER\n"));
        bool ended = false;
        // Only the ?CST reply comes: the simulator drops after one command, so ?VER goes
        // unanswered.
        QCOMPARE(wire.readToEnd(&ended), QByteArray("CST:1:28:S:0:3:0:0:2000:3200:0\n"));
        QVERIFY(ended);
    }
    QCOMPARE(sim.logged("tcp", "connect", 3).size(), 3);
}

void TestVorlokSim::trafficLogRecordsEveryChunkExactly()
{
    Simulator sim;
    QVERIFY(sim.start({}));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.address));
    // The third write carries a backslash, a tab, a carriage return and bytes 0x01 and 0xff; its
    // length of 8 is given explicitly.
    const QList<QByteArray> writes
        = {"M0\nM0\n?VER\n", "Z", QByteArray("A\\B\t\r\x01\xff\n", 8), "PA0\nPB0\n"};
    for (qsizetype i = 0; i < writes.size(); ++i) {
        QVERIFY(wire.send(writes[i]));
        QCOMPARE(sim.logged("tcp", "rx", i + 1).size(), i + 1);
    }
    QCOMPARE(wire.readLines(2), (QList<QByteArray> {DefaultVersion, "!Unknown command: A\\B???"}));

    const QList<QByteArray> received
        = {"M0\\nM0\\n?VER\\n", "Z", "A\\\\B\\t\\r\\x01\\xff\\n", "PA0\\nPB0\\n"};
    QCOMPARE(sim.logged("tcp", "rx"), received);
    const QList<QByteArray> sent = {"Vorlok V2.0-PI06-\\n", "!Unknown command: A\\\\B???\\n"};
    QCOMPARE(sim.logged("tcp", "tx", 2), sent);

    // Every line: a time stamp, the transport, what, then the data.
    QFile file(sim.logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6} tcp (connect|rx|tx) .*$)");
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // One connect, four rx and two tx lines make seven.
    QCOMPARE(lines.size(), 7);
    for (const QByteArray &line : lines)
        QVERIFY2(form.match(QString::fromLatin1(line)).hasMatch(), line.constData());
}

void TestVorlokSim::ptyIsRawSharesStateAndSurvivesReopening()
{
    Simulator sim;
    QTemporaryDir links;
    const QString link = links.filePath("ttyVSIM0");
    QVERIFY(sim.start({"--pty-link", link}));
    QVERIFY(sim.ptyPath.startsWith("/dev/"));
    QCOMPARE(sim.linkPath, link.toLocal8Bit());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromLocal8Bit(sim.ptyPath));

    // What the program does to the device before it opens it.
    QProcess stty;
    // stty fails when the link does not lead to a terminal device, so exit code 0 also shows the
    // link works.
    stty.start("stty", {"-F", link, "38400", "cs8", "-cstopb"});
    QVERIFY(stty.waitForFinished(WaitMs));
    QCOMPARE(stty.exitCode(), 0);

    Wire device;
    QVERIFY(device.openDevice(link.toLocal8Bit()));
    QVERIFY(device.send("?VER\n"));
    // Exactly the line: a cooked line would turn the line feed into CR LF.
    QCOMPARE(device.readRaw(1), DefaultVersion + "\n");

    // One controller behind both transports.
    Wire tcp;
    QVERIFY(tcp.connectTcp(sim.address));
    // The ?CST reply comes after the replies to M1, E3 and S10, so once it is read engine 3 is set
    // before the pseudo-terminal asks.
    QVERIFY(tcp.send("M1\nE3\nS10\n?CST\n"));
    QCOMPARE(tcp.readLine(), std::optional<QByteArray>(DefaultSettings));
    QVERIFY(device.send("Q"));
    QCOMPARE(device.readRaw(1), QByteArray("ES:3:10:0:0:0:0:128:Y:0\n"));

    // Closing and opening the device again, as the program does on reconnect.
    device.close();
    QVERIFY(device.openDevice(link.toLocal8Bit()));
    QVERIFY(device.send("?CST\n"));
    QCOMPARE(device.readRaw(1), DefaultSettings + "\n");

    // Without echo the simulator hears only what was written to it.
    QCOMPARE(sim.logged("pty", "rx", 3), (QList<QByteArray> {"?VER\\n", "Q", "?CST\\n"}));

    device.close();
    // SIGTERM must lead to a normal exit with code 0.
    QCOMPARE(sim.stop(), 0);
    QVERIFY2(!QFileInfo(link).isSymLink(), "the link must go when the simulator ends");
}

void TestVorlokSim::helpListsTheOptionsAndBadOptionsFail()
{
    QProcess help;
    help.start(QStringLiteral(VORLOK_SIM_PATH), {"--help"});
    QVERIFY(help.waitForFinished(WaitMs));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    // Each option must appear somewhere in the help text.
    for (const char *option : {"--address", "--port", "--no-tcp", "--no-pty", "--pty-link", "--version-text",
             "--version-line", "--no-pi06", "--adc", "--op1", "--no-version", "--locked", "--steps",
             "--long-address", "--no-sensor", "--overload-ma", "--max-ma", "--load-ma", "--overload-after",
             "--pot-period", "--pot-fixed", "--cv-delay", "--no-decoder", "--crlf", "--delay", "--silent",
             "--drop-after", "--stray-lines", "--garbage", "--log", "--help"}) {
        QVERIFY2(text.contains(option), option);
    }

    // An unknown option, a value out of range, an option missing its value and both transports
    // turned off must all exit with code 2.
    for (const QStringList &bad : {QStringList {"--bogus"}, QStringList {"--adc=4"}, QStringList {"--port"},
             QStringList {"--steps=64"}, QStringList {"--no-tcp", "--no-pty"}}) {
        QProcess run;
        run.start(QStringLiteral(VORLOK_SIM_PATH), bad);
        QVERIFY(run.waitForFinished(WaitMs));
        QVERIFY2(run.exitCode() == 2, qPrintable(bad.join(' ')));
    }
}

} // namespace

// The simulator tests need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestVorlokSim)
#include "test_vorlok_sim.moc"
