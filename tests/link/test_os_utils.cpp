/*
 * Exercises the link layer's operating-system helpers: listing and sorting serial devices, opening
 * a serial port through stty, turning error numbers and refused devices into text and advice,
 * choosing a session bus by its handshake, socket options, ping, HTTP fetches and label alignment.
 * Scoped fakes stand in for the outside world. FakeRunner records the programs a call would run
 * and gives scripted answers, ScriptedDialogs checks the message boxes a call shows,
 * pseudo-terminals stand for serial adapters, and local listeners stand for buses and web servers.
 * Each fake is set up before the call under test and checked or torn down after it. Helpers that
 * change environment variables put them back when they go.
 */
#include "fake_runner.h"
#include "loopback_address.h"
#include "os_utils.h"
#include "refused_device.h"
#include "scripted_dialogs.h"
#include "sudo_on_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Common::MsgButtons;
using Common::MsgKind;
using Link::CommandResult;

// Registers Link::DeviceAccess with the meta-type system so it can be a QTest data column and be
// fetched with QFETCH in the advice cases.
Q_DECLARE_METATYPE(Link::DeviceAccess)

namespace {

// A pseudo-terminal pair in raw mode, as a controller's serial adapter would be.
bool rawPty(int &master, int &slave)
{
    // Returns false when openpty fails, so the caller's QVERIFY stops the case before either
    // descriptor is used.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    // Raw mode is set on the slave, the side the code under test opens. Bytes then pass without
    // echo, line buffering or newline translation, so counts such as SerialBytesAvailable match
    // what was written.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The master is non-blocking so a test polling it with QTRY_ gets an error with EAGAIN instead
    // of blocking the event loop while nothing has arrived.
    fcntl(master, F_SETFL, O_NONBLOCK);
    return true;
}

// A listener at port 80 on a loopback address of its own, for HttpGet.
class HttpListener
{
public:
    // address is declared before fd, so it is already constructed when its pointer is passed; ok
    // is declared after fd and so sees the result. A negative descriptor leaves ok false and the
    // test skips.
    HttpListener()
        : fd(bindFreeLoopbackPort(80, true, &address))
        , ok(fd >= 0)
    {
    }
    // The server thread is joined before the listening descriptor is closed, since a thread still
    // in accept uses fd. If the test already joined, joinable is false and only the close runs.
    ~HttpListener()
    {
        if (server.joinable())
            server.join();
        if (fd >= 0)
            close(fd);
    }
    // Accepts one client, reads its request, sends reply and closes.
    void answerOnce(const QByteArray &reply)
    {
        // The thread captures reply by value, so the caller's array may go away. It writes
        // request, which the test may read only after joining server.
        server = std::thread([this, reply] {
            const int client = accept(fd, nullptr, nullptr);
            char buffer[2048];
            // Only the first recv is kept, at most 2048 bytes, which holds the short GET the test
            // sends.
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got > 0)
                request = QByteArray(buffer, int(got));
            // MSG_NOSIGNAL keeps a client that has already closed, such as an HttpGet that stopped
            // reading at its buffer's end, from raising SIGPIPE in the test process.
            send(client, reply.constData(), reply.size(), MSG_NOSIGNAL);
            // Shutting down both ways before close ends the client's read with end of file instead
            // of leaving it waiting for more.
            shutdown(client, SHUT_RDWR);
            close(client);
        });
    }

    // The loopback address the listener was bound to, as text for HttpGet.
    QString address;
    int fd = -1;
    bool ok = false;
    // The first chunk the client sent; valid only once server has been joined.
    QByteArray request;
    std::thread server;
};

// A session bus's socket that behaves as the test says: it answers the
// start of the handshake as a bus does, or as one that hangs does not.
class FakeSessionBus
{
public:
    // Chosen per test row. Each value decides what the server thread does after the listener is
    // made, except NeverAccepts, which starts no thread at all.
    enum class Behaviour {
        // Reads the handshake's start and answers with reply.
        Answers,
        // The same, a byte at a time.
        AnswersInPieces,
        // Takes the connection and says nothing (a bus stopped with SIGSTOP).
        Silent,
        // Never takes a connection, its queue full.
        NeverAccepts,
        // Closes every connection at once.
        Closes,
    };

    // The socket file is made at path, encoded with QFile::encodeName. A path that does not fit
    // sun_path with room for its terminating NUL leaves fd at -1 and ok false.
    FakeSessionBus(const QString &path, Behaviour behaviour, const QByteArray &reply = {})
        : path(QFile::encodeName(path))
    {
        // Zero-initialised, so the copied path is NUL-terminated whenever it is shorter than
        // sun_path, which the check below ensures.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(this->path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, this->path.constData(), size_t(this->path.size()));
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A backlog of 0 keeps the accept queue as small as the system allows, so NeverAccepts
        // needs few connections to fill it. Any failure here returns with ok still false.
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || listen(fd, 0) != 0)
            return;
        if (behaviour == Behaviour::NeverAccepts) {
            // Connections of the test's own until the queue takes no more.
            for (int i = 0; i < 8; ++i) {
                const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                const bool queued
                    = ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
                if (!queued) {
                    close(client);
                    break;
                }
                // The queued clients stay open until the destructor, so the queue stays full while
                // the code under test tries to connect.
                fillers.append(client);
            }
            // If not even one connection queued, the bus could not be made to look full. ok stays
            // false and the test fails at its QVERIFY.
            ok = !fillers.isEmpty();
            return;
        }
        // ok is set before the thread starts, so the test can check it at once; the socket is
        // already bound and listening.
        ok = true;
        server = std::thread([this, behaviour, reply] {
            // One client at most; a test that fails does not hang here.
            pollfd waiting {fd, POLLIN, 0};
            // Twenty seconds bound the wait for the code under test to connect. If it never does,
            // the thread returns and the destructor's join cannot hang.
            if (poll(&waiting, 1, 20000) != 1)
                return;
            const int client = accept(fd, nullptr, nullptr);
            if (client < 0)
                return;
            // Closes skips all reading and writing and falls straight to close, so the client sees
            // the connection end before any handshake line.
            if (behaviour != Behaviour::Closes) {
                pollfd talk {client, POLLIN, 0};
                char buffer[256];
                ssize_t got = 0;
                // Reads until the collected request ends with "\r\n", the end of the handshake's
                // first line, or until the client closes or stays quiet for twenty seconds.
                // request gathers every chunk.
                while (!request.endsWith("\r\n") && poll(&talk, 1, 20000) == 1
                    && (got = recv(client, buffer, sizeof buffer, 0)) > 0)
                    request.append(buffer, got);
                // Silent matches neither this branch nor the loop below: it has read the request
                // and now sends nothing, as a stopped bus would.
                if (behaviour == Behaviour::Answers)
                    send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                // One byte every 5 ms, so a reply of n bytes takes about 5n ms and the client must
                // gather its line over many reads.
                for (qsizetype i = 0; behaviour == Behaviour::AnswersInPieces && i < reply.size(); ++i) {
                    send(client, reply.constData() + i, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // Until the client goes.
                while (poll(&talk, 1, 20000) == 1 && recv(client, buffer, sizeof buffer, 0) > 0) { }
            }
            close(client);
        });
    }
    // Joins the thread first, since it still uses fd and writes request. Only then are the queued
    // clients and the listener closed, and the socket file is removed so the next case can bind
    // the same path.
    ~FakeSessionBus()
    {
        if (server.joinable())
            server.join();
        for (const int client : fillers)
            close(client);
        if (fd >= 0)
            close(fd);
        unlink(path.constData());
    }
    // Copying is deleted because the thread captures this and the object owns descriptors that its
    // destructor closes.
    FakeSessionBus(const FakeSessionBus &) = delete;
    FakeSessionBus &operator=(const FakeSessionBus &) = delete;

    // What the client said, once the bus is gone (the destructor's join).
    void finish()
    {
        if (server.joinable())
            server.join();
    }

    // The socket's path in local 8-bit encoding, kept for bind and for unlink.
    QByteArray path;
    int fd = -1;
    bool ok = false;
    // What the client sent before the bus answered; read it only after finish.
    QByteArray request;

private:
    // Client descriptors that NeverAccepts queued to fill the listen queue.
    QList<int> fillers;
    std::thread server;
};

// This machine's D-Bus id, read where the D-Bus library reads it.
QByteArray machineIdOfLibrary()
{
    // The two paths are tried in this order and the first holding a 32-character id wins. An
    // unreadable file or an id of another length moves on to the next. At most 64 bytes are read
    // and then trimmed, so a trailing newline does not count.
    for (const char *name : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.read(64).trimmed();
            if (id.size() == 32)
                return id;
        }
    }
    // Empty when neither file gives such an id; the test that needs one skips.
    return {};
}

