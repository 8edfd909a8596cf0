#include "controller_link.h"
#include "engine_table.h"
#include "fake_clock.h"
#include "track_tick.h"

#include <QTest>

#include <functional>

using Track::TrackTickHost;
using Track::BroadcastAction;
using Track::TrackTick;
using Track::EngineTable;
using Link::ControllerLink;

namespace {

using Writes = QList<QByteArray>;

// The window around the tick: records every write, serves reply lines,
// and holds a speed bar and an address panel.
class FakeWindow final : public TrackTickHost
{
public:
    Writes writes;
    QList<QByteArray> replies;
    QList<QByteArray> handled; // "TS", "ES", "A", "!" followed by the line
    int position = 0;
    int maximum = 28;
    QString hint;
    int panel = 3;
    bool timerRunning = true;
    bool shown = true;
    int otherThanAccessory = 0;
    std::function<void()> onWait;
    std::function<void()> onReply; // while the error box is "open"
    std::function<void()> onStatus; // while a status line is handled
    int waits = 0;

    void SendCommand(const QByteArray &text) override { writes.append(text); }
    // An empty entry stands for a tick's end: nothing more has arrived yet.
    bool ReadLine(QByteArray &line) override
    {
        line = replies.isEmpty() ? QByteArray() : replies.takeFirst();
        return !line.isEmpty();
    }
    int SpeedPosition() const override { return position; }
    void SetSpeedPosition(int p) override { position = std::clamp(p, -maximum, maximum); }
    int SpeedMaximum() const override { return maximum; }
    void SetSpeedHint(const QString &text) override { hint = text; }
    int PanelAddress() const override { return panel; }
    void TrackStatusLine(const QByteArray &line) override
    {
        handled.append("TS " + line);
        if (onStatus)
            onStatus();
    }
    void EngineStatusLine(const QByteArray &line) override { handled.append("ES " + line); }
    void AnalogSpeedLine(const QByteArray &line) override { handled.append("A " + line); }
    void ControllerError(const QByteArray &line) override
    {
        handled.append("! " + line);
        if (onReply)
            onReply();
    }
    void QueuedOtherThanAccessory() override { ++otherThanAccessory; }
    bool TimerRunning() const override { return timerRunning; }
    bool WindowShown() const override { return shown; }
    void WaitForEvents() override
    {
        // A wait nothing ends: stop the timer so the queue gives up waiting.
        if (++waits >= 100) {
            timerRunning = false;
            QFAIL("the wait for a slot does not end");
        }
        if (onWait)
            onWait();
    }

    Writes take()
    {
        const Writes taken = writes;
        writes.clear();
        return taken;
    }
};

class TestTrackTick : public QObject
{
    Q_OBJECT

private:
    FakeWindow window;
    EngineTable engines;
    std::unique_ptr<TrackTick> tick;

    // A window just shown, its first tick (selection and query) done.
    void settle()
    {
        tick->Shown();
        tick->Run();
        window.take();
    }

private slots:
    void init()
    {
        window = FakeWindow();
        engines.Reset();
        tick = std::make_unique<TrackTick>(window, engines);
    }

    void firstTickAfterShowSelectsAndQueriesThePanelEngine()
    {
        tick->Shown();
        QCOMPARE(tick->LastDirection, TrackTick::NoDirection);
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E3\n", "Q"}));
        QCOMPARE(tick->SelectedEngine, TEngineAddress(3));
        tick->Run();
        QCOMPARE(window.take(), Writes {});
    }

    void reselectionSendsThePendingStepLetterOnce_data()
    {
        QTest::addColumn<char>("mode");
        QTest::addColumn<Writes>("expected");
        QTest::newRow("pending 128") << 'j' << Writes {"E45\n", "J", "Q"};
        QTest::newRow("pending 28") << 'y' << Writes {"E45\n", "Y", "Q"};
        QTest::newRow("already sent") << 'J' << Writes {"E45\n", "Q"};
        QTest::newRow("not set") << 'X' << Writes {"E45\n", "Q"};
    }

