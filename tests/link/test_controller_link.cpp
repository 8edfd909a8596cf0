#include "blocked_call_breaker.h"
#include "controller_link.h"
#include "fake_clock.h"
#include "protocol.h"
#include "scripted_controller.h"
#include "scripted_dialogs.h"

#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Link::TrafficLog;
using Link::ControllerLink;

namespace {

const QString NoLongerAnswers = QStringLiteral("Vorlok Wifi connection error: the controller no longer answers");

// Records what the link hands to the communications window.
class RecordingLog final : public TrafficLog
{
public:
    void LogTraffic(const QByteArray &text, bool sent) override { entries.append({text, sent}); }
    // Among the sent entries too, as the log's default has it.
    void LogUnsent(const QByteArray &text) override
    {
        unsent.append(text);
        LogTraffic(text, true);
    }
    bool RxOnly() const override { return rxOnly; }
    void BeginBatch() override { batchOpen = true; }
    void EndBatch() override { batchOpen = false; }

    QList<QPair<QByteArray, bool>> entries;
    QByteArrayList unsent;
    bool rxOnly = false;
    bool batchOpen = false;
};

class TestControllerLink : public QObject
{
    Q_OBJECT

private:
    ControllerLink link;
    RecordingLog log;
    std::unique_ptr<ScriptedController> controller;

    // Opens the link to a fresh scripted controller over the given transport.
    bool open(Transport transport)
    {
        link = ControllerLink();
        log = RecordingLog();
        link.setTrafficLog(&log);
        if (transport == Transport::Serial) {
            controller = ScriptedController::pty(link);
            if (!controller)
                return false;
            link.SerialHandle = OpenSerialPort(controller->devicePath());
            link.IsWifi = false;
            return link.SerialHandle != InvalidHandle;
        }
        controller = ScriptedController::tcp(link);
        if (!controller)
            return false;
        link.WifiSocket = SocketCreate();
        link.IsWifi = true;
        return SocketConnect(link.WifiSocket, controller->address(), ControllerTcpPort) == 0;
    }

    static void transports()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("serial") << Transport::Serial;
        QTest::newRow("tcp") << Transport::Tcp;
    }

private slots:
    void cleanup()
    {
        link.CloseConnection();
        controller.reset();
    }

