#include "fake_runner.h"
#include "loopback_address.h"
#include "os_utils.h"
#include "scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Common::MsgKind;
using Common::MsgButtons;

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

    void openingAMissingDeviceShowsTheSttyLineAndFails()
    {
        ScriptedDialogs dialogs;
        const QString path = QStringLiteral("/nonexistent/ttyX9");
        dialogs.expectMessage(MsgKind::Error, "stty -F " + path + " 38400 cs8 -cstopb", MsgButtons::Ok);
        QCOMPARE(OpenSerialPort(path), InvalidHandle);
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
        dialogs.expectMessage(MsgKind::Error, "stty -F " + path + " 38400 cs8 -cstopb", MsgButtons::Ok);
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