    void reselectionSendsThePendingStepLetterOnce()
    {
        QFETCH(char, mode);
        QFETCH(Writes, expected);
        settle();
        tick->QueueTrackCommand("AC17=1\n");
        window.panel = 45;
        engines.SetSpeedStepMode(45, mode);
        tick->SelectedEngine = 0; // the operator chose engine 45
        tick->Run();
        // Each its own write, before the queued slots.
        expected.append("AC17=1\n");
        QCOMPARE(window.take(), expected);
        QCOMPARE(engines.SpeedStepMode(45), char(QChar::fromLatin1(mode).toUpper().toLatin1()));
        tick->SelectedEngine = 0;
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E45\n", "Q"}));
    }

    void speedSequenceSendsDirectionOnlyWhenItChanges()
    {
        settle();
        const QList<std::pair<int, Writes>> steps {
            {5, {">", ">", "S5\n"}},
            {9, {"S9\n"}},
            {0, {"0", "0"}},
            {-3, {"<", "<", "S3\n"}},
            {-3, {}},
            {4, {">", ">", "S4\n"}},
        };
        for (const auto &[position, expected] : steps) {
            window.position = position;
            tick->Run();
            QCOMPARE(window.take(), expected);
            QCOMPARE(tick->LastSpeed, position);
        }
        QCOMPARE(window.hint, QStringLiteral("SPEED 4, STEPS 28"));
        window.maximum = 126;
        window.position = -100;
        tick->Run();
        QCOMPARE(window.hint, QStringLiteral("SPEED 100, STEPS 128"));
    }

    void statusQueryOnEveryTenthQuietTick()
    {
        settle(); // one tick counted
        QList<int> queries;
        for (int n = 2; n <= 30; ++n) {
            tick->Run();
            if (window.take().contains("?TS\n"))
                queries.append(n);
        }
        QCOMPARE(queries, (QList<int> {10, 20, 30}));
    }

    void broadcastsGoTwiceAndSkipTheStatusQuery_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<char>("directionAfter");
        QTest::newRow("stop all") << int(BroadcastAction::StopAll) << QByteArray("H") << '>';
        QTest::newRow("emergency stop") << int(BroadcastAction::EStopAll) << QByteArray("!") << '>';
        QTest::newRow("DCC reset") << int(BroadcastAction::DCCReset) << QByteArray("X") << TrackTick::NoDirection;
    }

