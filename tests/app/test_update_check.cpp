/*
 * Tests the update check, both the parsing of a published release page by ReadReleaseInfo and the
 * whole path behind the "Check Updates" button. That path runs a ping through the registered
 * CommandRunner, sends an HTTP GET to the host named in BRAKMOR_UPDATE_HOST, and ends in a
 * scripted message box. UpdateServer answers on a loopback address at port 80 from its own thread
 * and records every request byte and connection, which are read only after stop() has joined it.
 * PingRunner and the Seen callback record how the panel and cursor stand during the check and
 * while the box shows. Each test starts its server first, then the PingRunner and dialogs, clicks,
 * and stops the server before checking.
 */
#include "brakmor_start.h"
#include "fake_clock.h"
#include "loopback_address.h"
#include "os_utils.h"
#include "scripted_dialogs.h"
#include "update_check.h"
#include "windows.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Link::CommandResult;
using Link::CommandRunner;
using App::ReleaseInfo;

namespace {

// A web server on a loopback address at port 80. It answers in a thread of
// its own, since the check blocks the test's thread from the connect to the
// end of the transfer. What it saw is read after stop().
class UpdateServer
{
public:
    enum class Reply {
        Page, // sends the page, then closes its side
        CloseAtOnce, // reads the request and closes without a byte
        Silent, // reads the request and never answers
        Slowly, // sends the page in pieces, pieceMs apart on the clock, then closes its side
    };

    // Stops the worker before closing the listener, so the thread is no longer polling that
    // descriptor when it closes.
    ~UpdateServer()
    {
        stop();
        if (listener >= 0)
            close(listener);
    }

    // Listens at port 80 of a loopback address of its own. 0 when
    // listening, else the error number of the failed call.
    int listen()
    {
        // Closes a previous listener so listen() can be called again on the same server.
        if (listener >= 0)
            close(listener);
        listener = bindFreeLoopbackPort(80, true, &address);
        // errno is read straight after the failed bind, before another call can change it.
        return listener >= 0 ? 0 : errno;
    }

    // The page is captured by value, so the worker owns its copy. A second start() while the first
    // worker is still joinable would assign over a joinable std::thread, which ends the program,
    // so start() is called once per server.
    void start(Reply reply, const QByteArray &page = {})
    {
        worker = std::thread([this, reply, page] { serve(reply, page); });
    }

    // The worker sees the flag within one 20 ms poll, in serve() or in receive(). The join makes
    // address, request and connections safe to read afterwards. It does nothing when start() was
    // never called.
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
    }

    QString address;
    // Appended across all connections, so with several connections the requests follow one
    // another.
    QByteArray request; // every byte received, in order
    int connections = 0;
    // For Reply::Slowly, set before start(): the program's clock, which the
    // server moves on before each piece it sends.
    FakeClock *clock = nullptr;
    // How many parts the page is cut into for Reply::Slowly; the part size is rounded up.
    int pieces = 1;
    qint64 pieceMs = 0;

private:
    // The same reply is given to every connection accepted until stop().
    void serve(Reply reply, const QByteArray &page)
    {
        while (!stopping) {
            pollfd p {listener, POLLIN, 0};
            // A short poll timeout instead of a blocking accept, so the stopping flag is checked
            // every 20 ms.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            ++connections;
            // The whole request first: closing with unread bytes would reset
            // the connection and could destroy the reply before it is read.
            while (!request.contains("\r\n\r\n") && receive(peer)) { }
            if (reply == Reply::Page)
                sendAll(peer, page);
            if (reply == Reply::Slowly) {
                // Ceiling division, for example a 103-byte page in 5 pieces gives 21-byte pieces
                // sent at offsets 0, 21, 42, 63 and 84, the last one 19 bytes. With pieces equal
                // to the page size each piece is one byte.
                const qsizetype piece = (page.size() + pieces - 1) / pieces;
                for (qsizetype at = 0; at < page.size(); at += piece) {
                    // Moved on before each piece, from this thread, because the test's thread is
                    // blocked inside the check; so the program sees pieceMs pass for every piece
                    // that arrives.
                    clock->advanceFromAnotherThread(pieceMs);
                    sendAll(peer, page.mid(at, piece));
                }
            }
            // A half-close marks the end of the reply while this side can still read. Silent
            // leaves the connection open so the program has to wait.
            if (reply != Reply::Silent)
                shutdown(peer, SHUT_WR);
            // Until the program closes its end: after the reply, with its
            // buffer full, or when its own wait runs out.
            while (receive(peer)) { }
            close(peer);
        }
    }