    void readLineGivesOneLinePerCall_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QByteArray>("arriving");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("leftOver");
        for (const auto &[name, transport] :
            {std::pair {"serial", Transport::Serial}, {"tcp", Transport::Tcp}}) {
            const QByteArray n(name);
            QTest::newRow(n + ": carriage return stays")
                << transport << QByteArray("OK\r\n") << QList<QByteArray> {"OK\r", ""} << QByteArray();
            QTest::newRow(n + ": two lines in one read")
                << transport << QByteArray("CV1=3\nCV7=12\n") << QList<QByteArray> {"CV1=3", "CV7=12", ""}
                << QByteArray();
            QTest::newRow(n + ": a line feed alone")
                << transport << QByteArray("\nOK\n") << QList<QByteArray> {"", "OK", ""} << QByteArray();
            QTest::newRow(n + ": partial line waits")
                << transport << QByteArray("TS:AB:1") << QList<QByteArray> {"", "", ""}
                << QByteArray("TS:AB:1");
        }
    }

    void readLineGivesOneLinePerCall()
    {
        QFETCH(Transport, transport);
        QFETCH(QByteArray, arriving);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, leftOver);
        QVERIFY(open(transport));
        controller->serve(link); // accept
        controller->send(arriving);
        controller->serve(link);

        for (const QByteArray &expected : lines) {
            QByteArray line = "stale";
            link.ReadLine(line);
            QCOMPARE(line, expected);
        }
        QCOMPARE(link.RxBuffer, leftOver);
    }

    void floodStaysWithinTheBufferCeiling_data() { transports(); }
    void floodStaysWithinTheBufferCeiling()
    {
        // A controller that sends far more lines than are read, one read per
        // burst: what does not fit waits with the system, not in the
        // program. Just past the ceiling, as a pseudo-terminal holds only a
        // few KiB itself.
        QFETCH(Transport, transport);
        QVERIFY(open(transport));
        controller->serve(link);
        const QByteArray noise = "noise line";
        const int perBurst = 360;
        const QByteArray burst = (noise + '\n').repeated(perBurst);
        const int rounds = int(ControllerLink::RxBufferCeiling / burst.size()) + 1;
        int read = 0;
        QByteArray line;
        for (int round = 0; round < rounds; ++round) {
            controller->send(burst);
            controller->serve(link);
            link.ReadLine(line);
            QCOMPARE(line, noise);
            ++read;
            QVERIFY2(link.RxBuffer.size() <= ControllerLink::RxBufferCeiling,
                qPrintable(QString::number(link.RxBuffer.size())));
        }
        // Nothing was lost on the way.
        for (link.ReadLine(line); !line.isEmpty(); link.ReadLine(line)) {
            QCOMPARE(line, noise);
            ++read;
        }
        QCOMPARE(read, rounds * perBurst);
    }

    void overlongRunIsCutAtTheCeilingAndCountsAsOneLine_data() { transports(); }
    void overlongRunIsCutAtTheCeilingAndCountsAsOneLine()
    {
        QFETCH(Transport, transport);
        QVERIFY(open(transport));
        controller->serve(link);
        const QByteArray arriving = QByteArray(70000, 'x') + "\nOK\n";
        // Fed in pieces that fit the pseudo-terminal's small buffer, each
        // read up to the first empty result.
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < arriving.size(); at += 1000) {
            controller->send(arriving.mid(at, 1000));
            controller->serve(link);
            QByteArray line;
            for (link.ReadLine(line); !line.isEmpty(); link.ReadLine(line))
                lines.append(line);
        }
        const qsizetype ceiling = ControllerLink::RxBufferCeiling;
        QCOMPARE(lines,
            (QList<QByteArray> {QByteArray(ceiling, 'x'), QByteArray(70000 - ceiling, 'x'), "OK"}));
        QCOMPARE(log.entries.size(), 3);
        QVERIFY(link.RxBuffer.isEmpty());
    }

    void closingForgetsWhatWasNotRead()
    {
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        controller->send("OK\nVorlok V2.1-PI");
        controller->serve(link);
        QByteArray line;
        link.ReadLine(line);
        QCOMPARE(line, QByteArray("OK"));
        QCOMPARE(link.RxBuffer, QByteArray("Vorlok V2.1-PI"));
        link.CloseConnection();
        QVERIFY(link.RxBuffer.isEmpty());
    }

    void partialLineCompletesLater_data() { transports(); }
    void partialLineCompletesLater()
    {
        QFETCH(Transport, transport);
        QVERIFY(open(transport));
        controller->serve(link);
        controller->send("Vorlok V2");
        controller->serve(link);
        QByteArray line;
        for (int i = 0; i < 3; ++i) {
            link.ReadLine(line);
            QCOMPARE(line, QByteArray());
        }
        controller->send("-PI06-\n");
        controller->serve(link);
        link.ReadLine(line);
        QCOMPARE(line, QByteArray("Vorlok V2-PI06-"));
        // Every returned line is logged as received, the empty one included.
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries.constFirst(), qMakePair(QByteArray("Vorlok V2-PI06-"), false));
    }

    void emptyLineIsLogged()
    {
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        controller->send("\n");
        controller->serve(link);
        QByteArray line = "x";
        link.ReadLine(line);
        QCOMPARE(line, QByteArray());
        QCOMPARE(log.entries, (QList<QPair<QByteArray, bool>> {{QByteArray(), false}}));
    }

    void queriesGoInFrontOfTheNextCommand_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("lpb");
        QTest::addColumn<bool>("cst");
        QTest::addColumn<bool>("adc");
        QTest::addColumn<bool>("amp");
        QTest::addColumn<bool>("hasAdc");
        QTest::addColumn<QByteArray>("wire");
        for (const auto &[name, transport] :
            {std::pair {"serial", Transport::Serial}, {"tcp", Transport::Tcp}}) {
            const QByteArray n(name);
            QTest::newRow(n + ": amp and lpb")
                << transport << true << false << false << true << false << QByteArray("?AMP\n?LPB\n?TS\n");
            QTest::newRow(n + ": all four") << transport << true << true << true << true << true
                                            << QByteArray("?AMP\n?ADC\n?CST\n?LPB\n?TS\n");
            QTest::newRow(n + ": adc without potentiometers")
                << transport << false << false << true << false << false << QByteArray("?TS\n");
            QTest::newRow(n + ": none")
                << transport << false << false << false << false << true << QByteArray("?TS\n");
        }
    }

    void queriesGoInFrontOfTheNextCommand()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, lpb);
        QFETCH(bool, cst);
        QFETCH(bool, adc);
        QFETCH(bool, amp);
        QFETCH(bool, hasAdc);
        QFETCH(QByteArray, wire);
        QVERIFY(open(transport));
        link.QueryLPB = lpb;
        link.QueryCST = cst;
        link.QueryADC = adc;
        link.QueryAMP = amp;
        link.HasADC = hasAdc;

        link.SendCommand(CmdQueryTrackStatus);
        link.SendCommand(CmdQueryEngine);
        controller->serve(link);

        QCOMPARE(controller->received(), wire + "Q");
        QVERIFY(!link.QueryLPB && !link.QueryCST && !link.QueryADC && !link.QueryAMP);
        // The log gets each command as its caller gave it, without the queries.
        QCOMPARE(log.entries, (QList<QPair<QByteArray, bool>> {{"?TS\n", true}, {"Q", true}}));
    }

    void receiveOnlyHidesSentCommandsFromTheLog()
    {
        QVERIFY(open(Transport::Serial));
        log.rxOnly = true;
        link.SendCommand("M1\n");
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("M1\n"));
        QVERIFY(log.entries.isEmpty());
    }

    void withoutConnectionNothingIsWrittenButTheCommandIsLogged()
    {
        ControllerLink idle;
        RecordingLog idleLog;
        idle.setTrafficLog(&idleLog);
        idle.SendCommand("M0\n");
        QByteArray line = "x";
        idle.ReadLine(line);
        QCOMPARE(line, QByteArray());
        QCOMPARE(idle.BytesWritten, 0);
        QCOMPARE(idleLog.entries, (QList<QPair<QByteArray, bool>> {{"M0\n", true}}));
    }

    void sendOnClosedConnectionWarnsOnceAndDoesNotKillTheProgram()
    {
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        controller->hangUp();
        ScriptedDialogs dialogs;
        // The first send may still be taken by the kernel; the peer's reset
        // then makes the following ones fail with EPIPE. Sends made while
        // the warning is open show nothing more.
        dialogs.expectMessageLike(MsgKind::Warning,
            QStringLiteral(
                "Vorlok Wifi connection error: (%1 \\(Broken pipe\\)|%2 \\(Connection reset by peer\\))")
                .arg(EPIPE)
                .arg(ECONNRESET),
            MsgButtons::Ok, MsgResult::Ok, [this] {
                link.SendCommand("?TS\n");
                QVERIFY(link.ConnectionLost);
            });
        for (int i = 0; i < 5 && dialogs.boxes().isEmpty(); ++i) {
            link.SendCommand("M1\n");
            QTest::qWait(20);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(link.ConnectionLost);
    }

    void aLostConnectionIsReportedOnceAndLaterSendsAreOnlyLogged_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("sending"); // found by a send, else by a read
        QTest::addColumn<QString>("warning"); // the one box, as a pattern
        QTest::newRow("tcp, sending") << Transport::Tcp << true << lostConnectionWarning(Transport::Tcp);
        // Reading a socket the controller closed finds only the end of its
        // stream, as from one that only stopped sending: that is the box.
        QTest::newRow("tcp, reading") << Transport::Tcp << false << NoLongerAnswers;
        QTest::newRow("serial, sending") << Transport::Serial << true << lostConnectionWarning(Transport::Serial);
        QTest::newRow("serial, reading") << Transport::Serial << false << lostConnectionWarning(Transport::Serial);
    }

    void aLostConnectionIsReportedOnceAndLaterSendsAreOnlyLogged()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, sending);
        QFETCH(QString, warning);
        QVERIFY(open(transport));
        link.SendCommand("?TS\n");
        controller->serve(link);
        controller->send("OK\n");
        controller->serve(link);
        QByteArray line;
        QVERIFY(link.ReadLine(line));
        QCOMPARE(line, QByteArray("OK"));
        // The far end goes: a pulled adapter, a controller that reset.
        controller->hangUp();
        ScriptedDialogs dialogs;
        dialogs.expectMessageLike(MsgKind::Warning, warning, MsgButtons::Ok);
        for (int i = 0; i < 20; ++i) {
            if (sending)
                link.SendCommand("?TS\n");
            else
                link.ReadLine(line);
            QTest::qWait(1);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        // Where only the end of the stream was seen, the next write may still
        // leave; the one that fails makes the link lost, and shows nothing.
        for (int i = 0; i < 20 && !link.ConnectionLost; ++i) {
            link.SendCommand("?TS\n");
            QTest::qWait(1);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(link.ConnectionLost);
        QVERIFY(!link.IsOpen());

        // Later sends are logged but no longer written, and nothing is read.
        const std::int64_t written = link.BytesWritten;
        log.entries.clear();
        link.SendCommand("M0\n");
        QVERIFY(!link.ReadLine(line));
        QCOMPARE(link.BytesWritten, written);
        QCOMPARE(log.entries, (QList<QPair<QByteArray, bool>> {{"M0\n", true}}));

        // A connect starts afresh.
        link.CloseConnection();
        QVERIFY(!link.ConnectionLost);
    }

    void aControllerThatStopsSendingStillGetsEveryCommand_data()
    {
        QTest::addColumn<bool>("stillReads"); // it only shut its sending side, else it closed
        QTest::newRow("shut its sending side") << true;
        QTest::newRow("closed the socket") << false;
    }

    void aControllerThatStopsSendingStillGetsEveryCommand()
    {
        QFETCH(bool, stillReads);
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        controller->send("TS:AB 10\nES:3:0:0:0:0:0:0:Y:0\n");
        controller->serve(link);
        if (stillReads)
            controller->stopSending();
        else
            controller->hangUp();
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok);
        // What it sent before is read all the same, then the end of its
        // stream is told once, however often the windows read.
        QList<QByteArray> lines;
        QByteArray line;
        for (int i = 0; i < 20; ++i) {
            if (link.ReadLine(line))
                lines.append(line);
            QTest::qWait(1);
        }
        QCOMPARE(lines, (QList<QByteArray> {"TS:AB 10", "ES:3:0:0:0:0:0:0:Y:0"}));
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(link.ReceiveEnded);
        QVERIFY(!link.ControllerAnswers());

        if (stillReads) {
            // Not lost for writing: the stops go out, and nothing more is shown.
            QVERIFY(link.IsOpen());
            for (int i = 0; i < 5; ++i) {
                link.SendCommand(CmdEmergencyStop);
                link.SendCommand(CmdQueryTrackStatus);
            }
            controller->serve(link);
            QCOMPARE(controller->received(), QByteArray("!?TS\n").repeated(5));
            QVERIFY(dialogs.allAnswered());
            QVERIFY(!link.ConnectionLost);
            // Then it goes for good.
            controller->hangUp();
        }
        // The write that fails makes the link lost; the operator was told
        // already, so no second box comes.
        for (int i = 0; i < 20; ++i) {
            link.SendCommand(CmdEmergencyStop);
            QTest::qWait(1);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(link.ConnectionLost);
        QCOMPARE(dialogs.boxes().size(), 1);
        // A connect starts afresh.
        link.CloseConnection();
        QVERIFY(!link.ReceiveEnded);
    }

    // The ways a controller's end of the link goes, each of which the
    // operator is told of once, however the windows go on reading and
    // writing: a window that stands open and polls the controller now and
    // then, as Track Control does when nobody touches anything.
    void oneLossOfTheLinkGivesOneBox_data() { addFarEndRows(); }
    void oneLossOfTheLinkGivesOneBox()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        QFETCH(bool, stillReads);
        QVERIFY(open(transport));
        controller->serve(link);
        controller->send("TS:AB 10\n");
        controller->serve(link);
        // A command just sent: a process that ends leaves it unread.
        link.SendCommand(CmdModeOperate);
        if (goes != FarEndGoes::ProcessEnds)
            controller->serve(link);
        controller->clearReceived();
        controller->goes(goes);
        ScriptedDialogs dialogs;
        dialogs.expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok);
        QByteArray line;
        int queries = 0;
        for (int i = 0; i < 60; ++i) {
            link.ReadLine(line);
            if (i % 10 == 9) {
                link.SendCommand(CmdQueryTrackStatus);
                ++queries;
            }
            if (i == 30 && goes == FarEndGoes::StopsSendingThenCloses)
                controller->hangUp();
            QTest::qWait(1);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(dialogs.boxes().size(), 1);
        if (stillReads) {
            controller->serve(link);
            QCOMPARE(controller->received(), QByteArray(CmdQueryTrackStatus).repeated(queries));
            QVERIFY(!link.ConnectionLost);
        } else {
            QVERIFY(link.ConnectionLost);
        }
    }

    // Lines waiting, how long each takes to handle (ms on the clock), and
    // how many one reading handles.
    void aReadingTakesWhatIsWaitingWithinItsBudget_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("msPerLine");
        QTest::addColumn<int>("stopAt"); // the handler wants no more after this line (0: never)
        QTest::addColumn<int>("handled");
        QTest::newRow("nothing waiting") << 0 << 0 << 0 << 0;
        QTest::newRow("every line of a burst, when it is quick") << 5000 << 0 << 0 << 5000;
        QTest::newRow("lines of 1 ms: as many as the budget") << 50 << 1 << 0 << ControllerLink::ReadBudgetMs;
        QTest::newRow("lines of 2 ms") << 50 << 2 << 0 << (ControllerLink::ReadBudgetMs + 1) / 2;
        QTest::newRow("one line that holds the reading (a box) is still handled") << 3 << 10000 << 0 << 1;
        QTest::newRow("the handler stops at the line it waited for") << 50 << 0 << 7 << 7;
    }

    // What the windows owe when the link goes is done when a reading finds
    // the loss, before its box: once, in the order it was registered, and
    // not once it is no longer owed. The box finds the reading's lines in
    // the log (its batch ended). A controller that still reads has the
    // duties' commands while the box stands; on a lost connection they are
    // logged as not sent.
    void whatIsOwedIsDoneOnceBeforeTheBoxAboutALoss_data()
    {
        QTest::addColumn<FarEndGoes>("goes");
        QTest::newRow("it stops sending and keeps reading") << FarEndGoes::StopsSending;
        QTest::newRow("the connection is reset") << FarEndGoes::Resets;
    }

    void whatIsOwedIsDoneOnceBeforeTheBoxAboutALoss()
    {
        QFETCH(FarEndGoes, goes);
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        QStringList done;
        const ControllerLink::LossDuty first(link, [&] {
            done << QStringLiteral("first");
            link.SendCommand("!");
        });
        std::optional<ControllerLink::LossDuty> noLongerOwed;
        noLongerOwed.emplace(link, [&] { done << QStringLiteral("no longer owed"); });
        const ControllerLink::LossDuty second(link, [&] {
            done << QStringLiteral("second");
            link.SendCommand("!");
        });
        noLongerOwed.reset();
        controller->send("ES:3:0:0:0:0:0:0:Y:0\n");
        controller->serve(link);
        controller->goes(goes);

        const bool stillReads = goes == FarEndGoes::StopsSending;
        ScriptedDialogs dialogs;
        QStringList doneDuringBox;
        bool batchOpenDuringBox = true;
        QList<QPair<QByteArray, bool>> loggedDuringBox;
        QByteArray wireDuringBox;
        dialogs.expectMessageLike(MsgKind::Warning, lossWarning(Transport::Tcp, goes), MsgButtons::Ok,
            MsgResult::Ok, [&] {
                doneDuringBox = done;
                batchOpenDuringBox = log.batchOpen;
                loggedDuringBox = log.entries;
                if (stillReads) {
                    controller->serve(link);
                    wireDuringBox = controller->received();
                }
            });
        for (int i = 0; i < 50 && dialogs.boxes().isEmpty(); ++i) {
            ControllerLink::ReadWaitingLines(
                [this](QByteArray &line) { return link.ReadLine(line); }, [](const QByteArray &) { return true; });
            QTest::qWait(1);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(doneDuringBox, (QStringList {"first", "second"}));
        QVERIFY(!batchOpenDuringBox);
        QVERIFY(loggedDuringBox.contains(QPair<QByteArray, bool>("ES:3:0:0:0:0:0:0:Y:0", false)));
        QCOMPARE(loggedDuringBox.mid(loggedDuringBox.size() - 2),
            (QList<QPair<QByteArray, bool>> {{"!", true}, {"!", true}}));
        if (stillReads) {
            QVERIFY2(wireDuringBox.endsWith("!!"), wireDuringBox.constData());
            QVERIFY(log.unsent.isEmpty());
        } else {
            QCOMPARE(log.unsent, (QByteArrayList {"!", "!"}));
        }
        // Done once: whatever the link meets later, nothing more.
        for (int i = 0; i < 5; ++i) {
            link.SendCommand("?TS\n");
            QByteArray line;
            link.ReadLine(line);
        }
        QCOMPARE(done, (QStringList {"first", "second"}));
    }

    // A write the link could not make is logged as not sent: the one that
    // failed and every one after it, the text as it was given. The writes
    // that went out before, also to a controller that no longer answered,
    // are logged as sent.
    void aWriteThatFailsIsLoggedAsNotSent()
    {
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        controller->stopSending();
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Warning, NoLongerAnswers, MsgButtons::Ok);
        QByteArray line;
        for (int i = 0; i < 50 && !link.ReceiveEnded; ++i) {
            link.ReadLine(line);
            QTest::qWait(1);
        }
        QVERIFY(link.ReceiveEnded);
        link.SendCommand("PA0\nPB0\n");
        controller->serve(link);
        QVERIFY(log.unsent.isEmpty());
        controller->hangUp();
        for (int i = 0; i < 50 && !link.ConnectionLost; ++i) {
            link.SendCommand("!");
            QTest::qWait(1);
        }
        QVERIFY(link.ConnectionLost);
        link.SendCommand("M0\n");
        QCOMPARE(log.unsent, (QByteArrayList {"!", "M0\n"}));
        QCOMPARE(log.entries.constLast(), (QPair<QByteArray, bool>("M0\n", true)));
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    void aReadingTakesWhatIsWaitingWithinItsBudget()
    {
        QFETCH(int, waiting);
        QFETCH(int, msPerLine);
        QFETCH(int, stopAt);
        QFETCH(int, handled);
        FakeClock clock;
        // A line feed alone first: it is read, but handed to nobody.
        QList<QByteArray> lines;
        if (waiting > 0)
            lines.append(QByteArray());
        for (int n = 1; n <= waiting; ++n)
            lines.append("TS:AB " + QByteArray::number(n));
        QList<QByteArray> seen;
        int reads = 0;
        const int count = ControllerLink::ReadWaitingLines(
            [&](QByteArray &line) {
                if (lines.isEmpty())
                    return false;
                line = lines.takeFirst();
                ++reads;
                return true;
            },
            [&](const QByteArray &line) {
                seen.append(line);
                clock.advance(msPerLine);
                return stopAt == 0 || int(seen.size()) < stopAt;
            });
        QCOMPARE(count, reads);
        QCOMPARE(int(seen.size()), handled);
        QVERIFY(!seen.contains(QByteArray()));
        if (handled > 0)
            QCOMPARE(seen.constLast(), "TS:AB " + QByteArray::number(handled));
        // Whatever was not read waits, in order, for the next reading.
        QCOMPARE(int(lines.size()), waiting + (waiting > 0 ? 1 : 0) - reads);
    }

    // However long the communications log takes for each text, a reading
    // takes in the same lines, and the log holds the same texts in the same
    // order: the lines read, and a command a handler sent between them.
    void aReadingTakesAsManyLinesWhateverTheLogCosts_data()
    {
        QTest::addColumn<int>("logMs"); // the log's time for each text, on the clock
        QTest::newRow("a log that costs nothing") << 0;
        QTest::newRow("1 ms a text") << 1;
        QTest::newRow("3 ms a text") << 3;
        QTest::newRow("a log far slower than the budget") << 50;
    }

    void aReadingTakesAsManyLinesWhateverTheLogCosts()
    {
        QFETCH(int, logMs);
        QVERIFY(open(Transport::Tcp));
        controller->serve(link);
        QByteArray burst;
        for (int n = 1; n <= 40; ++n)
            burst += "TS:AB " + QByteArray::number(n) + '\n';
        controller->send(burst);
        controller->serve(link);
        FakeClock clock;
        // The log takes its time as it adds each text.
        class CostlyLog final : public TrafficLog
        {
        public:
            CostlyLog(FakeClock &clock, int ms)
                : clock(clock)
                , ms(ms)
            {
            }
            void LogTraffic(const QByteArray &text, bool sent) override
            {
                entries.append({text, sent});
                clock.advance(ms);
            }
            bool RxOnly() const override { return false; }
            FakeClock &clock;
            int ms;
            QList<QPair<QByteArray, bool>> entries;
        } costly(clock, logMs);
        link.setTrafficLog(&costly);
        // Each line takes 1 ms to handle; every third one sends a query.
        int handled = 0;
        const int read = ControllerLink::ReadWaitingLines([this](QByteArray &line) { return link.ReadLine(line); },
            [&](const QByteArray &) {
                ++handled;
                clock.advance(1);
                if (handled % 3 == 0)
                    link.SendCommand(CmdQueryEngine);
                return true;
            });
        QCOMPARE(read, ControllerLink::ReadBudgetMs);
        QCOMPARE(handled, ControllerLink::ReadBudgetMs);
        QList<QPair<QByteArray, bool>> expected;
        for (int n = 1; n <= handled; ++n) {
            expected.append({"TS:AB " + QByteArray::number(n), false});
            if (n % 3 == 0)
                expected.append({CmdQueryEngine, true});
        }
        QCOMPARE(costly.entries, expected);
        link.setTrafficLog(&log);
    }

    void aDeviceThatStopsReadingFailsAWriteInsteadOfHolding()
    {
        QVERIFY(open(Transport::Serial));
        controller->stallReading();
        // A write that blocked would hold the program (and this test): the
        // breaker ends such a wait, so the checks below fail instead.
        const BlockedCallBreaker breaker;
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Serial connection error: %1 (Connection timed out)").arg(ETIMEDOUT),
            MsgButtons::Ok);
        for (int i = 0; i < 5; ++i)
            link.SendCommand("AC1=0\n");
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(link.ConnectionLost);
        QCOMPARE(log.entries.size(), 5);
    }

    void sendWithWifiSetButNoSocketWarns()
    {
        ControllerLink stale;
        stale.IsWifi = true;
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: %1 (Bad file descriptor)").arg(EBADF),
            MsgButtons::Ok);
        stale.SendCommand("M0\n");
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QByteArray line = "x";
        stale.ReadLine(line);
        QCOMPARE(line, QByteArray());
    }

    void queueTakesTheFirstFreeSlotAndFlushSendsInOrder()
    {
        QVERIFY(open(Transport::Serial));
        link.QueueCommand("E3\n", 4, true);
        link.QueueCommand("S5\n", 4, true);
        link.QueueCommand("F0=1\n", 4, true);
        link.QueueCommand("AC1=0\n", 4, true);
        link.QueueCommand("lost\n", 4, false); // all four busy: dropped
        QCOMPARE(link.SlotBusy, (std::array<bool, 4> {true, true, true, true}));
        link.FlushCommandQueue();
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("E3\nS5\nF0=1\nAC1=0\n"));
        QCOMPARE(log.entries.size(), 4); // one write and one log entry per slot
        QCOMPARE(link.SlotBusy, (std::array<bool, 4> {}));
    }

    void waitingQueueTakesSlotOneEvenWhenAnotherFreesFirst()
    {
        for (int slot = 0; slot < 4; ++slot)
            link.QueueCommand("C" + QByteArray::number(slot) + '\n', 4, true);
        // Slot 2 frees first, then slot 1: the waiting command must take slot 1.
        link.QueueFlushing = true;
        QTimer::singleShot(0, [this] { link.SlotBusy[1] = false; });
        QTimer::singleShot(5, [this] { link.SlotBusy[0] = false; });
        link.QueueCommand("late\n", 4, true);
        QCOMPARE(link.SlotCommand[0], QByteArray("late\n"));
        QVERIFY(link.SlotBusy[0]);
        QVERIFY(!link.SlotBusy[1]);
    }

    void waitingQueueWithNothingFlushingSendsTheSlotsItselfInOrder()
    {
        QVERIFY(open(Transport::Tcp));
        for (int slot = 0; slot < 4; ++slot)
            link.QueueCommand("C" + QByteArray::number(slot) + '\n', 4, true);
        // No timer flushes the slots: the call must not wait for ever.
        link.QueueCommand("late\n", 4, true);
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("C0\nC1\nC2\nC3\n"));
        QCOMPARE(link.SlotBusy, (std::array<bool, 4> {true, false, false, false}));
        link.FlushCommandQueue();
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("C0\nC1\nC2\nC3\nlate\n"));
    }

    void waitingQueueReturnsWhenTheFlushingTimerGoesAway()
    {
        QVERIFY(open(Transport::Serial));
        for (int slot = 0; slot < 4; ++slot)
            link.QueueCommand("C" + QByteArray::number(slot) + '\n', 4, true);
        link.QueueFlushing = true;
        // The window that flushed the queue closes while the call waits.
        QTimer::singleShot(0, [this] { link.QueueFlushing = false; });
        link.QueueCommand("late\n", 4, true);
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("C0\nC1\nC2\nC3\n"));
        QCOMPARE(link.SlotCommand[0], QByteArray("late\n"));
        QVERIFY(link.SlotBusy[0]);
    }

    void drainRepliesSleepsUntilAnEmptyRead()
    {
        QVERIFY(open(Transport::Serial));
        FakeClock clock;
        controller->send("one\ntwo\n\nthree\n");
        controller->serve(link);
        link.DrainReplies();
        // Two lines, then the empty line stops it; "three" waits behind.
        QCOMPARE(clock.sleeps, (QList<int> {500, 500, 500}));
        QCOMPARE(link.RxBuffer, QByteArray("three\n"));
    }

    void drainRepliesWithNothingWaitingSleepsOnce()
    {
        FakeClock clock;
        ControllerLink idle;
        idle.DrainReplies();
        QCOMPARE(clock.sleeps, (QList<int> {500}));
    }

    void drainRepliesEndsWhileAControllerKeepsSending()
    {
        QVERIFY(open(Transport::Serial));
        FakeClock clock;
        // A line in every pause, for far longer than the drain may take.
        clock.onSleep = [this, &clock](int) {
            if (clock.sleeps.size() <= 100) {
                controller->send("TS:AB 0\n");
                controller->serve(link);
            }
        };
        link.DrainReplies();
        // Six pauses of 500 ms: 3 s at most.
        QCOMPARE(clock.sleeps, QList<int>(6, 500));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestControllerLink)
#include "test_controller_link.moc"
