// The loopback addresses tests take for themselves: distinct within a test,
// and kept from every other socket, of any process, while they are held.

#include "controller_link.h"
#include "loopback_address.h"
#include "protocol.h"
#include "scripted_controller.h"
#include "simulator_process.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Link::ControllerLink;

namespace {

// A TCP socket at address:port; shared sets SO_REUSEADDR, as the simulator
// does. The descriptor, or -1 when bind() or listen() failed (errno set).
int socketAt(const QString &address, quint16 port, bool shared, bool listening)
{
    // Close-on-exec keeps the descriptor out of the simulator processes the tests start.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    if (shared)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0
        || (listening && listen(fd, 4) != 0)) {
        // errno is saved across close() so the caller sees the bind() or listen() error.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether address is one of 127.0.0.0/8 outside 127.0.0.x.
bool loopbackClearOfLocalServices(const QString &address)
{
    in_addr parsed {};
    if (inet_pton(AF_INET, address.toLatin1().constData(), &parsed) != 1)
        return false;
    const quint32 host = ntohl(parsed.s_addr);
    return host >> 24 == 127 && (host >> 8) != (127u << 16);
}

// 0 when a connect to address:port is accepted, else its error number.
int connectError(const QString &address, quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
    // The error is taken before close(), which could change errno.
    const int error = ::connect(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Another socket (another test's, another program's) at port 1079 of an
// address of its own, which goes to *address.
int otherSocket(bool shared, bool listening, QString *address)
{
    for (int draw = 0; draw < 16; ++draw) {
        *address = randomLoopbackAddress();
        const int fd = socketAt(*address, ControllerTcpPort, shared, listening);
        // Only EADDRINUSE leads to another draw. A socket made, or any other error, ends the
        // search at once, with errno left from socketAt; after 16 taken draws the result is -1.
        if (fd >= 0 || errno != EADDRINUSE)
            return fd;
    }
    return -1;
}

// The addresses given in turn, then random ones.
std::function<QString()> drawing(const QStringList &addresses)
{
    // The position is shared, so every copy of the returned function advances the same counter;
    // drawing({a, a}) yields a, a, then random addresses.
    auto next = std::make_shared<qsizetype>(0);
    return [addresses, next] {
        return *next < addresses.size() ? addresses.at((*next)++) : randomLoopbackAddress();
    };
}

class TestLoopbackAddress : public QObject
{
    Q_OBJECT

private slots:
    void controllersOfOneTestListenOnAddressesOfTheirOwn()
    {
        const ControllerLink link;
        // Every controller is kept alive until the end, so each new one must find an address the
        // earlier ones do not hold.
        std::vector<std::unique_ptr<ScriptedController>> controllers;
        QSet<QString> addresses;
        for (int made = 0; made < 20; ++made) {
            controllers.push_back(ScriptedController::tcp(link));
            QVERIFY(controllers.back());
            const QString address = controllers.back()->address();
            QVERIFY2(!addresses.contains(address), qPrintable(address));
            addresses.insert(address);
            QVERIFY2(loopbackClearOfLocalServices(address), qPrintable(address));
            // 0 means the controller's listener accepts connections at its address.
            QCOMPARE(connectError(address, ControllerTcpPort), 0);
        }
    }

    void aTakenAddressIsPassedOver_data()
    {
        QTest::addColumn<bool>("shared"); // SO_REUSEADDR, as the simulator sets it
        QTest::addColumn<bool>("otherListens");
        QTest::addColumn<bool>("listening");
        for (const bool shared : {true, false}) {
            for (const bool otherListens : {true, false}) {
                for (const bool listening : {true, false}) {
                    // Each of the eight rows combines how the other socket holds the address with
                    // what is asked for.
                    QTest::addRow("held by a socket %s%s, for %s", otherListens ? "listening" : "bound",
                        shared ? " with SO_REUSEADDR" : "", listening ? "a listener" : "a refusing address")
                        << shared << otherListens << listening;
                }
            }
        }
    }

    void aTakenAddressIsPassedOver()
    {
        QFETCH(bool, shared);
        QFETCH(bool, otherListens);
        QFETCH(bool, listening);
        QString taken;
        const int other = otherSocket(shared, otherListens, &taken);
        QVERIFY(other >= 0);

        QString address;
        // The first two draws both name the held address, so bindFreeLoopbackPort has to pass over
        // it at least twice before a random one.
        const int fd
            = bindFreeLoopbackPort(ControllerTcpPort, listening, &address, 0, drawing({taken, taken}));
        // Closed before the checks, since a failing QVERIFY returns from the test at once.
        close(other);
        QVERIFY(fd >= 0);
        close(fd);
        QVERIFY(!address.isEmpty());
        QVERIFY(address != taken);
    }

    void aHeldAddressKeepsEveryOtherSocketOff_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("listening") << true;
        QTest::newRow("refusing") << false;
    }

    void aHeldAddressKeepsEveryOtherSocketOff()
    {
        QFETCH(bool, listening);
        QString address;
        const int fd = bindFreeLoopbackPort(ControllerTcpPort, listening, &address);
        QVERIFY(fd >= 0);
        for (const bool shared : {true, false}) {
            const int other = socketAt(address, ControllerTcpPort, shared, true);
            // Saved at once, before close() can overwrite errno.
            const int error = errno;
            if (other >= 0)
                close(other);
            // The held address must refuse a second bind, with or without SO_REUSEADDR.
            QCOMPARE(other, -1);
            QCOMPARE(error, EADDRINUSE);
        }
        // A held listener accepts connections; an address that is only bound refuses them.
        QCOMPARE(connectError(address, ControllerTcpPort), listening ? 0 : ECONNREFUSED);
        close(fd);
    }

    void aRefusingAddressRefuses()
    {
        const RefusingLoopbackAddress nowhere(ControllerTcpPort);
        QVERIFY(nowhere.held());
        QVERIFY(loopbackClearOfLocalServices(nowhere.address()));
        QCOMPARE(connectError(nowhere.address(), ControllerTcpPort), ECONNREFUSED);
    }

    void withEveryAddressTakenItGivesUpAndSaysWhy()
    {
        QString taken;
        const int other = otherSocket(true, true, &taken);
        QVERIFY(other >= 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no loopback address free at port 1079: .+"));
        QString address;
        // The generator returns the held address every time, so every draw fails.
        const int fd = bindFreeLoopbackPort(ControllerTcpPort, true, &address, 0, [&taken] { return taken; });
        // Saved before close() below can change errno.
        const int error = errno;
        close(other);
        QCOMPARE(fd, -1);
        QCOMPARE(error, EADDRINUSE);
        QVERIFY(address.isEmpty());
    }

    // What makes a simulator test draw another address.
    void aSimulatorFindsItsPortTakenWhereATestHoldsTheAddress()
    {
        const RefusingLoopbackAddress nowhere(ControllerTcpPort);
        QVERIFY(nowhere.held());
        QProcess sim;
        // Told to use an address the test holds, the simulator never reports ready.
        QVERIFY(!StartSimulator(
            sim, QStringLiteral(VORLOK_SIM_PATH), {"--address", nowhere.address(), "--no-pty"}));
        QVERIFY(SimulatorFoundItsPortTaken(sim));

        QProcess other;
        QString address;
        // The simulator started on a loopback address of its own must not land on the held one and
        // must accept connections there.
        QVERIFY(StartSimulatorOnLoopback(other, QStringLiteral(VORLOK_SIM_PATH), {"--no-pty"}, &address));
        QVERIFY(address != nowhere.address());
        QCOMPARE(connectError(address, ControllerTcpPort), 0);
        // Ended and waited for, so the simulator does not outlive the test.
        other.terminate();
        QVERIFY(other.waitForFinished());
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestLoopbackAddress)
#include "test_loopback_address.moc"