    // False at the end of the connection, on an error, or when stopping.
    bool receive(int peer)
    {
        pollfd p {peer, POLLIN, 0};
        while (!stopping) {
            if (poll(&p, 1, 20) <= 0)
                continue;
            char chunk[1024];
            const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            request.append(chunk, got);
            return true;
        }
        return false;
    }

    // Loops because send may take fewer bytes than asked. MSG_NOSIGNAL keeps a peer that has
    // already closed from raising SIGPIPE, and on an error the rest is dropped.
    static void sendAll(int peer, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(peer, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }

    int listener = -1;
    // Atomic because the test thread writes it while the worker reads it.
    std::atomic<bool> stopping {false};
    std::thread worker;
};

// The internet test's ping, answered or not. It also notes how the main
// window stands at that moment, in the middle of the check.
class PingRunner final : public CommandRunner
{
public:
    // Registered as the instance, so commands the program runs come here for as long as this
    // object lives; the destructor unregisters it.
    PingRunner() { CommandRunner::setInstance(this); }
    ~PingRunner() override { CommandRunner::setInstance(nullptr); }

    // Records each program it is asked to run, in order; the arguments are not looked at.
    CommandResult run(const QString &program, const QStringList &) override
    {
        programs << program;
        const QCursor *cursor = QApplication::overrideCursor();
        cursorShape = cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
        // Looks up the panel in MainForm, so it needs the windows that init() created.
        panelEnabled = MainForm->findChild<QWidget *>(QStringLiteral("pnButtons"))->isEnabled();
        // Copies the flag set by a zero-delay timer that the test posts before the click. It is
        // true only if the check handled pending events before it pinged.
        eventsProcessed = postedEventHandled;
        if (!answers)
            return {};
        return {true, 0, "2 packets transmitted, 2 received, 0% packet loss\n", {}};
    }

    bool answers = true;
    bool postedEventHandled = false;
    QStringList programs;
    std::optional<Qt::CursorShape> cursorShape;
    bool panelEnabled = true;
    bool eventsProcessed = false;
};

// The exact bytes the check must send; the comparison fails on any extra or missing header.
QByteArray expectedRequest(const QString &host)
{
    return "GET /tevo_release_info.html HTTP/1.1\r\nHost: " + host.toLatin1()
        + "\r\nUser-Agent: tevohttp/1.0\r\n\r\n";
}

QByteArray httpPage(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body;
}

// One [BRAKMOR] INI section, with defaults that match the question text built in the tests.
QByteArray release(const QByteArray &version, const QByteArray &date = "2026-03-01",
    const QByteArray &url = "http://updates.example.invalid/brakmor-2.3.tar.gz")
{
    return "[BRAKMOR]\nVersion=" + version + "\nReleaseDate=" + date + "\nURL=" + url + "\n";
}

// Wraps the section between the start and end markers inside an HTML page.
QByteArray marked(const QByteArray &ini)
{
    return "<html><body><pre>\n<!-- TEVO-START -->\n" + ini + "<!-- TEVO-END -->\n</pre></body></html>\n";
}

// The tests use this text for the equal and older versions, so the running version is 2.2 in these
// tests.
const QString LatestVersion = QStringLiteral("You are running the latest version 2.2");
const QString ClipboardBefore = QStringLiteral("clipboard before the check");

// Lines are separated by CRLF, and an empty blank line comes before the question.
QString newVersion(const QString &version, const QString &date, const QString &url)
{
    return QStringLiteral("There is a new version ") + version + QStringLiteral("\r\nRelease Date ") + date
        + QStringLiteral("\r\nURL ") + url + QStringLiteral("\r\n\r\nCopy URL to clipboard ?");
}

// The four ways a check can end in a failure message, set up in failureRestoresPanelAndCursor.
enum class Failure { NoInternet, Refused, ClosedWithoutReply, NeverAnswers };

} // namespace

