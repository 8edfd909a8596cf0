/*
 * Tests the service-mode command path against a fake clock and scripted reply lines, with no
 * window. init replaces the path and points its send, readLine, handleReply, timerRunning and
 * processEvents hooks at plain lists and a tick counter. As a result, each pass of a wait's event
 * processing runs one Tick, as the window's timer would. The tests cover the status-query cadence,
 * the per-tick read budget, reply matching, timeouts, and how a stopped timer ends waits and
 * queueing.
 */
#include "controller_link.h"
#include "fake_clock.h"
#include "sm_command_path.h"
#include "sm_replies.h"

#include <QTest>

#include <deque>

using Service::ServiceReply;
using Service::ServiceCommandPath;

namespace {

// The command path with a stand-in for the window: each pass of a wait's
// event processing runs one tick, as the window's timer would; replies are
// lines the test lets arrive after a number of ticks.
class TestSmCommandPath : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> clock;
    ServiceCommandPath path;
    QList<QByteArray> wire;
    std::deque<QByteArray> incoming; // lines in order of arrival; an empty entry ends a tick's lines
    QList<QByteArray> handled;
    bool timerOn = true;
    int ticks = 0;
    std::function<void()> afterTick;

    void tick()
    {
        ++ticks;
        // afterTick runs after the path's tick, so a test can change state between ticks, for
        // example by stopping the timer.
        path.Tick();
        if (afterTick)
            afterTick();
    }

    // Replies arriving: nothing for `silentTicks` ticks, then the line.
    void replyAfter(int silentTicks, const QByteArray &line)
    {
        // Each empty entry makes readLine return false and ends one tick's reading. replyAfter(3,
        // line) therefore lets three reading ticks pass empty before the line is read.
        for (int i = 0; i < silentTicks; ++i)
            incoming.push_back({});
        incoming.push_back(line);
    }