// The session's variables as a case sets them, and as they were after it.
class SessionVariables
{
public:
    // Saves each variable's value, or the fact that it was unset, then unsets them all. Every case
    // thus starts with none of the four set, whatever the runner's environment holds.
    SessionVariables()
    {
        for (const QByteArray &name : names)
            saved.append(qEnvironmentVariableIsSet(name.constData())
                    ? std::optional(qgetenv(name.constData()))
                    : std::nullopt);
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
    }
    // Restores in the order of names. A saved value is put back, even an empty one, and a variable
    // that was unset before is unset again, undoing whatever the case set.
    ~SessionVariables()
    {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (saved[i])
                qputenv(names[i].constData(), *saved[i]);
            else
                qunsetenv(names[i].constData());
        }
    }
    SessionVariables(const SessionVariables &) = delete;
    SessionVariables &operator=(const SessionVariables &) = delete;

private:
    // The four variables that decide where a session bus is looked for in these cases. saved holds
    // one entry per name, at the same index.
    const QList<QByteArray> names {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "HOME"};
    QList<std::optional<QByteArray>> saved;
};

// Each private slot is one QTest case; a slot with a _data twin runs once per row that twin adds.
class TestOsUtils : public QObject
{
    Q_OBJECT

private slots:
    // ListSerialPorts is expected to replace the list and keep only names that start with "tty"
    // and have a fourth character that is not a digit. It reports them under "/dev/" whatever
    // directory was read. So "tty" (no fourth character), "tty0" and "tty1" (a digit), "console"
    // and "xtty1" drop out, and "/dev/stale" is cleared.
    void listsTtyEntriesWhoseFourthCharacterIsNoDigit()
    {
        QTemporaryDir dir;
        const QStringList names{"tty", "tty0", "tty1", "ttyS0", "ttyUSB0", "ttyAMA0", "ttyprintk", "console", "xtty1"};
        for (const QString &name : names)
            QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));

        QStringList list{"/dev/stale"};
        ListSerialPorts(list, dir.path());
        // The order is the directory's own; compare as sets, then check nothing else crept in.
        QStringList sorted = list;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyprintk"}));
    }

    // The entries are made in an order of their own (the directory lists
    // them roughly as they were made); the list comes sorted by name, a run
    // of digits read as its number.
    void serialListIsSortedByName_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("listed");
        // Compared as numbers, 2 is below 10, so ttyS2 comes before ttyS10 although '1' sorts
        // before '2' as text.
        QTest::newRow("numbers as numbers") << QStringList {"ttyS10", "ttyS2", "ttyS1", "ttyS0"}
                                            << QStringList {"ttyS0", "ttyS1", "ttyS2", "ttyS10"};
        QTest::newRow("links made before the ports")
            << QStringList {"ttyVSIM0", "ttyGPS", "ttyS31", "ttyACM0", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyAMA0"}
            << QStringList {"ttyACM0", "ttyAMA0", "ttyGPS", "ttyS0", "ttyS31", "ttyUSB0", "ttyUSB1", "ttyVSIM0"};
        // When one name is the start of another, the shorter comes first: "ttyS" before "ttySx".
        // Every "ttyS…" precedes "ttyUSB…" since 'S' < 'U'.
        QTest::newRow("a shorter name first") << QStringList {"ttyUSB", "ttyUSB0", "ttyS", "ttySx"}
                                              << QStringList {"ttyS", "ttySx", "ttyUSB", "ttyUSB0"};
        // Values here are 0, 1, 1, 2 and 10. The two runs worth 1, "01" and "1", must still come
        // in a fixed order, and the expected list puts "01" first.
        QTest::newRow("leading zeros") << QStringList {"ttyS10", "ttyS01", "ttyS1", "ttyS002", "ttyS0"}
                                       << QStringList {"ttyS0", "ttyS01", "ttyS1", "ttyS002", "ttyS10"};
        // Runs too long for a 64-bit integer must still compare by value. 99999999999999999999 has
        // 20 digits and 100000000000000000000 has 21, so with no leading zeros the longer run is
        // the larger.
        QTest::newRow("a number beyond 64 bits")
            << QStringList {"ttyX100000000000000000000", "ttyX99999999999999999999", "ttyX1"}
            << QStringList {"ttyX1", "ttyX99999999999999999999", "ttyX100000000000000000000"};
        // Letters compare by character code, so the capitals ('A' is 65) precede the lower-case
        // letters ('a' is 97) rather than being folded together.
        QTest::newRow("case by character code") << QStringList {"ttyb", "ttyB", "ttya", "ttyA"}
                                                << QStringList {"ttyA", "ttyB", "ttya", "ttyb"};
        // A run of digits inside a name compares as a number before the letters after it: 1 < 2 <
        // 10. Between ttyS1a and ttyS1b, only the letter decides.
        QTest::newRow("numbers between letters") << QStringList {"ttyS1b", "ttyS10a", "ttyS1a", "ttyS2"}
                                                 << QStringList {"ttyS1a", "ttyS1b", "ttyS2", "ttyS10a"};
    }

    void serialListIsSortedByName()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        // Names the rule leaves out, among them, stay out.
        for (const QString &name : made + QStringList {"tty1", "tty10", "console", "ptmx"})
            QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
        // Every expected entry carries "/dev/" although the files lie in a temporary directory.
        QStringList expected;
        for (const QString &name : listed)
            expected << QStringLiteral("/dev/") + name;
        QStringList list;
        ListSerialPorts(list, dir.path());
        // Comparing the lists checks their order, unlike the first case, which sorted before
        // comparing.
        QCOMPARE(list, expected);
    }

    // A directory that cannot be read says so instead of looking like a
    // machine with no serial device; one that can shows no box.
    void listingSaysWhenTheDirectoryCannotBeRead_data()
    {
        // kind selects what stands at the path: nothing, a regular file, or a directory holding
        // ttyS0. reason is the system's text the error box must carry, and it is empty when no box
        // is expected.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "No such file or directory";
        QTest::newRow("a file") << "file" << "Not a directory";
        QTest::newRow("readable") << "directory" << "";
    }

    void listingSaysWhenTheDirectoryCannotBeRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir top;
        QString path = top.filePath(QStringLiteral("dev"));
        // "missing" needs no setup: the path names an entry never made inside the temporary
        // directory.
        if (kind == QLatin1String("file"))
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(QFile(path + QStringLiteral("/ttyS0")).open(QIODevice::WriteOnly));
        }

        // The one box expected is scripted here, and allAnswered afterwards fails the case if it
        // never appeared.
        ScriptedDialogs dialogs;
        if (!reason.isEmpty())
            dialogs.expectMessage(MsgKind::Error,
                "Reading the directory " + path + " failed: " + reason
                    + ". The serial port list may be incomplete.",
                MsgButtons::Ok);
        QStringList list{"/dev/stale"};
        ListSerialPorts(list, path);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        // On failure the list is empty rather than keeping the stale entry; on success it holds
        // the one device.
        QCOMPARE(list, reason.isEmpty() ? QStringList{"/dev/ttyS0"} : QStringList{});
    }

    // For a path that does not exist, OpenSerialPort is expected to return InvalidHandle and pass
    // back ENOENT through its out parameter. It also shows the stty command line with stty's own
    // complaint on the next line.
    void openingAMissingDeviceShowsTheSttyLineAndFails()
    {
        ScriptedDialogs dialogs;
        const QString path = QStringLiteral("/nonexistent/ttyX9");
        // What stty said comes after its command line.
        dialogs.expectMessage(MsgKind::Error,
            "stty -F " + path + " 38400 cs8 -cstopb\nstty: " + path + ": No such file or directory",
            MsgButtons::Ok);
        int error = 0;
        QCOMPARE(OpenSerialPort(path, &error), InvalidHandle);
        QCOMPARE(error, ENOENT);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    // sttyWorks scripts a successful stty. Exactly one call is expected, and the device path must
    // arrive as a single element of the argument list, with no shell in between.
    void sttyRunsWithAnArgumentVector()
    {
        FakeRunner runner;
        runner.sttyWorks();
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
        // ttyname gives the slave's path, which OpenSerialPort opens as a second descriptor on the
        // same terminal.
        const QString path = QString::fromLocal8Bit(ttyname(slave));
        // A device name with shell characters is passed as one argument.
        const int fd = OpenSerialPort(path);
        QVERIFY(fd != InvalidHandle);
        QCOMPARE(runner.calls.size(), 1);
        QCOMPARE(runner.calls.at(0).program, QStringLiteral("stty"));
        QCOMPARE(runner.calls.at(0).arguments, (QStringList{"-F", path, "38400", "cs8", "-cstopb"}));
        CloseSerialPort(fd);
        close(slave);
        close(master);
    }

    // A stty that cannot start is reported in a box but does not stop the open: the port must open
    // and carry data, so bytes written through fd arrive on the master.
    void missingSttyIsReportedAndTheDeviceStillOpens()
    {
        FakeRunner runner; // stty "does not start"
        ScriptedDialogs dialogs;
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
        const QString path = QString::fromLocal8Bit(ttyname(slave));
        dialogs.expectMessage(MsgKind::Error,
            "stty -F " + path + " 38400 cs8 -cstopb\nThe program stty could not be started.", MsgButtons::Ok);
        const int fd = OpenSerialPort(path);
        QVERIFY(fd != InvalidHandle);
        SerialWrite(fd, "M0\n");
        char buffer[8] = {};
        ssize_t got = 0;
        // QTRY_ evaluates its expression again at the end: read only until something came.
        QTRY_VERIFY((got = got > 0 ? got : read(master, buffer, sizeof buffer)) > 0);
        // Only the first byte is checked, since one read may return just part of "M0\n".
        QCOMPARE(buffer[0], 'M');
        CloseSerialPort(fd);
        close(slave);
        close(master);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    void aFailedSttySaysWhy_data()
    {
        QTest::addColumn<bool>("realStty"); // else a stand-in with the answer below
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("said"); // its standard error; %1 is the device
        QTest::addColumn<QString>("why"); // the box after the command line; %1 is the device

        // The real stty runs on a regular file and fails on the terminal ioctl. The fake's status
        // and output are not used in this row.
        QTest::newRow("not a terminal, the real stty")
            << true << true << 0 << QByteArray() << "stty: %1: Inappropriate ioctl for device";
        // The open that follows is refused too; its box gives the advice.
        QTest::newRow("access refused: no advice here")
            << false << true << 1 << QByteArray("stty: %1: Permission denied\n")
            << "stty: %1: Permission denied";
        QTest::newRow("not permitted: no advice here")
            << false << true << 1 << QByteArray("stty: %1: Operation not permitted\n")
            << "stty: %1: Operation not permitted";
        QTest::newRow("another cause: no group")
            << false << true << 1 << QByteArray("stty: %1: invalid argument '38400'\n")
            << "stty: %1: invalid argument '38400'";
        // A non-zero status with nothing on standard error: the expected text falls back to the
        // exit status.
        QTest::newRow("failed saying nothing")
            << false << true << 2 << QByteArray() << "stty ended with status 2.";
        QTest::newRow("not started") << false << false << -1 << QByteArray()
                                     << "The program stty could not be started.";
    }

    void aFailedSttySaysWhy()
    {
        QFETCH(bool, realStty);
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(QByteArray, said);
        QFETCH(QString, why);
        // Giving a file group 20 needs root, so the case skips for other users.
        if (geteuid() != 0)
            QSKIP("a device of the group dialout is made by root only");
        // A regular file of the group dialout stands for the device: stty
        // cannot set it up, and the open that follows still succeeds.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB9"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(chown(QFile::encodeName(path).constData(), 0, 20), 0);
        FakeRunner runner;
        // said holds %1 for the device, filled with the temporary path before the fake hands it
        // back as stty's standard error.
        runner.answer(
            QStringLiteral("stty"), started, status, {}, QString::fromLatin1(said).arg(path).toLocal8Bit());
        // Passing nullptr to setInstance takes the fake out of use, so this row sees what the real
        // stty says.
        if (realStty)
            Link::CommandRunner::setInstance(nullptr);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            MsgKind::Error, "stty -F " + path + " 38400 cs8 -cstopb\n" + why.arg(path), MsgButtons::Ok);
        // The open still succeeds on the regular file, so each row checks only the box's wording.
        const int fd = OpenSerialPort(path);
        QVERIFY(fd != InvalidHandle);
        CloseSerialPort(fd);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    // RefusedDevice sets up a path the running user is refused, with group 20; refused() confirms
    // the setup. The open's error must come back as EACCES rather than as a generic failure.
    void aDeviceThatRefusesTheUserGivesTheOpensErrorNumber()
    {
        QTemporaryDir dir;
        FakeRunner runner;
        runner.sttyWorks();
        const RefusedDevice device(dir.filePath(QStringLiteral("ttyACM7")), 20);
        QVERIFY(device.refused());
        int error = 0;
        QCOMPARE(OpenSerialPort(device.path, &error), InvalidHandle);
        QCOMPARE(error, EACCES);
    }

    void errorNumbersComeWithTheSystemsText_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        // Each expected text is the number followed by the system's message in parentheses.
        QTest::newRow("refused connect") << int(ECONNREFUSED) << "111 (Connection refused)";
        QTest::newRow("closed peer") << int(EPIPE) << "32 (Broken pipe)";
        QTest::newRow("reset peer") << int(ECONNRESET) << "104 (Connection reset by peer)";
        QTest::newRow("stalled device") << int(ETIMEDOUT) << "110 (Connection timed out)";
        QTest::newRow("device gone") << int(EIO) << "5 (Input/output error)";
        QTest::newRow("no socket") << int(EBADF) << "9 (Bad file descriptor)";
        QTest::newRow("unreachable") << int(ENETUNREACH) << "101 (Network is unreachable)";
        // A number the system has no text for, and none at all, stay as they were.
        QTest::newRow("no text for it") << 99999 << "99999";
        QTest::newRow("no error") << 0 << "0";
    }

    void errorNumbersComeWithTheSystemsText()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(ErrorNumberText(error), text);
    }

    void aRefusedConnectAndAClosedPeerGiveTheirCause()
    {
        // Nobody listens on this loopback address.
        const RefusingLoopbackAddress nowhere(1079);
        // held() confirms the setup, so a failure below is the connect's own.
        QVERIFY(nowhere.held());
        const int socket = SocketCreate();
        QVERIFY(socket != InvalidHandle);
        // SocketConnect reports failure as -1, and LastSocketError then gives the cause.
        QCOMPARE(SocketConnect(socket, nowhere.address(), 1079), -1);
        QCOMPARE(ErrorNumberText(LastSocketError()), QStringLiteral("111 (Connection refused)"));
        SocketClose(socket);

        // A peer that closed both ways: the writes fail with a broken pipe
        // once its reset has come back.
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // With the other end closed before anything is sent, the send fails at once; the test
        // expects -1 as a long and EPIPE as the cause.
        close(pair[1]);
        QCOMPARE(SocketSend(pair[0], "M0\n"), -1L);
        QCOMPARE(ErrorNumberText(LastSocketError()), QStringLiteral("32 (Broken pipe)"));
        close(pair[0]);
    }

    void aDeviceThatCannotOpenSaysWhy_data()
    {
        QTest::addColumn<QString>("device"); // "missing", or a file of nobody and the group numbered below
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");

        // Run by root, who is in none of these groups; no sudo on the PATH.
        const QString join
            = QStringLiteral("You must be a member of the group \"%1\", which owns the device: ask root to add "
                             "you (\"usermod -aG %1 root\"), then log out and in again.");
        QTest::newRow("missing") << "missing" << 0 << 0 << int(ENOENT) << "No such file or directory.";
        // Each refusal by EACCES or EPERM is followed by advice on the next line. Group 20 appears
        // by name and 54321 only by number, so the advice falls back to the number for a group
        // with no name.
        QTest::newRow("refused, dialout") << "file" << 20 << 0660 << int(EACCES)
                                          << "Permission denied.\n" + join.arg(QStringLiteral("dialout"));
        QTest::newRow("not permitted, dialout")
            << "file" << 20 << 0660 << int(EPERM) << "Operation not permitted.\n" + join.arg(QStringLiteral("dialout"));
        QTest::newRow("refused, a group without a name")
            << "file" << 54321 << 0660 << int(EACCES) << "Permission denied.\n" + join.arg(QStringLiteral("54321"));
        // Root is in the group root already: it is not named to join.
        QTest::newRow("refused, the group root")
            << "file" << 0 << 0660 << int(EACCES)
            << "Permission denied.\nIts permissions (nobody:root, mode 0660) let you read and write it: "
               "something else refuses it.";
        // A group that may not read and write the device is not named to join.
        QTest::newRow("refused, only its owner may")
            << "file" << 20 << 0600 << int(EACCES)
            << "Permission denied.\nOnly its owner \"nobody\" and root can open the device: its group "
               "\"dialout\" may not read and write it (mode 0600). Root can give it a group that may, for "
               "example with a udev rule (GROUP=\"dialout\", MODE=\"0660\"), and make you a member of that "
               "group. Ask root to do that.";
        // The path is missing, so nothing of its owner or group can be read. Generic advice
        // follows that names dialout only as the usual case.
        QTest::newRow("refused, nothing to ask") << "missing" << 0 << 0 << int(EACCES)
                                                 << "Permission denied.\nYou must be a member of the group "
                                                    "that owns the device (usually dialout); then "
                                                    "log out and in again.";
        // Another cause names no group.
        QTest::newRow("busy") << "file" << 20 << 0660 << int(EBUSY) << "Device or resource busy.";
        QTest::newRow("gone") << "file" << 20 << 0660 << int(EIO) << "Input/output error.";
    }

    void aDeviceThatCannotOpenSaysWhy()
    {
        QFETCH(QString, device);
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(int, error);
        QFETCH(QString, text);
        // The lifetime of SudoOnPath(false) is the case's own, so the advice takes the "ask root"
        // wording; made confirms the arrangement.
        const SudoOnPath noSudo(false);
        QVERIFY(noSudo.made);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB9"));
        if (device == QLatin1String("file")) {
            if (geteuid() != 0)
                QSKIP("a file of another owner and group is made by root only");
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            // Owner 65534 and the row's group, then the row's mode. The expected texts name the
            // owner as nobody and group 20 as dialout.
            QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, gid_t(group)), 0);
            QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        }
        // The expected text is the system's message with a period. For EACCES and EPERM, advice
        // built from the file's owner, group and mode follows on the next line.
        QCOMPARE(DeviceOpenFailureText(path, error), text);
    }

    void theAdviceNamesAGroupOnlyWhenItMayReadAndWrite_data()
    {
        QTest::addColumn<Link::DeviceAccess>("access");
        QTest::addColumn<QString>("advice");

        // Builds a DeviceAccess with known set and the user fixed as "ann". Per the rows below,
        // inGroup means this login has the group, and listedInGroup means the user is listed as a
        // member.
        const auto device = [](unsigned mode, const char *owner, const char *group, bool inGroup,
                                bool listedInGroup, bool sudo) {
            Link::DeviceAccess access;
            access.known = true;
            access.mode = mode;
            access.owner = QString::fromLatin1(owner);
            access.group = QString::fromLatin1(group);
            access.user = QStringLiteral("ann");
            access.inGroup = inGroup;
            access.listedInGroup = listedInGroup;
            access.sudo = sudo;
            return access;
        };
        // %1 is the group and %2 the mode in octal with a leading zero. The sentence that follows
        // depends on sudo.
        const QString rootMay = QStringLiteral(
            ": its group \"%1\" may not read and write it (mode %2). Root can give it a group that may, for "
            "example with a udev rule (GROUP=\"dialout\", MODE=\"0660\"), and make you a member of that group. ");

        // The group may read and write: it is named.
        QTest::newRow("dialout 0660, sudo: join it with sudo")
            << device(0660, "root", "dialout", false, false, true)
            << "You must be a member of the group \"dialout\", which owns the device: add yourself with "
               "\"sudo usermod -aG dialout $USER\", then log out and in again.";
        QTest::newRow("dialout 0660, no sudo: ask root")
            << device(0660, "root", "dialout", false, false, false)
            << "You must be a member of the group \"dialout\", which owns the device: ask root to add you "
               "(\"usermod -aG dialout ann\"), then log out and in again.";
        // In 0670 the middle digit 7 gives the group read and write, so uucp is named just as
        // dialout is at 0660.
        QTest::newRow("uucp 0670, a group of its own") << device(0670, "uucp", "uucp", false, false, true)
                                                       << "You must be a member of the group \"uucp\", which "
                                                          "owns the device: add yourself with \"sudo usermod "
                                                          "-aG uucp $USER\", then log out and in again.";
        // listedInGroup without inGroup: the user joined, but this login began before that, so
        // only logging in again is advised.
        QTest::newRow("joined, not in this login yet") << device(0660, "root", "dialout", false, true, true)
                                                       << "You are a member of the group \"dialout\", which "
                                                          "owns the device, but this login began before you "
                                                          "joined it: log out and in again.";
        // What refuses the user is not the permissions: no group to join.
        QTest::newRow("in the group already") << device(0660, "root", "dialout", true, true, true)
                                              << "Its permissions (root:dialout, mode 0660) let you read and "
                                                 "write it: something else refuses it.";
        // 0666 lets everyone read and write, so the permissions cannot be what refuses the user
        // and no group is named.
        QTest::newRow("open to everyone") << device(0666, "root", "root", false, false, false)
                                          << "Its permissions (root:root, mode 0666) let you read and write "
                                             "it: something else refuses it.";
        // The user owns the file and 0600 gives the owner read and write.
        QTest::newRow("the user's own") << device(0600, "ann", "ann", false, false, false)
                                        << "Its permissions (ann:ann, mode 0600) let you read and write it: "
                                           "something else refuses it.";

        // No group may: only root can help.
        QTest::newRow("root:root 0600, sudo") << device(0600, "root", "root", false, false, true)
                                              << "Only root can open the device"
                + rootMay.arg(QStringLiteral("root"), QStringLiteral("0600"))
                + "If you may use sudo, you can do that yourself.";
        QTest::newRow("root:root 0600, no sudo") << device(0600, "root", "root", false, false, false)
                                                 << "Only root can open the device"
                + rootMay.arg(QStringLiteral("root"), QStringLiteral("0600")) + "Ask root to do that.";
        // Being in root's group does not help when the group digit is 0.
        QTest::newRow("a member of root all the same") << device(0600, "root", "root", true, true, false)
                                                       << "Only root can open the device"
                + rootMay.arg(QStringLiteral("root"), QStringLiteral("0600")) + "Ask root to do that.";
        // In 0620 the group digit 2 allows writing but not reading. Since the owner is not root,
        // the owner is named beside root.
        QTest::newRow("a pseudo-terminal: tty 0620 writes only")
            << device(0620, "bob", "tty", true, true, false)
            << "Only its owner \"bob\" and root can open the device"
                + rootMay.arg(QStringLiteral("tty"), QStringLiteral("0620")) + "Ask root to do that.";
        // In 0640 the group digit 4 allows reading only, which is not enough for the group to be
        // named.
        QTest::newRow("a group that reads only") << device(0640, "root", "dialout", false, false, true)
                                                 << "Only root can open the device"
                + rootMay.arg(QStringLiteral("dialout"), QStringLiteral("0640"))
                + "If you may use sudo, you can do that yourself.";

        // Only the user is set, and the row expects the generic advice for a device of which
        // nothing is known.
        Link::DeviceAccess unknown;
        unknown.user = QStringLiteral("ann");
        QTest::newRow("nothing known of it") << unknown
                                             << "You must be a member of the group that owns the device "
                                                "(usually dialout); then log out and in again.";
    }

    void theAdviceNamesAGroupOnlyWhenItMayReadAndWrite()
    {
        QFETCH(Link::DeviceAccess, access);
        QFETCH(QString, advice);
        QCOMPARE(DeviceAccessAdvice(access), advice);
    }

    void theFactsOfTheAdviceComeFromTheDeviceAndTheUser_data()
    {
        QTest::addColumn<bool>("sudo");
        QTest::newRow("sudo on the path") << true;
        QTest::newRow("no sudo") << false;
    }

    // ReadDeviceAccess is checked against a file whose owner, group and mode this test sets. It
    // must report the mode, the owner's and group's names, the running user (root) and whether
    // sudo was found on PATH.
    void theFactsOfTheAdviceComeFromTheDeviceAndTheUser()
    {
        QFETCH(bool, sudo);
        if (geteuid() != 0)
            QSKIP("a file of another owner and group is made by root only");
        const SudoOnPath path(sudo);
        QVERIFY(path.made);
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("ttyUSB9"));
        {
            QFile file(device);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(chown(QFile::encodeName(device).constData(), 65534, 20), 0);
        QCOMPARE(chmod(QFile::encodeName(device).constData(), 0660), 0);
        const Link::DeviceAccess access = Link::ReadDeviceAccess(device);
        QVERIFY(access.known);
        QCOMPARE(access.mode, 0660u);
        QCOMPARE(access.owner, QStringLiteral("nobody"));
        QCOMPARE(access.group, QStringLiteral("dialout"));
        QCOMPARE(access.user, QStringLiteral("root"));
        QCOMPARE(access.sudo, sudo);
        // Root's own group is one of its login's.
        QCOMPARE(chown(QFile::encodeName(device).constData(), 65534, 0), 0);
        const Link::DeviceAccess own = Link::ReadDeviceAccess(device);
        QVERIFY(own.inGroup);
        QVERIFY(own.listedInGroup);
        // A path that does not exist gives known false.
        QVERIFY(!Link::ReadDeviceAccess(dir.filePath(QStringLiteral("missing"))).known);
    }

    // A session file that is no regular file (a FIFO nobody writes to) must
    // not hold the start: the program goes on without a bus.
    void aSessionFileThatIsNoRegularFileIsPassedOver()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // This case reads /etc/machine-id directly and skips when it cannot.
        QFile idFile(QStringLiteral("/etc/machine-id"));
        if (!idFile.open(QIODevice::ReadOnly))
            QSKIP("this machine has no machine id");
        const QByteArray machineId = idFile.readAll().trimmed();
        // A display with no server behind it: only the session file is asked.
        const QByteArray display = ":64999";
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".dbus/session-bus")));
        // The name joins the machine id and the display number, the name looked up for display
        // :64999. A FIFO there would block a plain open for reading until some writer came.
        const QByteArray fifo
            = QFile::encodeName(home.path()) + "/.dbus/session-bus/" + machineId + "-64999";
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);

        // The same save and restore as SessionVariables, done by hand. The restore runs before the
        // check, so a failing QVERIFY2 cannot leave the variables changed.
        const QList<QByteArray> names { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "HOME" };
        QList<std::optional<QByteArray>> saved;
        for (const QByteArray &name : names)
            saved.append(qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                     : std::nullopt);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("DISPLAY", display);
        qputenv("HOME", QFile::encodeName(home.path()));
        NeverStartSessionBus();
        const QByteArray chosen = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (saved[i])
                qputenv(names[i].constData(), *saved[i]);
            else
                qunsetenv(names[i].constData());
        }
        // An address under /nonexistent/ is what the test expects when no usable bus was found.
        QVERIFY2(chosen.startsWith("unix:path=/nonexistent/"), chosen.constData());
    }

    // Where the session names its bus, or dbus-launch's session file does,
    // the bus is used only when it answers the start of the handshake: one
    // that takes the connection and then hangs would hold the toolkit's own
    // connect for ever. A bus that answers at all ("OK", or "REJECTED" for
    // this mechanism) is used.
    void aBusIsUsedOnlyWhenItAnswersItsHandshake_data()
    {
        using Behaviour = FakeSessionBus::Behaviour;
        // route selects where the bus is published: the session file, DBUS_SESSION_BUS_ADDRESS, or
        // the socket "bus" under XDG_RUNTIME_DIR.
        QTest::addColumn<QString>("route");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("used");
        const QByteArray ok = "OK 3d1219c7c4c5404aaa1f6d2a48adfda4\r\n";
        const QByteArray rejected = "REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n";
        // Each route gets an answering row and a silent row. The other replies are tried only
        // through the session file.
        for (const char *route : {"session file", "variable", "user bus"}) {
            const QString name = QString::fromLatin1(route);
            QTest::addRow("%s: OK", route) << name << Behaviour::Answers << ok << true;
            QTest::addRow("%s: silent", route) << name << Behaviour::Silent << QByteArray() << false;
        }
        QTest::newRow("session file: REJECTED")
            << QStringLiteral("session file") << Behaviour::Answers << rejected << true;
        QTest::newRow("session file: OK in pieces")
            << QStringLiteral("session file") << Behaviour::AnswersInPieces << ok << true;
        QTest::newRow("session file: its queue full")
            << QStringLiteral("session file") << Behaviour::NeverAccepts << QByteArray() << false;
        QTest::newRow("session file: closes")
            << QStringLiteral("session file") << Behaviour::Closes << QByteArray() << false;
        // A reply with no "\r\n" is only half a line, and the bus must then not be used.
        QTest::newRow("session file: half a line")
            << QStringLiteral("session file") << Behaviour::Answers << QByteArray("OK 3d12") << false;
        QTest::newRow("session file: something else")
            << QStringLiteral("session file") << Behaviour::Answers << QByteArray("ERROR\r\n") << false;
    }

    void aBusIsUsedOnlyWhenItAnswersItsHandshake()
    {
        QFETCH(QString, route);
        QFETCH(FakeSessionBus::Behaviour, behaviour);
        QFETCH(QByteArray, reply);
        QFETCH(bool, used);
        // Read before the skip check, since only the session-file route needs an id.
        const QByteArray machineId = machineIdOfLibrary();
        if (route == QLatin1String("session file") && machineId.isEmpty())
            QSKIP("this machine has no D-Bus machine id");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray homePath = QFile::encodeName(home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")));
        const QString socketPath = home.filePath(QStringLiteral("run/bus"));
        // The session file and the variable carry this address. The user-bus route finds the same
        // socket as run/bus under XDG_RUNTIME_DIR.
        const QByteArray address = "unix:path=" + QFile::encodeName(socketPath) + ",guid=0";

        // Every variable set below is undone when the case ends, even when it fails.
        SessionVariables variables;
        qputenv("HOME", homePath);
        // A display with no server behind it: of the display's
        // registrations only the session file is asked.
        qputenv("DISPLAY", ":64999");
        if (route == QLatin1String("session file")) {
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".dbus/session-bus")));
            QFile file(home.filePath(QStringLiteral(".dbus/session-bus/")) + QString::fromLatin1(machineId)
                + QStringLiteral("-64999"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Shell-assignment form with a PID line. The QFile closes at the end of the branch,
            // before the lookup reads it.
            file.write("DBUS_SESSION_BUS_ADDRESS='" + address + "'\nDBUS_SESSION_BUS_PID=1\n");
        } else if (route == QLatin1String("variable")) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        } else {
            qputenv("XDG_RUNTIME_DIR", homePath + "/run");
        }

        // The fake bus is bound after the address is published and before NeverStartSessionBus
        // looks it up.
        FakeSessionBus bus(socketPath, behaviour, reply);
        QVERIFY(bus.ok);
        NeverStartSessionBus();
        const QByteArray chosen = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // For the user-bus route, a bus that is used leaves the variable unset; for the others,
        // its value is compared with address.
        const bool userBusLeft = !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        // Joined before request is read, since the server thread writes it.
        bus.finish();

        // NeverAccepts and Closes read nothing, so their request is not compared.
        if (behaviour != FakeSessionBus::Behaviour::NeverAccepts
            && behaviour != FakeSessionBus::Behaviour::Closes)
            QCOMPARE(bus.request,
                QByteArray("\0AUTH EXTERNAL ", 15) + QByteArray::number(getuid()).toHex() + "\r\n");
        if (used && route == QLatin1String("user bus"))
            QVERIFY2(userBusLeft, chosen.constData());
        else if (used)
            QCOMPARE(chosen, address);
        else
            QVERIFY2(chosen.startsWith("unix:path=/nonexistent/"), chosen.constData());
    }

    void openingADeviceDiscardsWhatWaitedOnItButNotWhatComesAfter()
    {
        FakeRunner runner;
        runner.sttyWorks();
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
        // What a controller sent while the program had the device closed
        // (the link lost, before the operator connects again) waits in the tty.
        const QByteArray stale = "Vorlok 9.9-PI06-STALE\n";
        // Bytes written to the master arrive as input on the slave.
        QVERIFY(write(master, stale.constData(), stale.size()) == stale.size());
        // Before the open, the stale bytes wait in the terminal's input queue, as the slave's
        // count shows.
        QTRY_COMPARE(SerialBytesAvailable(slave), int(stale.size()));
        const int fd = OpenSerialPort(QString::fromLocal8Bit(ttyname(slave)));
        QVERIFY(fd != InvalidHandle);
        // Right after OpenSerialPort, the new descriptor sees none of them: the open discards
        // input already queued.
        QCOMPARE(SerialBytesAvailable(fd), 0);
        // What the controller sends once the device is open is all read.
        const QByteArray fresh = "Vorlok V2.1-PI06-\n";
        QVERIFY(write(master, fresh.constData(), fresh.size()) == fresh.size());
        // Bytes written after the open are all kept, and SerialRead returns exactly their count.
        QTRY_COMPARE(SerialBytesAvailable(fd), int(fresh.size()));
        QByteArray buffer(64, '\0');
        QCOMPARE(SerialRead(fd, buffer), int(fresh.size()));
        QCOMPARE(buffer.left(fresh.size()), fresh);
        CloseSerialPort(fd);
        close(slave);
        close(master);
    }

    void bytesAvailableOnAClosedDescriptorIsZero()
    {
        // InvalidHandle gives 0 rather than an error value, for both the serial and the socket
        // form.
        QCOMPARE(SerialBytesAvailable(InvalidHandle), 0);
        QCOMPARE(SocketBytesAvailable(InvalidHandle), 0);
        const int fd = SocketCreate();
        close(fd);
        // The descriptor was closed just before, yet the count is still 0.
        QCOMPARE(SocketBytesAvailable(fd), 0);
    }

    void serialReadKeepsTheBufferLength()
    {
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
        QVERIFY(write(master, "OK", 2) == 2);
        QTRY_COMPARE(SerialBytesAvailable(slave), 2);
        // Filled with dots so untouched bytes show: SerialRead writes only the two bytes it read
        // and leaves the array's length at 8.
        QByteArray buffer(8, '.');
        QCOMPARE(SerialRead(slave, buffer), 2);
        QCOMPARE(buffer, QByteArray("OK......"));
        close(slave);
        close(master);
    }

    void socketTimeoutsAreSet()
    {
        const int fd = SocketCreate();
        SetSocketTimeouts(fd);
        timeval value{};
        socklen_t size = sizeof value;
        getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, &size);
        // Expected receive timeout: 100 ms, as 0 s and 100000 µs.
        QCOMPARE(value.tv_sec, 0);
        QCOMPARE(value.tv_usec, 100000);
        // size still holds sizeof value from the first call, as getsockopt needs.
        getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, &size);
        // Expected send timeout: 2 s.
        QCOMPARE(value.tv_sec, 2);
        QCOMPARE(value.tv_usec, 0);
        close(fd);
    }

    void socketTimeoutErrorsAreReported()
    {
        ScriptedDialogs dialogs;
        // On an invalid descriptor both options fail with EBADF. Each gets its own box with the
        // error number, receive first.
        dialogs.expectMessage(MsgKind::Error, QStringLiteral("SetSockOpt() SO_RCVTIMEO error: %1").arg(EBADF),
                              MsgButtons::Ok);
        dialogs.expectMessage(MsgKind::Error, QStringLiteral("SetSockOpt() SO_SNDTIMEO error: %1").arg(EBADF),
                              MsgButtons::Ok);
        SetSocketTimeouts(InvalidHandle);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    void dottedAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        // Accepted: four dot-separated decimal parts, each 0 to 255, and nothing else.
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("default") << "192.168.5.2" << true;
        QTest::newRow("three parts") << "127.0.1" << false;
        QTest::newRow("name") << "localhost" << false;
        // Text like this would act as ping options if passed on.
        QTest::newRow("option") << "-c 1000 127.0.0.1" << false;
        QTest::newRow("trailing text") << "127.0.0.1; reboot" << false;
        QTest::newRow("out of range") << "127.0.0.256" << false;
        QTest::newRow("empty") << "" << false;
        // The QString is 20 characters long including the NUL, so text after the NUL must count
        // against it.
        QTest::newRow("nul after an address") << QString::fromLatin1("127.0.0.1\0 and more", 20) << false;
    }

    void dottedAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QCOMPARE(IsDottedIPv4(text), dotted);
    }

    void ping_data()
    {
        QTest::addColumn<bool>("firstStarts");
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QByteArray>("firstOutput");
        QTest::addColumn<bool>("secondStarts");
        QTest::addColumn<QByteArray>("secondOutput");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("runs");
        // /bin/ping runs first, and /usr/sbin/ping runs only when the first did not start or ended
        // non-zero, as runs shows. answered follows the program's summary: only rows reporting "2
        // received" count as answered.
        QTest::newRow("both replies") << true << 0 << QByteArray("2 packets transmitted, 2 received") << false
                                      << QByteArray() << true << 1;
        // Exit status 0 decides, even with one reply of two: no second run.
        QTest::newRow("one reply") << true << 0 << QByteArray("2 packets transmitted, 1 received") << true
                                   << QByteArray("2 received") << false << 1;
        QTest::newRow("no /bin/ping") << false << -1 << QByteArray() << true << QByteArray("2 received") << true
                                      << 2;
        QTest::newRow("host silent") << true << 1 << QByteArray("0 received") << true << QByteArray("0 received")
                                     << false << 2;
        QTest::newRow("no ping at all") << false << -1 << QByteArray() << false << QByteArray() << false << 2;
    }

    void ping()
    {
        QFETCH(bool, firstStarts);
        QFETCH(int, firstStatus);
        QFETCH(QByteArray, firstOutput);
        QFETCH(bool, secondStarts);
        QFETCH(QByteArray, secondOutput);
        QFETCH(bool, answered);
        QFETCH(int, runs);
        FakeRunner runner;
        runner.answer("/bin/ping", firstStarts, firstStatus, firstOutput);
        // The second program's status is 0 when it starts and -1 when it does not.
        runner.answer("/usr/sbin/ping", secondStarts, secondStarts ? 0 : -1, secondOutput);
        QCOMPARE(PingHost("127.0.0.1"), answered);
        QCOMPARE(runner.calls.size(), runs);
        // Options, then "--", so a host text can never act as an option.
        QCOMPARE(runner.calls.at(0).arguments, (QStringList{"-4", "-c2", "-n", "-W1", "-q", "--", "127.0.0.1"}));
        if (runs == 2)
            QCOMPARE(runner.calls.at(1).program, QStringLiteral("/usr/sbin/ping"));
    }

    void realPingOfLoopbackAnswers()
    {
        if (!QFile::exists("/bin/ping") && !QFile::exists("/usr/sbin/ping"))
            QSKIP("no ping program on this machine");
        // Runs the real program when either path exists; loopback must answer.
        QVERIFY(PingHost("127.0.0.1"));
    }

    void internetTestPingsTheSetting()
    {
        FakeRunner runner;
        runner.pingAnswers();
        // The variable chooses the address InternetAvailable pings; it must arrive as the last
        // argument, after "--".
        qputenv("BRAKMOR_INTERNET_ADDRESS", "127.0.0.9");
        QVERIFY(InternetAvailable());
        QCOMPARE(runner.calls.at(0).arguments.last(), QStringLiteral("127.0.0.9"));
        qputenv("BRAKMOR_INTERNET_ADDRESS", "127.0.0.1");
    }

    void updateHostDefaultsToAReservedName()
    {
        const QByteArray saved = qgetenv("BRAKMOR_UPDATE_HOST");
        qunsetenv("BRAKMOR_UPDATE_HOST");
        // With the variable unset, the default host is a name under ".invalid", a suffix reserved
        // never to resolve. A test run thus never reaches a real update server.
        QVERIFY(UpdateHostName().endsWith(".invalid"));
        qputenv("BRAKMOR_UPDATE_HOST", "127.0.0.7");
        // When set, the variable's value is returned as it is.
        QCOMPARE(UpdateHostName(), QByteArray("127.0.0.7"));
        qputenv("BRAKMOR_UPDATE_HOST", saved);
    }

    void httpGetFillsTheBufferExactlyWhenTheReplyIsLonger()
    {
        HttpListener listener;
        if (!listener.ok)
            QSKIP("cannot listen on port 80 here");
        // A 10000-byte reply against a 4096-byte buffer: HttpGet must return 4096 and fill the
        // buffer with exactly the reply's first 4096 bytes.
        const QByteArray reply(10000, 'x');
        listener.answerOnce(reply);
        QByteArray buffer(4096, '\0');
        QCOMPARE(HttpGet(listener.address.toLatin1(), "GET / HTTP/1.1\r\n\r\n", buffer.data(), 4096), 4096);
        QCOMPARE(buffer, reply.left(4096));
        // Joined before request is read, since the server thread writes it.
        listener.server.join();
        QCOMPARE(listener.request, QByteArray("GET / HTTP/1.1\r\n\r\n"));
    }

    void httpGetReportsARefusedConnection()
    {
        const RefusingLoopbackAddress nowhere(80);
        QByteArray buffer(64, '\0');
        // A failure comes back as the negated error number, -ECONNREFUSED, rather than as -1.
        QCOMPARE(HttpGet(nowhere.address().toLatin1(), "GET / HTTP/1.1\r\n\r\n", buffer.data(), 64),
            -ECONNREFUSED);
    }

    void alignLabel_data()
    {
        QTest::addColumn<int>("controlHeight");
        QTest::addColumn<int>("referenceHeight");
        QTest::addColumn<bool>("referenceIsParent");
        QTest::addColumn<int>("top");
        // The expected top centres the control on the reference. With the reference at y 40 and
        // height 24 and a control of height 14, (24 − 14) / 2 = 5, so the top is 45.
        QTest::newRow("beside, shorter") << 14 << 24 << false << 40 + 5;
        // (24 − 27) / 2 is −1 under integer division toward zero, so the top is 39.
        QTest::newRow("beside, taller, odd difference") << 27 << 24 << false << 40 - 1;
        // When the reference is the parent, the control's coordinates lie inside it, so the top is
        // (25 − 14) / 2 = 5 rather than 40 + 5.
        QTest::newRow("inside parent") << 14 << 25 << true << 5;
    }

    void alignLabel()
    {
        QFETCH(int, controlHeight);
        QFETCH(int, referenceHeight);
        QFETCH(bool, referenceIsParent);
        QFETCH(int, top);
        QWidget window;
        auto *reference = new QWidget(&window);
        reference->setGeometry(30, 40, 80, referenceHeight);
        auto *control = new QWidget(referenceIsParent ? reference : &window);
        // The starting y of 99 is far from every expected value, so a move shows; x and height
        // must stay as set here.
        control->setGeometry(7, 99, 50, controlHeight);
        AlignLabel(control, reference);
        QCOMPARE(control->y(), top);
        QCOMPARE(control->x(), 7);
        QCOMPARE(control->height(), controlHeight);
    }
};

} // namespace

// Builds the application object the QWidget case needs and runs every slot of TestOsUtils, each
// _data row in turn.
QTEST_MAIN(TestOsUtils)
#include "test_os_utils.moc"