// Needed so that QTest::addColumn and QFETCH can hold these types.
Q_DECLARE_METATYPE(Common::MsgResult)
Q_DECLARE_METATYPE(Failure)

namespace {

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    // Starts the server and makes it the update server. 0 when listening,
    // else the error number.
    static int startServer(UpdateServer &server, UpdateServer::Reply reply, const QByteArray &page)
    {
        const int error = server.listen();
        if (error == 0) {
            // Sets the host only on success; otherwise it stays at the refusing address that
            // init() set.
            qputenv("BRAKMOR_UPDATE_HOST", server.address.toLatin1());
            server.start(reply, page);
        }
        return error;
    }

    QWidget *panel() const { return MainForm->findChild<QWidget *>(QStringLiteral("pnButtons")); }

    // A fresh refusing address on port 80 for each test, emplaced in init() and reset in
    // cleanup().
    std::optional<RefusingLoopbackAddress> nowhere;

    // Clicks "Check Updates" with the box expected; afterwards the panel and
    // the cursor as they were while the box showed.
    struct Seen
    {
        bool panelEnabled = true;
        bool overrideCursor = true;
    };
    // The callback runs while the box shows, during the synchronous click. seen is captured by
    // reference, so it holds the box-time state only if the box appeared before click() returned.
    Seen check(
        ScriptedDialogs &dialogs, MsgKind kind, const QString &text, MsgButtons buttons, MsgResult answer)
    {
        Seen seen;
        dialogs.expectMessage(kind, text, buttons, answer, [&] {
            seen.panelEnabled = panel()->isEnabled();
            seen.overrideCursor = QApplication::overrideCursor() != nullptr;
        });
        MainForm->findChild<QPushButton *>(QStringLiteral("btnCheckUpdates"))->click();
        return seen;
    }