    // Drops the status query the path sends on its own, so comparisons see only the commands a
    // test issued.
    QList<QByteArray> commandsOnly() const
    {
        QList<QByteArray> out;
        for (const QByteArray &w : wire) {
            if (w != "?TS\n")
                out << w;
        }
        return out;
    }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        // A fresh path restarts counters such as StatusTicks for each test.
        path = ServiceCommandPath();
        wire.clear();
        incoming.clear();
        handled.clear();
        timerOn = true;
        ticks = 0;
        afterTick = nullptr;
        path.send = [this](const QByteArray &text) { wire << text; };
        path.readLine = [this](QByteArray &line) {
            line.clear();
            if (incoming.empty())
                return false;
            line = incoming.front();
            incoming.pop_front();
            // An empty entry is consumed but reported as no line, which is how a tick's lines are
            // split.
            return !line.isEmpty();
        };
        path.handleReply = [this](const QByteArray &line) {
            handled << line;
            const ServiceReply reply = ParseServiceReply(line);
            if (reply.cv)
                path.NoteCVReply(reply.cv->cv, reply.cv->value);
        };
        path.timerRunning = [this] { return timerOn; };
        // Ticks only while the timer is on, so stopping the timer also stops progress inside
        // waits.
        path.processEvents = [this] {
            if (timerOn)
                tick();
        };
    }

    void cleanup() { clock.reset(); }

    // Seven ticks send nothing. The eighth sends the status query before the pending command,
    // frees the slot and zeroes StatusTicks. Eight more ticks add only one more query, giving
    // three entries.
    void everyEighthTickQueriesTheStatusBeforeThePendingCommand()
    {
        for (int i = 0; i < 7; ++i)
            path.Tick();
        QVERIFY(wire.isEmpty());
        path.PendingCommand = "RV1\n";
        path.CommandPending = true;
        path.Tick();
        QCOMPARE(wire, (QList<QByteArray> {"?TS\n", "RV1\n"}));
        QVERIFY(!path.CommandPending);
        QCOMPARE(path.StatusTicks, 0);
        for (int i = 0; i < 8; ++i)
            path.Tick();
        QCOMPARE(wire.size(), 3);
    }

    void aTickReadsEveryLineWaitingWithinItsBudget()
    {
        // The empty entry splits the lines: the first tick handles two and the second handles the
        // third.
        incoming = {"OK", "CV1=3", {}, "CV2=4"};
        path.Tick();
        QCOMPARE(handled, (QList<QByteArray> {"OK", "CV1=3"}));
        path.Tick();
        QCOMPARE(handled, (QList<QByteArray> {"OK", "CV1=3", "CV2=4"}));

        handled.clear();
        for (int n = 0; n < 3000; ++n)
            incoming.push_back("OK");
        path.Tick();
        QCOMPARE(handled.size(), 3000);

        // Lines that take 2 ms each to handle: a tick ends with its budget.
        handled.clear();
        const auto handle = path.handleReply;
        path.handleReply = [this, handle](const QByteArray &line) {
            handle(line);
            // Charging 2 ms per line exhausts the budget. With a 10 ms budget the first tick
            // handles lines at 0, 2, 4, 6 and 8 ms, which is 5 lines, or (10 + 1) / 2.
            clock->advance(2);
        };
        for (int n = 0; n < 10; ++n)
            incoming.push_back("OK");
        path.Tick();
        QCOMPARE(handled.size(), (Link::ControllerLink::ReadBudgetMs + 1) / 2);
        // The remaining lines finish over later ticks, so none are lost.
        for (int n = 0; n < 4; ++n)
            path.Tick();
        QCOMPARE(handled.size(), 10);
    }

    void aReadEndsWithItsReply()
    {
        replyAfter(3, "CV29=35");
        // The wait ends as soon as the CV29 reply is read, far short of its timeout.
        path.SendAndWait("RV29", 3200);
        QCOMPARE(commandsOnly(), QList<QByteArray> {"RV29\n"});
        QVERIFY(path.ReplyReceived);
        QCOMPARE(path.LastCVValue, 35);
        QVERIFY(!path.Busy);
        QVERIFY(clock->elapsed < 100);
    }

    void timeOuts_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("timeout");
        // One row per kind of command, each with its own timeout.
        QTest::newRow("cv read") << QByteArray("RV1") << 3200;
        QTest::newRow("long address read") << QByteArray("RV17") << 3000;
        QTest::newRow("write") << QByteArray("WV3=5") << 300;
        QTest::newRow("overload reset") << QByteArray("OLRST") << 100;
    }

    void timeOuts()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, timeout);
        path.SendAndWait(command, timeout);
        QCOMPARE(commandsOnly(), QList<QByteArray> {command + '\n'});
        QVERIFY(!path.ReplyReceived);
        QVERIFY(!path.Busy);
        // With no reply, the wait must outlast its timeout but overrun it by at most two wait
        // steps.
        QVERIFY2(clock->elapsed > timeout, qPrintable(QString::number(clock->elapsed)));
        QVERIFY2(clock->elapsed <= timeout + 2 * ServiceCommandPath::WaitStepMs,
            qPrintable(QString::number(clock->elapsed)));
        // Every wait slept through the clock seam, in short steps.
        for (int ms : clock->sleeps)
            QCOMPARE(ms, ServiceCommandPath::WaitStepMs);
    }

    void noTimeOutWaitsOnlyUntilTheTimerSentIt()
    {
        // A zero timeout returns after the one tick that puts the command on the wire, without
        // sleeping.
        path.SendAndWait("PA1", 0);
        QCOMPARE(wire, QList<QByteArray> {"PA1\n"});
        QCOMPARE(ticks, 1);
        QCOMPARE(clock->elapsed, 0);
    }

    void anEmptyCommandWaitsForNothing()
    {
        // An empty command sends nothing and runs no tick.
        path.SendAndWait({}, 3200);
        QVERIFY(wire.isEmpty());
        QCOMPARE(ticks, 0);
    }

    void aWriteIsNotEndedByOk()
    {
        // The OK arrives at once, yet the write still runs to its 300 ms timeout.
        replyAfter(0, "OK");
        path.SendAndWait("WV3=5", 300);
        QVERIFY(!path.ReplyReceived);
        QVERIFY(clock->elapsed > 300);
    }

    void onlyTheReplyForTheCvAskedCounts()
    {
        // A line left over from an earlier read must not pass for this one.
        path.LastCVValue = 0;
        // The CV17 line is handled, but only the reply for CV18 sets ReplyReceived and
        // LastCVValue.
        replyAfter(0, "CV17=195");
        replyAfter(1, "CV18=232");
        path.SendAndWait("RV18", 3000);
        QVERIFY(path.ReplyReceived);
        QCOMPARE(path.LastCVValue, 232);
        QCOMPARE(handled, (QList<QByteArray> {"CV17=195", "CV18=232"}));
    }

    void aStoppedTimerEndsEveryWait()
    {
        // With the timer stopped, no tick can ever send, so the wait returns at once.
        timerOn = false;
        path.SendAndWait("RV1", 3200);
        QVERIFY(wire.isEmpty());
        QVERIFY(!path.CommandPending); // withdrawn: it cannot go out later
        QVERIFY(!path.Busy);
        QCOMPARE(clock->elapsed, 0);
    }

    void theTimerStoppingDuringTheReplyWaitEndsIt()
    {
        // The timer stops after the third tick. The wait ends there without a reply, well before
        // its timeout.
        afterTick = [this] {
            if (ticks == 3)
                timerOn = false;
        };
        path.SendAndWait("RV1", 3200);
        QCOMPARE(commandsOnly(), QList<QByteArray> {"RV1\n"});
        QVERIFY(!path.ReplyReceived);
        QCOMPARE(ticks, 3);
        QVERIFY(clock->elapsed < 3200);
    }

    void aQueuedCommandWaitsForTheSlotToFree()
    {
        // The slot is taken by PA0. Queueing waits until a tick sends PA0, then puts PB1 in the
        // slot unsent and returns true.
        path.PendingCommand = "PA0\n";
        path.CommandPending = true;
        QVERIFY(path.QueueServiceCommand("PB1"));
        QCOMPARE(wire, QList<QByteArray> {"PA0\n"});
        QCOMPARE(path.PendingCommand, QByteArray("PB1\n"));
        QVERIFY(path.CommandPending);
    }

    void aQueuedCommandGivesUpWhenTheTimerStopsFirst()
    {
        path.PendingCommand = "PA0\n";
        path.CommandPending = true;
        // With the timer stopped the slot never frees, so queueing returns false and leaves PA0 in
        // place.
        timerOn = false;
        QVERIFY(!path.QueueServiceCommand("PB1"));
        QCOMPARE(path.PendingCommand, QByteArray("PA0\n"));
    }
};

} // namespace

// Runs the tests under a non-GUI application, since no window is used.
QTEST_GUILESS_MAIN(TestSmCommandPath)
#include "test_sm_command_path.moc"
