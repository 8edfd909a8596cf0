#include "fake_runner.h"
#include "loopback_address.h"
#include "os_utils.h"
#include "refused_device.h"
#include "scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Common::MsgButtons;
using Common::MsgKind;
using Link::CommandResult;

namespace {

// A pseudo-terminal pair in raw mode, as a controller's serial adapter would be.
bool rawPty(int &master, int &slave)
{
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, O_NONBLOCK);
    return true;
}

// A listener at port 80 on a loopback address of its own, for HttpGet.
class HttpListener
{
public:
    HttpListener()
        : fd(bindFreeLoopbackPort(80, true, &address))
        , ok(fd >= 0)
    {
    }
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
        server = std::thread([this, reply] {
            const int client = accept(fd, nullptr, nullptr);
            char buffer[2048];
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got > 0)
                request = QByteArray(buffer, int(got));
            send(client, reply.constData(), reply.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_RDWR);
            close(client);
        });
    }

    QString address;
    int fd = -1;
    bool ok = false;
    QByteArray request;
    std::thread server;
};

class TestOsUtils : public QObject
{
    Q_OBJECT

private slots:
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

    // A directory that cannot be read says so instead of looking like a
    // machine with no serial device; one that can shows no box.
    void listingSaysWhenTheDirectoryCannotBeRead_data()
    {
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
        if (kind == QLatin1String("file"))
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(QFile(path + QStringLiteral("/ttyS0")).open(QIODevice::WriteOnly));
        }

