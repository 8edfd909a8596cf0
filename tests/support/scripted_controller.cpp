/*
 * Plays the controller at the far end of a ControllerLink, over a loopback TCP listener or a
 * pseudo-terminal, so tests can see what the program sends and script its answers. serve() is the
 * main step: it waits until every byte the link has written since construction has arrived, splits
 * the bytes into commands, answers each through the Responder, and then waits until the program
 * has taken every byte sent back. The written and received counters, and the link's BytesWritten
 * and BytesRead minus the bases taken at construction, tie the two sides together. The remaining
 * methods end the far side in the ways listed in FarEndGoes.
 */
#include "scripted_controller.h"

#include "controller_link.h"
#include "loopback_address.h"
#include "protocol.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using Link::ControllerLink;

namespace {

// A generous bound: bytes on loopback arrive in microseconds, but a loaded
// machine running sanitizer builds in parallel can be slow.
constexpr int DeliveryBoundMs = 10000;

// A byte from this set is a whole command on its own; any other command runs up to a line feed.
bool isSingleCharacterCommand(char c)
{
    return QByteArrayView("Z><!HX0QJY+-").contains(c);
}

} // namespace

// Serial rows have no reset or stop-sending cases because resetConnection() and stopSending() do
// nothing without a TCP listener.
void addFarEndRows()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<FarEndGoes>("goes");
    QTest::addColumn<bool>("stillReads");
    QTest::newRow("tcp: the controller closes its socket") << Transport::Tcp << FarEndGoes::Closes << false;
    QTest::newRow("tcp: the controller's process ends") << Transport::Tcp << FarEndGoes::ProcessEnds << false;
    QTest::newRow("tcp: the connection is reset") << Transport::Tcp << FarEndGoes::Resets << false;
    QTest::newRow("tcp: it stops sending and keeps reading") << Transport::Tcp << FarEndGoes::StopsSending << true;
    QTest::newRow("tcp: it stops sending, then closes")
        << Transport::Tcp << FarEndGoes::StopsSendingThenCloses << false;
    QTest::newRow("serial: the pseudo-terminal is closed (a cable pulled)")
        << Transport::Serial << FarEndGoes::Closes << false;
    QTest::newRow("serial: the controller's process ends") << Transport::Serial << FarEndGoes::ProcessEnds << false;
}

// The result is a regular expression. When the far end closes or its process ends over TCP, the
// program may see either the broken write or the silence first, so both messages are accepted.
QString lossWarning(Transport transport, FarEndGoes goes)
{
    const QString noLongerAnswers = QStringLiteral("Vorlok Wifi connection error: the controller no longer answers");
    if (transport == Transport::Serial || goes == FarEndGoes::Resets)
        return lostConnectionWarning(transport);
    if (goes == FarEndGoes::StopsSending || goes == FarEndGoes::StopsSendingThenCloses)
        return noLongerAnswers;
    return QStringLiteral("(%1)|(%2)").arg(lostConnectionWarning(transport), noLongerAnswers);
}

// The errno numbers are filled in, and the parentheses are escaped so the pattern matches them
// literally.
QString lostConnectionWarning(Transport transport)
{
    return transport == Transport::Serial
        ? QStringLiteral("Vorlok Serial connection error: %1 \\(Input/output error\\)").arg(EIO)
        : QStringLiteral(
            "Vorlok Wifi connection error: (%1 \\(Broken pipe\\)|%2 \\(Connection reset by peer\\))")
              .arg(EPIPE)
              .arg(ECONNRESET);
}

// The link's counters at this point become the zero of this controller, so traffic from before it
// does not count toward serve()'s waits.
ScriptedController::ScriptedController(const ControllerLink &link)
    : linkWrittenBase(link.BytesWritten)
    , linkReadBase(link.BytesRead)
{
}

std::unique_ptr<ScriptedController> ScriptedController::tcp(const ControllerLink &link)
{
    std::unique_ptr<ScriptedController> controller(new ScriptedController(link));
    controller->listener
        = bindFreeLoopbackPort(ControllerTcpPort, true, &controller->listenAddress, SOCK_NONBLOCK);
    if (controller->listener < 0)
        return nullptr;
    return controller;
}