    void verifyRestored(const Seen &seen)
    {
        // Busy while the answer shows, with the normal cursor back already.
        QVERIFY(!seen.panelEnabled);
        QVERIFY(!seen.overrideCursor);
        QVERIFY(panel()->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private slots:
    // Recreates the windows for each test, so no panel or cursor state carries over.
    void init()
    {
        CreateWindows();
        // Where nothing listens, until a test starts its server.
        nowhere.emplace(80);
        qputenv("BRAKMOR_UPDATE_HOST", nowhere->address().toLatin1());
        // A known text, so a test can tell whether the check copied anything.
        QGuiApplication::clipboard()->setText(ClipboardBefore);
    }

    void cleanup()
    {
        DestroyWindows();
        nowhere.reset();
        // Pops every override cursor, so one left behind by a failed check does not reach the next
        // test.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    void releaseInfoBetweenTheMarkers_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<float>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("url");

        QTest::newRow("between the markers")
            << httpPage(marked(release("2.3", "2026-03-01", "http://u.invalid/a"))) << 2.3f
            << QStringLiteral("2026-03-01") << QStringLiteral("http://u.invalid/a");
        // Without markers the whole reply, headers included, is parsed, and the section is still
        // found.
        QTest::newRow("no markers: the headers are read as INI too")
            << httpPage(release("2.4", "d", "u")) << 2.4f << QStringLiteral("d") << QStringLiteral("u");
        QTest::newRow("start marker only: everything after it")
            << QByteArray("[BRAKMOR]\nVersion=9\n<!-- TEVO-START -->\n[BRAKMOR]\nVersion=2.5\n") << 2.5f
            << QString() << QString();
        QTest::newRow("end marker only: everything before it")
            << QByteArray("[BRAKMOR]\nVersion=2.6\n<!-- TEVO-END -->\n[BRAKMOR]\nVersion=9\n") << 2.6f
            << QString() << QString();
        QTest::newRow("end marker before the start marker is cut away with the start")
            << QByteArray("<!-- TEVO-END -->\n<!-- TEVO-START -->\n[BRAKMOR]\nVersion=2.7\n") << 2.7f
            << QString() << QString();
        // Only the marked part counts, so [BRAKMOR] outside it is ignored and the version reads as
        // 0.
        QTest::newRow("a section outside the markers does not count") << QByteArray(
            "[BRAKMOR]\nVersion=9\n<!-- TEVO-START -->\n[OTHER]\nVersion=3\n<!-- TEVO-END -->\n")
                                                                      << 0.0f << QString() << QString();
        QTest::newRow("markers on the lines of the section")
            << QByteArray("<pre><!-- TEVO-START -->[BRAKMOR]\r\nVersion=2.8\r\nURL=x<!-- TEVO-END --></pre>")
            << 2.8f << QString() << QStringLiteral("x");
        QTest::newRow("names in other case")
            << QByteArray("[brakmor]\nVERSION=2.3\nurl=y\n") << 2.3f << QString() << QStringLiteral("y");
        QTest::newRow("version missing")
            << marked("[BRAKMOR]\nURL=z\n") << 0.0f << QString() << QStringLiteral("z");
        QTest::newRow("version not a number")
            << marked(release("two", "d", "u")) << 0.0f << QStringLiteral("d") << QStringLiteral("u");
        QTest::newRow("version with a comma")
            << marked(release("2,3", "d", "u")) << 0.0f << QStringLiteral("d") << QStringLiteral("u");
        // 1e39 is above the largest float, so the version is treated as unreadable and reads 0.
        QTest::newRow("version beyond single precision")
            << marked(release("1e39", "d", "u")) << 0.0f << QStringLiteral("d") << QStringLiteral("u");
        QTest::newRow("nothing") << QByteArray() << 0.0f << QString() << QString();
    }

    void releaseInfoBetweenTheMarkers()
    {
        QFETCH(QByteArray, response);
        QFETCH(float, version);
        QFETCH(QString, date);
        QFETCH(QString, url);
        // Parses the bytes directly, with no server and no windows.
        const ReleaseInfo info = ReadReleaseInfo(response);
        // QCOMPARE on float compares fuzzily, so 2.3f matches a parsed 2.3.
        QCOMPARE(info.version, version);
        QCOMPARE(info.releaseDate, date);
        QCOMPARE(info.url, url);
    }

    void publishedPageDecidesTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("newer"); // the question's text, or empty for the latest-version message
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("clipboard");

        const QString url = QStringLiteral("http://updates.example.invalid/brakmor-2.3.tar.gz");
        const QString question = newVersion(QStringLiteral("2.3"), QStringLiteral("2026-03-01"), url);

        QTest::newRow("equal version")
            << httpPage(marked(release("2.2"))) << QString() << MsgResult::Ok << ClipboardBefore;
        // 2.2000001 rounds to the same float as 2.2, so it counts as equal.
        QTest::newRow("equal in single precision")
            << httpPage(marked(release("2.2000001"))) << QString() << MsgResult::Ok << ClipboardBefore;
        QTest::newRow("older version")
            << httpPage(marked(release("2.19"))) << QString() << MsgResult::Ok << ClipboardBefore;
        QTest::newRow("newer, Yes copies the address")
            << httpPage(marked(release("2.3"))) << question << MsgResult::Yes << url;
        QTest::newRow("newer, Close copies nothing")
            << httpPage(marked(release("2.3"))) << question << MsgResult::Close << ClipboardBefore;
        QTest::newRow("newer, box closed copies nothing")
            << httpPage(marked(release("2.3"))) << question << MsgResult::None << ClipboardBefore;
        // 2.21 is greater than 2.2 but is shown with one decimal, so the question reads 2.2.
        QTest::newRow("2.21 is newer and shown with one decimal")
            << httpPage(marked(release("2.21", "2026-04-01", "u")))
            << newVersion(QStringLiteral("2.2"), QStringLiteral("2026-04-01"), QStringLiteral("u"))
            << MsgResult::Yes << QStringLiteral("u");
        // Version 3 is shown as 3.0, and Yes copies the empty URL over the clipboard.
        QTest::newRow("Yes with an empty address copies an empty text")
            << httpPage(marked("[BRAKMOR]\nVersion=3\n"))
            << newVersion(QStringLiteral("3.0"), QString(), QString()) << MsgResult::Yes << QString();
        QTest::newRow("no markers: section found among the headers")
            << httpPage(release("2.3")) << question << MsgResult::Yes << url;
        // The 404 body has no section, so version 0 leads to the latest-version message rather
        // than a failure.
        QTest::newRow("error page") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n<html>Not Found</html>\n")
                                    << QString() << MsgResult::Ok << ClipboardBefore;
        QTest::newRow("version not a number")
            << httpPage(marked(release("new"))) << QString() << MsgResult::Ok << ClipboardBefore;

        // Only the first 4096 bytes of the reply are read.
        const QByteArray head = httpPage("<html>\n");
        const QByteArray filler(5000, 'x');
        // The 5000-byte filler pushes the whole marked part past the first 4096 bytes.
        QTest::newRow("marked part beyond the first 4096 bytes is not seen")
            << head + filler + '\n' + marked(release("2.3")) << QString() << MsgResult::Ok << ClipboardBefore;
        // The head is padded to 3900 bytes. The 21-byte start line and the 99-byte section then
        // end at 4020, inside 4096, while the end marker lies beyond it.
        QByteArray startInside = head + QByteArray(3900 - head.size(), 'x') + "\n<!-- TEVO-START -->\n"
            + release("2.3") + filler + "\n<!-- TEVO-END -->\n";
        QTest::newRow("end marker beyond 4096 bytes: read to the end of the buffer")
            << startInside << question << MsgResult::Yes << url;
    }

    void publishedPageDecidesTheAnswer()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, newer);
        QFETCH(MsgResult, answer);
        QFETCH(QString, clipboard);