    void broadcastsGoTwiceAndSkipTheStatusQuery()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, character);
        QFETCH(char, directionAfter);
        settle();
        window.position = 10;
        tick->Run();
        window.take();
        for (int n = 0; n < 7; ++n)
            tick->Run(); // the tenth tick comes next
        QCOMPARE(tick->StatusCounter, 9);
        tick->QueueTrackCommand("PA1\n");
        tick->RequestAction(BroadcastAction(action));
        tick->Run();
        // No "0", no status query, and the queued slot still goes out.
        QCOMPARE(window.take(), (Writes {character, character, "PA1\n"}));
        QCOMPARE(window.position, 0);
        QCOMPARE(tick->LastSpeed, 0);
        QCOMPARE(tick->PendingAction, BroadcastAction::None);
        QCOMPARE(tick->LastDirection, directionAfter);
        tick->Run();
        QCOMPARE(window.take(), Writes {"?TS\n"});
    }

    void aLaterRequestReplacesAnEarlierOne()
    {
        settle();
        tick->RequestAction(BroadcastAction::StopAll);
        tick->RequestAction(BroadcastAction::EStopAll);
        tick->Run();
        QCOMPARE(window.take(), (Writes {"!", "!"}));
    }

    void theSpeedReachesThePanelEngineAfterAnEngineWindowCommand()
    {
        settle();
        QVERIFY(tick->SendEngineCommand(7, "F1=1\n", false));
        tick->Run();
        QCOMPARE(window.take(), Writes {"E7\nF1=1\n"});
        window.position = 5;
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E3\n", ">", ">", "S5\n"}));
        window.position = 6;
        tick->Run();
        QCOMPARE(window.take(), Writes {"S6\n"});
    }

    void slotsGoInOrderAfterTheReselection()
    {
        settle();
        tick->QueueTrackCommand("PA1\n");
        tick->QueueTrackCommand("PB1\n");
        QVERIFY(tick->SlotsFull());
        tick->Run();
        QCOMPARE(window.take(), (Writes {"PA1\n", "PB1\n"}));
        QCOMPARE(tick->PendingFlag, (std::array<bool, 2> {false, false}));
        // The texts stay; only the flags clear.
        QCOMPARE(tick->PendingCommand[0], QByteArray("PA1\n"));
    }

    void engineCommandsWithoutWaiting()
    {
        settle();
        // One slot full: the command takes the free one.
        tick->QueueTrackCommand("PA1\n");
        QVERIFY(tick->SendEngineCommand(7, "F1=1\n", false));
        QVERIFY(tick->SlotsFull());
        // Both full: refused, nothing queued.
        QVERIFY(!tick->SendEngineCommand(7, "F2=1\n", false));
        QCOMPARE(tick->WaitingCount(), 0);
        tick->Run();
        QCOMPARE(window.take(), (Writes {"PA1\n", "E7\nF1=1\n"}));
        // The next command for the same engine goes alone.
        QVERIFY(tick->SendEngineCommand(7, "F2=1\n", false));
        QVERIFY(tick->SendEngineCommand(8, "Q", false));
        tick->Run();
        QCOMPARE(window.take(), (Writes {"F2=1\n", "E8\nQ"}));
        QCOMPARE(window.otherThanAccessory, 4);
    }

    void aWaitingCallerReturnsOnceATickFreedASlot()
    {
        settle();
        tick->QueueTrackCommand("PA1\n");
        tick->QueueTrackCommand("PB1\n");
        window.onWait = [this] { tick->Run(); };
        QVERIFY(tick->SendEngineCommand(9, "F0=1\n", true));
        QCOMPARE(window.waits, 1);
        QCOMPARE(window.take(), (Writes {"PA1\n", "PB1\n"}));
        tick->Run();
        QCOMPARE(window.take(), Writes {"E9\nF0=1\n"});
    }

    void noWaitWhileTheTimerIsStopped()
    {
        settle();
        tick->QueueTrackCommand("PA1\n");
        tick->QueueTrackCommand("PB1\n");
        window.timerRunning = false;
        tick->QueueTrackCommand("PA0\n");
        // The slots went out themselves, in order; the new text waits in a slot.
        QCOMPARE(window.waits, 0);
        QCOMPARE(window.take(), (Writes {"PA1\n", "PB1\n"}));
        QVERIFY(tick->PendingFlag[0]);
        QCOMPARE(tick->PendingCommand[0], QByteArray("PA0\n"));
        window.timerRunning = true;
        tick->Run();
        QCOMPARE(window.take(), Writes {"PA0\n"});
    }

    void noWaitInsideATick()
    {
        // A message box of the tick lets an engine window's timer in; what
        // it queues must not wait for the tick it is inside of.
        settle();
        window.replies.append("!bad");
        window.onReply = [this] {
            tick->QueueTrackCommand("AC1=1\n");
            tick->QueueTrackCommand("AC2=1\n");
            tick->QueueTrackCommand("AC3=1\n");
        };
        tick->Run();
        QCOMPARE(window.waits, 0);
        QCOMPARE(window.take(), (Writes {"AC1=1\n", "AC2=1\n"}));
        QVERIFY(!tick->InTick());
        tick->Run();
        QCOMPARE(window.take(), Writes {"AC3=1\n"});
    }

    void commandsKeepTheirOrderAcrossNestedWaits()
    {
        // F3 on, off, on: the second waits, and while it waits the third
        // click comes in and waits too; the wire sees them in click order.
        settle();
        tick->SendToSelectedEngine("F3=1\n"); // selected already: one slot
        tick->QueueTrackCommand("PA1\n");
        int round = 0;
        window.onWait = [this, &round] {
            ++round;
            if (round == 1)
                tick->SendToSelectedEngine("F3=1\n"); // nested: joins the line after "F3=0"
            else
                tick->Run();
        };
        tick->SendToSelectedEngine("F3=0\n");
        while (tick->PendingFlag[0] || tick->PendingFlag[1] || tick->WaitingCount() > 0)
            tick->Run();
        Writes sent = window.take();
        sent.removeAll("?TS\n");
        QCOMPARE(sent, (Writes {"F3=1\n", "PA1\n", "F3=0\n", "F3=1\n"}));
    }

    void aSelectionAndItsCommandStayTogether()
    {
        settle();
        window.panel = 5; // the panel shows engine 5; engine 3 is selected
        tick->QueueTrackCommand("PA1\n");
        tick->QueueTrackCommand("PB1\n");
        int round = 0;
        window.onWait = [this, &round] {
            if (++round == 1)
                QVERIFY(tick->SendEngineCommand(7, "F1=1\n", true)); // an engine window meanwhile
            else
                tick->Run();
        };
        tick->SendToSelectedEngine("F4=1\n");
        while (tick->PendingFlag[0] || tick->PendingFlag[1] || tick->WaitingCount() > 0)
            tick->Run();
        Writes sent = window.take();
        sent.removeAll("?TS\n");
        QCOMPARE(sent, (Writes {"PA1\n", "PB1\n", "E5\n", "F4=1\n", "E7\nF1=1\n"}));
    }

    void aQueuedCommandReachesItsEngineAfterTheOperatorChoseAnother()
    {
        settle();
        QVERIFY(tick->SendEngineCommand(7, "F1=1\n", false));
        tick->Run();
        window.take();
        QVERIFY(tick->SendEngineCommand(7, "F2=1\n", false)); // for 7, without a selection
        window.panel = 4;
        tick->SelectedEngine = 0; // the operator chose engine 4
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E4\n", "Q", "E7\n", "F2=1\n"}));
        // The panel's next command selects the panel's engine again.
        tick->SendToSelectedEngine("F0=1\n");
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E4\n", "F0=1\n"}));
    }

    void sendToSelectedEngineQueuesTheSelectionFirst()
    {
        settle();
        window.panel = 45;
        engines.SetSpeedStepMode(45, 'j');
        // Three texts for two slots: the caller waits one tick.
        window.onWait = [this] { tick->Run(); };
        tick->SendToSelectedEngine("F3=1\n");
        QCOMPARE(window.waits, 1);
        QCOMPARE(window.take(), (Writes {"E45\n", "JQ"}));
        QCOMPARE(tick->SelectedEngine, TEngineAddress(45));
        tick->Run();
        QCOMPARE(window.take(), Writes {"F3=1\n"});
        QCOMPARE(engines.SpeedStepMode(45), 'J');
        tick->SendToSelectedEngine("F3=0\n");
        tick->Run();
        QCOMPARE(window.take(), Writes {"F3=0\n"});
    }

    void aPanelCommandWhileAReselectionIsDueFollowsItsQuery()
    {
        settle();
        window.panel = 4;
        tick->SelectedEngine = 0; // the operator chose engine 4
        tick->SendToSelectedEngine("F3=1\n");
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E4\n", "Q", "F3=1\n"}));
        QCOMPARE(tick->SelectedEngine, TEngineAddress(4));
    }

    void aDueSelectionStaysDueWhenAnEngineWindowSends()
    {
        settle();
        window.panel = 4;
        tick->SelectedEngine = 0; // the operator chose engine 4
        QVERIFY(tick->SendEngineCommand(7, "F1=0\n", true));
        tick->Run();
        // The panel's engine is selected and queried all the same.
        QCOMPARE(window.take(), (Writes {"E4\n", "Q", "E7\nF1=0\n"}));
        // The panel's next command goes to the panel's engine.
        tick->SendToSelectedEngine("F3=1\n");
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E4\n", "F3=1\n"}));
    }

    void stopsWhileNoTickRunsGoOutAtOnce_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("insideTick");
        QTest::addColumn<Writes>("writes");
        const struct
        {
            const char *request;
            Writes stop;
        } requests[] = {
            {"engine window stop", {"E7\n00"}},
            {"emergency stop", {"!", "!"}},
            {"stop all", {"H", "H"}},
            {"DCC reset", {"X", "X"}},
            {"track power off", {"PA0\nPB0\n"}},
            {"engine stop", {"00"}},
            {"engine window speed", {"E7\n>>S5\n"}},
        };
        for (const auto &row : requests) {
            // What was queued before goes first, then the stop.
            QTest::addRow("%s, timer stopped", row.request)
                << row.request << false << (Writes {"PA1\n"} + row.stop);
            QTest::addRow("%s, in a tick's message box", row.request)
                << row.request << true << (Writes {"PA1\n"} + row.stop);
        }
    }

    void stopsWhileNoTickRunsGoOutAtOnce()
    {
        QFETCH(QString, request);
        QFETCH(bool, insideTick);
        QFETCH(Writes, writes);
        settle();
        tick->QueueTrackCommand("PA1\n");
        const auto make = [this, request] {
            if (request == QLatin1String("engine window stop"))
                QVERIFY(tick->SendEngineCommand(7, "00", true));
            else if (request == QLatin1String("engine window speed"))
                QVERIFY(tick->SendEngineCommand(7, ">>S5\n", false));
            else if (request == QLatin1String("emergency stop"))
                tick->RequestAction(BroadcastAction::EStopAll);
            else if (request == QLatin1String("stop all"))
                tick->RequestAction(BroadcastAction::StopAll);
            else if (request == QLatin1String("DCC reset"))
                tick->RequestAction(BroadcastAction::DCCReset);
            else if (request == QLatin1String("track power off"))
                tick->QueueStop("PA0\nPB0\n");
            else
                tick->QueueStop("00");
        };
        if (insideTick) {
            window.replies.append("!bad");
            window.onReply = make;
            tick->Run();
        } else {
            window.timerRunning = false;
            make();
        }
        QCOMPARE(window.take(), writes);
        QCOMPARE(window.waits, 0);
        // Nothing of it is left for the next tick.
        window.timerRunning = true;
        tick->Run();
        QCOMPARE(window.take(), Writes {});
    }

    void withFullSlotsAndNoTickEverythingGoesOutInOrder()
    {
        settle();
        tick->QueueTrackCommand("PA1\n");
        tick->QueueTrackCommand("PB1\n");
        window.timerRunning = false;
        // Not refused for the full slots: they go out first.
        QVERIFY(tick->SendEngineCommand(8, ">>S3\n", false));
        tick->RequestAction(BroadcastAction::EStopAll);
        QCOMPARE(window.take(), (Writes {"PA1\n", "PB1\n", "E8\n>>S3\n", "!", "!"}));
    }

    void aStopSentAtOnceGoesAfterADueSelection()
    {
        settle();
        window.position = 5;
        tick->Run();
        window.take();
        // The operator chose engine 4, then a tool window stopped the timer.
        window.panel = 4;
        tick->SelectedEngine = 0;
        window.timerRunning = false;
        tick->QueueStop("00");
        QCOMPARE(window.take(), (Writes {"E4\n", "Q", "00"}));
        QCOMPARE(tick->SelectedEngine, TEngineAddress(4));
        QCOMPARE(tick->WireEngine(), 4);
        // With no selection due, the stop goes to the engine selected.
        tick->QueueStop("00");
        QCOMPARE(window.take(), Writes {"00"});
    }

    void aHiddenWindowKeepsItsQueueAndActionForTheNextShow()
    {
        settle();
        window.shown = false;
        window.timerRunning = false;
        tick->RequestAction(BroadcastAction::StopAll);
        QVERIFY(tick->SendEngineCommand(7, "00", true));
        QVERIFY(window.take().isEmpty());
        window.shown = true;
        window.timerRunning = true;
        tick->Shown();
        tick->Run();
        QCOMPARE(window.take(), (Writes {"H", "H", "E3\n", "Q", "E7\n00"}));
    }

    void aStatusAskedForBeforeACommandDoesNotUndoIt()
    {
        settle(); // engine 3 selected and queried
        QCOMPARE(tick->EngineStatusArrived(3).functions, 0u);
        window.panel = 4;
        tick->SelectedEngine = 0; // the operator chose engine 4
        tick->SendToSelectedEngine("F3=1\n");
        window.position = 5;
        tick->Run();
        QCOMPARE(window.take(), (Writes {"E4\n", "Q", "F3=1\n", ">", ">", "S5\n"}));
        // Another engine's status, and a window's query of another engine, count for nothing.
        QVERIFY(tick->SendEngineCommand(7, "Q", false));
        tick->Run();
        QCOMPARE(tick->EngineStatusArrived(7).functions, 0u);
        // The answer to "Q" shows engine 4 before "F3=1" and "S5".
        TrackTick::StaleStatus stale = tick->EngineStatusArrived(4);
        QCOMPARE(stale.functions, 1u << 3);
        QVERIFY(stale.speed);
        // One asked for afterwards shows them.
        tick->SendToEngineNow(4, "Q");
        stale = tick->EngineStatusArrived(4);
        QCOMPARE(stale.functions, 0u);
        QVERIFY(!stale.speed);
        // A reset that goes out after a query stops the engine and switches
        // off every function, whichever engine is selected.
        tick->SendToEngineNow(4, "Q");
        QVERIFY(tick->SendEngineCommand(7, "F1=1\n", false));
        tick->RequestAction(BroadcastAction::DCCReset);
        tick->Run();
        stale = tick->EngineStatusArrived(4);
        QCOMPARE(stale.functions, (1u << 29) - 1);
        QVERIFY(stale.speed);
    }

    void accessoryCommandsAloneKeepTheLearnSetupAvailable()
    {
        settle();
        tick->QueueTrackCommand("AC7=1\nAC7=0\n");
        QCOMPARE(window.otherThanAccessory, 0);
        tick->QueueTrackCommand("PQ000000\n");
        QCOMPARE(window.otherThanAccessory, 1);
    }

    void everyLineWaitingIsHandledByPrefixInOrder()
    {
        settle();
        window.replies = {"TS:AB 10", "ES:3:0:0:0:0:0:0:Y:0", "AY:3:4", "AJ:3:4", "!oops", "CV1=3", "OK", {},
            "TS:AB 20"};
        tick->Run();
        QCOMPARE(window.handled,
            (QList<QByteArray> {"TS TS:AB 10", "ES ES:3:0:0:0:0:0:0:Y:0", "A AY:3:4", "A AJ:3:4", "! !oops"}));
        tick->Run();
        QCOMPARE(window.handled.last(), QByteArray("TS TS:AB 20"));
    }

    void aTickReadsEveryLineWaitingWithinItsBudget()
    {
        FakeClock clock;
        settle();
        // A burst that is quick to handle is read whole in one tick.
        for (int n = 1; n <= 5000; ++n)
            window.replies.append("TS:AB " + QByteArray::number(n));
        tick->Run();
        QCOMPARE(window.handled.size(), 5000);
        QCOMPARE(window.handled.last(), QByteArray("TS TS:AB 5000"));
        // Lines that take a millisecond each: a tick ends with its budget,
        // and the next one goes on where it stopped.
        window.handled.clear();
        window.onStatus = [&clock] { clock.advance(1); };
        for (int n = 1; n <= 12; ++n)
            window.replies.append("TS:AB " + QByteArray::number(n));
        tick->Run();
        QCOMPARE(window.handled.size(), ControllerLink::ReadBudgetMs);
        tick->Run();
        tick->Run();
        QCOMPARE(window.handled.size(), 12);
        QCOMPARE(window.handled.last(), QByteArray("TS TS:AB 12"));
    }

    void anUnansweredQueryIsGivenUpAfterAFewTicks()
    {
        settle(); // "E3" and a "Q" that is never answered
        tick->SendToSelectedEngine("F3=1\n");
        tick->Run();
        // Within the bound a status is the answer to that old query: it
        // shows F3 as it was before the command.
        QCOMPARE(tick->EngineStatusArrived(3).functions, 1u << 3);
        // Once the bound has passed, the query is given up: a status after
        // a later query and command is the controller's word.
        settle();
        tick->SendToSelectedEngine("F3=1\n");
        for (int n = 0; n < TrackTick::QueryAnswerTicks; ++n)
            tick->Run();
        tick->SendToEngineNow(3, "Q");
        QCOMPARE(tick->EngineStatusArrived(3).functions, 0u);
        // With no query awaited, a status is the controller's word too.
        tick->SendToSelectedEngine("F4=1\n");
        tick->Run();
        QCOMPARE(tick->EngineStatusArrived(3).functions, 0u);
        // A query answered in time still keeps what was sent after it.
        tick->SendToEngineNow(3, "Q");
        tick->SendToSelectedEngine("F5=1\n");
        tick->Run();
        for (int n = 0; n < TrackTick::QueryAnswerTicks - 2; ++n)
            tick->Run();
        QCOMPARE(tick->EngineStatusArrived(3).functions, 1u << 5);
    }

    void sendToEngineNowSelectsOnlyWhenNeeded()
    {
        settle();
        tick->SendToEngineNow(3, "Q");
        QCOMPARE(window.take(), Writes {"Q"});
        QVERIFY(tick->SendEngineCommand(7, "F1=1\n", false));
        tick->Run();
        window.take();
        tick->SendToEngineNow(3, "Q");
        QCOMPARE(window.take(), (Writes {"E3\n", "Q"}));
        QCOMPARE(tick->WireEngine(), 3);
        QCOMPARE(tick->SelectedEngine, TEngineAddress(3));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestTrackTick)
#include "test_track_tick.moc"