        ScriptedDialogs dialogs;
        if (!reason.isEmpty())
            dialogs.expectMessage(MsgKind::Error,
                "Reading the directory " + path + " failed: " + reason
                    + ". The serial port list may be incomplete.",
                MsgButtons::Ok);
        QStringList list{"/dev/stale"};
        ListSerialPorts(list, path);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(list, reason.isEmpty() ? QStringList{"/dev/ttyS0"} : QStringList{});
    }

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

    void sttyRunsWithAnArgumentVector()
    {
        FakeRunner runner;
        runner.sttyWorks();
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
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

        QTest::newRow("not a terminal, the real stty")
            << true << true << 0 << QByteArray() << "stty: %1: Inappropriate ioctl for device";
        QTest::newRow("access refused: the group to be in")
            << false << true << 1 << QByteArray("stty: %1: Permission denied\n")
            << "stty: %1: Permission denied\nYou must be a member of the group \"dialout\", which owns the "
               "device: add yourself with \"sudo usermod -aG dialout $USER\", then log out and in again.";
        QTest::newRow("not permitted: the group to be in")
            << false << true << 1 << QByteArray("stty: %1: Operation not permitted\n")
            << "stty: %1: Operation not permitted\nYou must be a member of the group \"dialout\", which owns "
               "the device: add yourself with \"sudo usermod -aG dialout $USER\", then log out and in again.";
        QTest::newRow("another cause: no group")
            << false << true << 1 << QByteArray("stty: %1: invalid argument '38400'\n")
            << "stty: %1: invalid argument '38400'";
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
        runner.answer(
            QStringLiteral("stty"), started, status, {}, QString::fromLatin1(said).arg(path).toLocal8Bit());
        if (realStty)
            Link::CommandRunner::setInstance(nullptr);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            MsgKind::Error, "stty -F " + path + " 38400 cs8 -cstopb\n" + why.arg(path), MsgButtons::Ok);
        const int fd = OpenSerialPort(path);
        QVERIFY(fd != InvalidHandle);
        CloseSerialPort(fd);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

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
        QVERIFY(nowhere.held());
        const int socket = SocketCreate();
        QVERIFY(socket != InvalidHandle);
        QCOMPARE(SocketConnect(socket, nowhere.address(), 1079), -1);
        QCOMPARE(ErrorNumberText(LastSocketError()), QStringLiteral("111 (Connection refused)"));
        SocketClose(socket);

        // A peer that closed both ways: the writes fail with a broken pipe
        // once its reset has come back.
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        close(pair[1]);
        QCOMPARE(SocketSend(pair[0], "M0\n"), -1L);
        QCOMPARE(ErrorNumberText(LastSocketError()), QStringLiteral("32 (Broken pipe)"));
        close(pair[0]);
    }

    void aDeviceThatCannotOpenSaysWhy_data()
    {
        QTest::addColumn<QString>("device"); // "missing", or a file of the group numbered below
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");

        const QString advice
            = QStringLiteral("You must be a member of the group \"%1\", which owns the device: "
                             "add yourself with \"sudo usermod -aG %1 $USER\", then log out and in again.");
        QTest::newRow("missing") << "missing" << 0 << int(ENOENT) << "No such file or directory.";
        QTest::newRow("refused, dialout")
            << "file" << 20 << int(EACCES) << "Permission denied.\n" + advice.arg(QStringLiteral("dialout"));
        QTest::newRow("not permitted, dialout")
            << "file" << 20 << int(EPERM)
            << "Operation not permitted.\n" + advice.arg(QStringLiteral("dialout"));
        QTest::newRow("refused, the group that owns it")
            << "file" << 0 << int(EACCES) << "Permission denied.\n" + advice.arg(QStringLiteral("root"));
        QTest::newRow("refused, a group without a name")
            << "file" << 54321 << int(EACCES) << "Permission denied.\n" + advice.arg(QStringLiteral("54321"));
        QTest::newRow("refused, nothing to ask") << "missing" << 0 << int(EACCES)
                                                 << "Permission denied.\nYou must be a member of the group "
                                                    "that owns the device (usually dialout); then "
                                                    "log out and in again.";
        // Another cause names no group.
        QTest::newRow("busy") << "file" << 20 << int(EBUSY) << "Device or resource busy.";
        QTest::newRow("gone") << "file" << 20 << int(EIO) << "Input/output error.";
    }

    void aDeviceThatCannotOpenSaysWhy()
    {
        QFETCH(QString, device);
        QFETCH(int, group);
        QFETCH(int, error);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB9"));
        if (device == QLatin1String("file")) {
            if (geteuid() != 0)
                QSKIP("a file of another group is made by root only");
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            QCOMPARE(chown(QFile::encodeName(path).constData(), 0, gid_t(group)), 0);
        }
        QCOMPARE(DeviceOpenFailureText(path, error), text);
    }

    // A session file that is no regular file (a FIFO nobody writes to) must
    // not hold the start: the program goes on without a bus.
    void aSessionFileThatIsNoRegularFileIsPassedOver()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile idFile(QStringLiteral("/etc/machine-id"));
        if (!idFile.open(QIODevice::ReadOnly))
            QSKIP("this machine has no machine id");
        const QByteArray machineId = idFile.readAll().trimmed();
        // A display with no server behind it: only the session file is asked.
        const QByteArray display = ":64999";
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".dbus/session-bus")));
        const QByteArray fifo
            = QFile::encodeName(home.path()) + "/.dbus/session-bus/" + machineId + "-64999";
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);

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
        QVERIFY(write(master, stale.constData(), stale.size()) == stale.size());
        QTRY_COMPARE(SerialBytesAvailable(slave), int(stale.size()));
        const int fd = OpenSerialPort(QString::fromLocal8Bit(ttyname(slave)));
        QVERIFY(fd != InvalidHandle);
        QCOMPARE(SerialBytesAvailable(fd), 0);
        // What the controller sends once the device is open is all read.
        const QByteArray fresh = "Vorlok V2.1-PI06-\n";
        QVERIFY(write(master, fresh.constData(), fresh.size()) == fresh.size());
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
        QCOMPARE(SerialBytesAvailable(InvalidHandle), 0);
        QCOMPARE(SocketBytesAvailable(InvalidHandle), 0);
        const int fd = SocketCreate();
        close(fd);
        QCOMPARE(SocketBytesAvailable(fd), 0);
    }

    void serialReadKeepsTheBufferLength()
    {
        int master = -1;
        int slave = -1;
        QVERIFY(rawPty(master, slave));
        QVERIFY(write(master, "OK", 2) == 2);
        QTRY_COMPARE(SerialBytesAvailable(slave), 2);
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
        QCOMPARE(value.tv_sec, 0);
        QCOMPARE(value.tv_usec, 100000);
        getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, &size);
        QCOMPARE(value.tv_sec, 2);
        QCOMPARE(value.tv_usec, 0);
        close(fd);
    }

    void socketTimeoutErrorsAreReported()
    {
        ScriptedDialogs dialogs;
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
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("default") << "192.168.5.2" << true;
        QTest::newRow("three parts") << "127.0.1" << false;
        QTest::newRow("name") << "localhost" << false;
        QTest::newRow("option") << "-c 1000 127.0.0.1" << false;
        QTest::newRow("trailing text") << "127.0.0.1; reboot" << false;
        QTest::newRow("out of range") << "127.0.0.256" << false;
        QTest::newRow("empty") << "" << false;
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
        QVERIFY(PingHost("127.0.0.1"));
    }

    void internetTestPingsTheSetting()
    {
        FakeRunner runner;
        runner.pingAnswers();
        qputenv("BRAKMOR_INTERNET_ADDRESS", "127.0.0.9");
        QVERIFY(InternetAvailable());
        QCOMPARE(runner.calls.at(0).arguments.last(), QStringLiteral("127.0.0.9"));
        qputenv("BRAKMOR_INTERNET_ADDRESS", "127.0.0.1");
    }

    void updateHostDefaultsToAReservedName()
    {
        const QByteArray saved = qgetenv("BRAKMOR_UPDATE_HOST");
        qunsetenv("BRAKMOR_UPDATE_HOST");
        QVERIFY(UpdateHostName().endsWith(".invalid"));
        qputenv("BRAKMOR_UPDATE_HOST", "127.0.0.7");
        QCOMPARE(UpdateHostName(), QByteArray("127.0.0.7"));
        qputenv("BRAKMOR_UPDATE_HOST", saved);
    }

    void httpGetFillsTheBufferExactlyWhenTheReplyIsLonger()
    {
        HttpListener listener;
        if (!listener.ok)
            QSKIP("cannot listen on port 80 here");
        const QByteArray reply(10000, 'x');
        listener.answerOnce(reply);
        QByteArray buffer(4096, '\0');
        QCOMPARE(HttpGet(listener.address.toLatin1(), "GET / HTTP/1.1\r\n\r\n", buffer.data(), 4096), 4096);
        QCOMPARE(buffer, reply.left(4096));
        listener.server.join();
        QCOMPARE(listener.request, QByteArray("GET / HTTP/1.1\r\n\r\n"));
    }

    void httpGetReportsARefusedConnection()
    {
        const RefusingLoopbackAddress nowhere(80);
        QByteArray buffer(64, '\0');
        QCOMPARE(HttpGet(nowhere.address().toLatin1(), "GET / HTTP/1.1\r\n\r\n", buffer.data(), 64),
            -ECONNREFUSED);
    }

    void alignLabel_data()
    {
        QTest::addColumn<int>("controlHeight");
        QTest::addColumn<int>("referenceHeight");
        QTest::addColumn<bool>("referenceIsParent");
        QTest::addColumn<int>("top");
        QTest::newRow("beside, shorter") << 14 << 24 << false << 40 + 5;
        QTest::newRow("beside, taller, odd difference") << 27 << 24 << false << 40 - 1;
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
        control->setGeometry(7, 99, 50, controlHeight);
        AlignLabel(control, reference);
        QCOMPARE(control->y(), top);
        QCOMPARE(control->x(), 7);
        QCOMPARE(control->height(), controlHeight);
    }
};

} // namespace

QTEST_MAIN(TestOsUtils)
#include "test_os_utils.moc"