        UpdateServer server;
        const int error = startServer(server, UpdateServer::Reply::Page, page);
        if (error == EACCES)
            QSKIP("binding port 80 needs privileges");
        QCOMPARE(error, 0);
        PingRunner ping;
        // Posted before the click; it runs only if the check processes pending events before its
        // ping.
        QTimer::singleShot(0, [&ping] { ping.postedEventHandled = true; });
        ScriptedDialogs dialogs;

        // An empty expectation means the information box; otherwise the Yes/Close question.
        const Seen seen = newer.isEmpty()
            ? check(dialogs, MsgKind::Information, LatestVersion, MsgButtons::Ok, answer)
            : check(dialogs, MsgKind::Confirmation, newer, MsgButtons::YesClose, answer);
        // Joins the worker before its request and connections are read.
        server.stop();

        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        // Exactly one connection, so the check neither retried nor skipped the request.
        QCOMPARE(server.connections, 1);
        QCOMPARE(server.request, expectedRequest(server.address));
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        verifyRestored(seen);
        // While the check runs: the panel greyed, the hour-glass showing, and
        // pending events handled so that the change shows.
        QVERIFY(!ping.programs.isEmpty());
        QCOMPARE(ping.cursorShape, std::optional(Qt::WaitCursor));
        QVERIFY(!ping.panelEnabled);
        QVERIFY(ping.eventsProcessed);
    }

    void slowServerIsBoundedByTheWholeTransfer_data()
    {
        QTest::addColumn<int>("pieces"); // 0: one byte a piece
        QTest::addColumn<int>("pieceMs");
        QTest::addColumn<bool>("read");
        // Each piece comes well within the wait for one receive.
        QTest::newRow("five pieces in 10 s are read") << 5 << 2000 << true;
        QTest::newRow("eleven pieces in 22 s fail") << 11 << 2000 << false;
        // Pieces 0 becomes one piece per byte below, with 2 s of clock time for each.
        QTest::newRow("a byte every 2 s fails") << 0 << 2000 << false;
    }

    void slowServerIsBoundedByTheWholeTransfer()
    {
        QFETCH(int, pieces);
        QFETCH(int, pieceMs);
        QFETCH(bool, read);
        const QByteArray page = httpPage(marked(release("2.3")));
        FakeClock clock;
        UpdateServer server;
        server.clock = &clock;
        server.pieces = pieces > 0 ? pieces : int(page.size());
        server.pieceMs = pieceMs;
        const int error = startServer(server, UpdateServer::Reply::Slowly, page);
        if (error == EACCES)
            QSKIP("binding port 80 needs privileges");
        QCOMPARE(error, 0);
        PingRunner ping;
        ScriptedDialogs dialogs;

        // Close is answered, so the clipboard must stay unchanged on both paths.
        const Seen seen = read
            ? check(dialogs, MsgKind::Confirmation,
                  newVersion(QStringLiteral("2.3"), QStringLiteral("2026-03-01"),
                      QStringLiteral("http://updates.example.invalid/brakmor-2.3.tar.gz")),
                  MsgButtons::YesClose, MsgResult::Close)
            : check(dialogs, MsgKind::Information, QStringLiteral("Failed to get update information."),
                  MsgButtons::Ok, MsgResult::Ok);
        server.stop();

        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(server.request, expectedRequest(server.address));
        QCOMPARE(QGuiApplication::clipboard()->text(), ClipboardBefore);
        verifyRestored(seen);
    }

    void failureRestoresPanelAndCursor_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("Failed to get update information.");
        QTest::newRow("no internet") << Failure::NoInternet
                                     << QStringLiteral("PC is not connected to the internet.");
        QTest::newRow("connection refused") << Failure::Refused << failed;
        QTest::newRow("closed without a byte") << Failure::ClosedWithoutReply << failed;
        // Ends when the transfer's own wait runs out.
        QTest::newRow("never answers") << Failure::NeverAnswers << failed;
    }

    void failureRestoresPanelAndCursor()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, text);

        UpdateServer server;
        // Refused starts no server, so the host stays at the refusing address; the later stop()
        // does nothing.
        if (failure != Failure::Refused) {
            // NoInternet still serves a page, and the zero connection count then shows that the
            // failed ping kept the request from going out.
            const UpdateServer::Reply reply = failure == Failure::NeverAnswers ? UpdateServer::Reply::Silent
                : failure == Failure::ClosedWithoutReply ? UpdateServer::Reply::CloseAtOnce
                                                         : UpdateServer::Reply::Page;
            const int error = startServer(server, reply, httpPage(marked(release("2.3"))));
            if (error == EACCES)
                QSKIP("binding port 80 needs privileges");
            QCOMPARE(error, 0);
        }
        PingRunner ping;
        ping.answers = failure != Failure::NoInternet;
        ScriptedDialogs dialogs;

        const Seen seen = check(dialogs, MsgKind::Information, text, MsgButtons::Ok, MsgResult::Ok);
        server.stop();

        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(QGuiApplication::clipboard()->text(), ClipboardBefore);
        verifyRestored(seen);
        if (failure == Failure::NoInternet) {
            // Both pings failed, and no request went out.
            QCOMPARE(ping.programs, (QStringList {"/bin/ping", "/usr/sbin/ping"}));
            QCOMPARE(server.connections, 0);
        } else if (failure != Failure::Refused) {
            QCOMPARE(server.request, expectedRequest(server.address));
        }
    }
};

} // namespace

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