std::unique_ptr<ScriptedController> ScriptedController::pty(const ControllerLink &link)
{
    std::unique_ptr<ScriptedController> controller(new ScriptedController(link));
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return nullptr;
    // Raw, as a controller's adapter would be: no echo, no line editing, no
    // CR/LF translation. Keeping the slave open holds these settings while
    // the program opens and closes the device.
    termios raw {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Non-blocking, so readAvailable()'s read loop ends with EAGAIN instead of blocking once the
    // master is drained.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    controller->peer = master;
    controller->slaveKeeper = slave;
    controller->slavePath = QString::fromLocal8Bit(ttyname(slave));
    return controller;
}

ScriptedController::~ScriptedController()
{
    hangUp();
    if (listener >= 0)
        close(listener);
    if (slaveKeeper >= 0)
        close(slaveKeeper);
}

// An empty answer makes send() write nothing, so any command other than these two gets no reply.
ScriptedController::Responder ScriptedController::answering(
    const QByteArray &version, const QByteArray &settings)
{
    return [version, settings](const QByteArray &command) -> QByteArray {
        if (command == "?VER")
            return version + '\n';
        if (command == "?CST")
            return settings + '\n';
        return {};
    };
}

void ScriptedController::hangUp()
{
    if (peer >= 0) {
        // Only a TCP peer is shut down before the close; processEnds() skips this and only closes.
        if (listener >= 0)
            shutdown(peer, SHUT_RDWR);
        close(peer);
        peer = -1;
        sendingStopped = false;
    }
}

void ScriptedController::processEnds()
{
    if (peer >= 0) {
        close(peer);
        peer = -1;
        sendingStopped = false;
    }
}

void ScriptedController::resetConnection()
{
    // On a pseudo-terminal there is no socket to reset, so this does nothing.
    if (peer < 0 || listener < 0)
        return;
    // A close with a zero linger time sends a reset instead of the end of the stream.
    const linger now {1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(peer);
    peer = -1;
    sendingStopped = false;
}

void ScriptedController::stopSending()
{
    if (peer >= 0 && listener >= 0) {
        shutdown(peer, SHUT_WR);
        // From here on, send() drops its bytes, because the socket can no longer write.
        sendingStopped = true;
    }
}

void ScriptedController::stallReading()
{
    // Output suspended on the line, as a controller's flow control does:
    // the device takes no byte more, whatever room its buffers have.
    if (slaveKeeper >= 0)
        tcflow(slaveKeeper, TCOOFF);
}

void ScriptedController::goes(FarEndGoes how)
{
    switch (how) {
    case FarEndGoes::Closes:
        hangUp();
        break;
    case FarEndGoes::ProcessEnds:
        processEnds();
        break;
    case FarEndGoes::Resets:
        resetConnection();
        break;
    case FarEndGoes::StopsSending:
    // This case does only what StopsSending does.
    case FarEndGoes::StopsSendingThenCloses:
        stopSending();
        break;
    }
}

void ScriptedController::clearReceived()
{
    input.clear();
    split.clear();
}

bool ScriptedController::acceptClient(int waitMs)
{
    // With a pty, peer is set from the start, so this returns true at once. With TCP, it returns
    // true once a client has been taken.
    if (peer >= 0 || listener < 0)
        return peer >= 0;
    pollfd p {listener, POLLIN, 0};
    if (poll(&p, 1, waitMs) > 0)
        peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return peer >= 0;
}

void ScriptedController::readAvailable(int waitMs)
{
    pollfd p {peer, POLLIN, 0};
    // A single poll, then a read of everything already queued; nothing is read when nothing
    // arrives within waitMs.
    if (poll(&p, 1, waitMs) <= 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(peer, chunk, sizeof chunk);
        if (got <= 0)
            break;
        input.append(chunk, got);
        unparsed.append(chunk, got);
        receivedCount += got;
    }
}

// Reads in 10 ms steps between checks. Past DeliveryBoundMs it records a test failure with the
// given message and returns false.
bool ScriptedController::waitUntil(const std::function<bool()> &done, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > DeliveryBoundMs) {
            QTest::qFail(what, __FILE__, __LINE__);
            return false;
        }
        readAvailable(10);
    }
    return true;
}

int ScriptedController::linkDescriptor(const ControllerLink &link) const
{
    return listener >= 0 ? link.WifiSocket : link.SerialHandle;
}

void ScriptedController::serve(const ControllerLink &link)
{
    // The number of bytes the program wrote through the link since this controller was made.
    // Example: a base of 100 and a BytesWritten of 112 give 12 bytes to wait for.
    const std::int64_t expected = link.BytesWritten - linkWrittenBase;
    // Waits for a TCP client only when there are bytes to expect; otherwise a missing client ends
    // serve() at once.
    if (listener >= 0 && !acceptClient(expected > 0 ? DeliveryBoundMs : 0))
        return;
    if (!waitUntil([&] { return receivedCount >= expected; },
            "the controller did not receive every byte the link wrote"))
        return;

    for (;;) {
        if (unparsed.isEmpty())
            break;
        QByteArray command;
        if (isSingleCharacterCommand(unparsed.at(0))) {
            command = unparsed.left(1);
            unparsed.remove(0, 1);
        } else {
            const qsizetype lineFeed = unparsed.indexOf('\n');
            // A partial line stays in unparsed until a later serve() brings its line feed.
            if (lineFeed < 0)
                break;
            command = unparsed.left(lineFeed);
            unparsed.remove(0, lineFeed + 1);
        }
        split.append(command);
        if (respond)
            send(respond(command));
    }

    const int fd = linkDescriptor(link);
    if (fd < 0)
        return;
    waitUntil(
        [&] {
            int waiting = 0;
            ioctl(fd, FIONREAD, &waiting);
            // Bytes already queued on the program's descriptor (FIONREAD) count as delivered,
            // since the program can read them without the controller sending more.
            return link.BytesRead - linkReadBase + waiting >= written;
        },
        "the program could not read every byte the controller wrote");
}

void ScriptedController::send(const QByteArray &bytes)
{
    if (bytes.isEmpty() || peer < 0 || sendingStopped)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed TCP peer fail with EPIPE instead of raising
        // SIGPIPE.
        const ssize_t n
            = ::send(peer, bytes.constData() + done, bytes.size() - done, listener >= 0 ? MSG_NOSIGNAL : 0);
        // On a pty master, send() fails with ENOTSOCK, so the bytes go out with write() instead.
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = write(peer, bytes.constData() + done, bytes.size() - done);
            if (w <= 0)
                break;
            done += w;
            continue;
        }
        if (n <= 0)
            break;
        done += n;
    }
    // Only the bytes that actually went out are counted, so serve() never waits for bytes that
    // were not sent.
    written += done;
}

void ScriptedController::sendStale(const QByteArray &bytes)
{
    const std::int64_t before = written;
    send(bytes);
    // The stale bytes go out but are left out of written, so serve() does not require the program
    // to read them.
    written = before;
}
