/*
 * Tests the timetable window against a scripted controller on a fake clock. The window's real
 * timer is set to a day, and init hooks the clock's sleep: every sleep of the program serves the
 * controller, delivers the 50 ms ticks by calling TimerTimer directly, and runs actions scheduled
 * with at(). A Recorder sits between the link and the fixture's recorder and keeps each sent
 * command with its fake time. A test shows the window, sets a table, schedules clicks or
 * controller failures, then calls run(), which returns only after the run ended. It then compares
 * the writes, the status bar and the dialogs. cleanup fails the test if an expected dialog went
 * unanswered.
 */
#include "commdiag.h"
#include "commport.h"
#include "eng_event.h"
#include "point_event.h"
#include "time_table.h"
#include "ui_time_table.h"
#include "window_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Link::TrafficLog;
using Link::ControllerLink;
using Timetable::TimetableEvent;

namespace {

const QByteArray Version = WindowFixture::DefaultVersion;
// The version of a controller with one output. The tests expect only output A to be switched for
// it, and panel 1 to show neither green nor red.
const QByteArray OneOutput = "Vorlok V2.1-PI06-OP1";
// The warning the link gives when the scripted controller stops sending.
const QString NoLongerAnswers = QStringLiteral("Vorlok Wifi connection error: the controller no longer answers");

// One write of the link, with the fake time at which it was made.
struct Write
{
    // The fake clock's elapsed time at the moment of the write.
    qint64 at;
    QByteArray text;
};

// Records every command the link sends, one entry per send, with the fake
// time of the send (also one the link could not write), and passes
// everything on to the fixture's recorder, the batches of a reading too.
class Recorder final : public TrafficLog
{
public:
    // Keeps references to the clock and to the forward log, so both must outlive its use as the
    // link's traffic log. cleanup hands the link back to the fixture's recorder before either
    // goes.
    Recorder(const FakeClock &clock, TrafficLog *forward)
        : clock(clock)
        , forward(forward)
    {
    }
    void LogTraffic(const QByteArray &text, bool sent) override
    {
        // Only sent traffic is recorded; received lines are only forwarded.
        if (sent)
            writes.append({clock.elapsed, text});
        forward->LogTraffic(text, sent);
    }
    void LogUnsent(const QByteArray &text) override
    {
        // A command the link could not write is recorded like a sent one, so tests see what the
        // run tried after the controller went.
        writes.append({clock.elapsed, text});
        forward->LogUnsent(text);
    }
    bool RxOnly() const override { return false; }
    void BeginBatch() override { forward->BeginBatch(); }
    void EndBatch() override { forward->EndBatch(); }

    QList<QByteArray> texts(qsizetype from = 0) const
    {
        // The texts from index from on, without their times.
        QList<QByteArray> result;
        for (qsizetype i = from; i < writes.size(); ++i)
            result.append(writes.at(i).text);
        return result;
    }

    const FakeClock &clock;
    TrafficLog *forward;
    QList<Write> writes;
};

TimetableEvent engine(const QString &time, const QString &address, const QString &action)
{
    // An engine row; address and action are kept as text, just as in the grid.
    return {time, DecoderEngine, address, action, {}};
}

TimetableEvent points(const QString &time, const QString &address, const QString &value)
{
    return {time, DecoderPoints, address, value, {}};
}

TimetableEvent repeatAt(const QString &time)
{
    return {time, DecoderTimetable, {}, ActionRepeat, CommentRepeat};
}

class TestTimeTable : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    // The clock, dialogs and controller pointers point into the fixture and are valid only until
    // cleanup resets it.
    FakeClock *clock = nullptr;
    ScriptedDialogs *dialogs = nullptr;
    ScriptedController *controller = nullptr;
    std::unique_ptr<Recorder> recorder;
    // What the scripted controller answers a status query with.
    QByteArray statusReply = "TS:AB:250";
    // Actions a test runs at given fake times, while the program sleeps.
    std::multimap<qint64, std::function<void()>> scheduled;
    // The fake time of the next 50 ms tick. showWindow sets it to 50 ms after the showing.
    qint64 nextTick = 0;
    // Set while onSleep runs. A tick or action that makes the program sleep again returns at once
    // from the nested call, so ticks and actions never run inside each other.
    bool inSleep = false;

    static Ui::TTimeTableForm &ui() { return *TimeTableForm->form(); }
    static ControllerLink &link() { return WindowFixture::link(); }

    // A multimap keeps actions with the same time in the order they were added.
    void at(qint64 ms, std::function<void()> action) { scheduled.emplace(ms, std::move(action)); }

    // Every sleep of the program serves the controller, gives the window its
    // 50 ms ticks on the fake clock and runs the actions that fell due. A
    // tick and an action are events: they end the program's wait for events,
    // as the real ones would.
    void onSleep()
    {
        if (inSleep)
            return;
        inSleep = true;
        fixture->serve();
        // Every tick boundary passed during one sleep gets its tick. A sleep ending at 260 with
        // nextTick 150 gives ticks at 150, 200 and 250, and leaves nextTick at 300.
        while (clock->elapsed >= nextTick) {
            nextTick += 50;
            // Only an active timer gets ticks, which the "tick stopped" case relies on.
            if (TimeTableForm->Timer->isActive()) {
                TimeTableForm->TimerTimer();
                clock->wake();
            }
            fixture->serve();
        }
        while (!scheduled.empty() && scheduled.begin()->first <= clock->elapsed) {
            // The action is taken out before it runs, so an action that schedules more or sleeps
            // again does not find itself still queued.
            auto action = std::move(scheduled.begin()->second);
            scheduled.erase(scheduled.begin());
            action();
            clock->wake();
        }
        inSleep = false;
    }

    // Lets fake time pass outside a run.
    void pass(int ms)
    {
        // Single-millisecond sleeps let onSleep run each tick and action at its exact fake time.
        for (int i = 0; i < ms; ++i)
            clock->sleep(1);
    }

    void connectController(Transport transport = Transport::Tcp, const QByteArray &version = Version)
    {
        const ScriptedController::Responder answering
            = ScriptedController::answering(version, WindowFixture::DefaultSettings);
        QVERIFY(
            fixture->connectController(transport, [this, answering](const QByteArray &command) -> QByteArray {
                // An empty statusReply leaves the status query unanswered.
                if (command == "?TS")
                    return statusReply.isEmpty() ? QByteArray() : statusReply + '\n';
                return answering(command);
            }));
        // Connecting again replaces the fixture's controller, so the pointer is refreshed.
        controller = fixture->controller;
    }

    // Shows the window at a tick boundary, with the writes before it left out.
    void showWindow()
    {
        // The writes are cleared before show(), so the two mode commands of the showing stay in.
        recorder->writes.clear();
        nextTick = clock->elapsed + 50;
        TimeTableForm->show();
    }

    void setTable(const QList<TimetableEvent> &events)
    {
        EngineEventForm->MaxEngineAddress = ComPortForm->MaxEngineAddress;
        EngineEventForm->FillEngineList();
        TimeTableForm->SetEvents(events);
    }

    // Starts the table now and returns when the run has ended.
    void run()
    {
        // The click returns only once the run loop has ended. Scheduled stops and failures happen
        // inside it, through onSleep.
        QTest::mouseClick(ui().btnStart, Qt::LeftButton);
        QVERIFY(!TimeTableForm->Running());
    }

    // Alt alone, as the system reports it: the state before the press holds
    // no modifier, and the event adds the key's own.
    static void pressAlt()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(ui().btnPowerOnOff, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(ui().btnPowerOnOff, &release);
    }

    void pressStopAt(qint64 ms)
    {
        // Stop is pressed, not clicked.
        at(ms, [] { QTest::mousePress(ui().btnStop, Qt::LeftButton); });
    }

    // The writes made since the index, with their times relative to start.
    QList<QPair<qint64, QByteArray>> writesFrom(qsizetype from, qint64 start) const
    {
        QList<QPair<qint64, QByteArray>> result;
        for (qsizetype i = from; i < recorder->writes.size(); ++i)
            result.append({recorder->writes.at(i).at - start, recorder->writes.at(i).text});
        return result;
    }

    // The writes of a run without the status queries that the timer adds.
    QList<QByteArray> commandsFrom(qsizetype from) const
    {
        QList<QByteArray> result;
        for (const QByteArray &text : recorder->texts(from)) {
            // The tenth-tick status query is the only text left out.
            if (text != "?TS\n")
                result.append(text);
        }
        return result;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        clock = &fixture->clock;
        dialogs = &fixture->dialogs;
        recorder = std::make_unique<Recorder>(*clock, &fixture->recorder);
        // The window's ticks come from the fake clock alone.
        TimeTableForm->Timer->setInterval(24 * 3600 * 1000);
        statusReply = "TS:AB:250";
        scheduled.clear();
        connectController();
        // Hooked only after connecting, so connecting runs no ticks.
        clock->onSleep = [this](int) { onSleep(); };
        // The link's traffic now goes through the Recorder, which forwards it to the fixture's
        // recorder.
        link().setTrafficLog(recorder.get());
    }

    void cleanup()
    {
        // Closing also stops the window's timer before the fixture is torn down.
        if (TimeTableForm && TimeTableForm->isVisible())
            TimeTableForm->Close();
        QString report;
        // The answer is read before teardown but asserted after it, so a failure still leaves the
        // link and clock restored.
        const bool answered = fixture->dialogsAnswered(&report);
        link().setTrafficLog(&fixture->recorder);
        clock->onSleep = nullptr;
        fixture.reset();
        recorder.reset();
        QVERIFY2(answered, qPrintable(report));
    }

    void theWindowStartsWithAnEmptyTable()
    {
        QCOMPARE(TimeTableForm->size(), QSize(654, 380));
        QCOMPARE(TimeTableForm->windowTitle(), QStringLiteral("Time Table -"));
        QTableWidget *grid = ui().sgTable;
        QCOMPARE(grid->columnCount(), 5);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(TimeTableForm->EventCount, 0);
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(grid->horizontalHeaderItem(column)->text(),
                (QStringList {"Time", "Decoder", "Address", "Action", "Comment"}).at(column));
        }
        QVERIFY(!grid->verticalHeader()->isVisible());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->toolTip(), QStringLiteral("Use right mouse button to add time table events"));
        QVERIFY(ui().btnStart->isEnabled());
        QVERIFY(!ui().btnStop->isEnabled());
        QVERIFY(ui().btnPowerOnOff->isHidden());
        QCOMPARE(ui().Status_Bar->panelText(2), QStringLiteral("0mA"));
        QCOMPARE(ui().Status_Bar->panelText(3), QStringLiteral("Time Table Stopped"));
        QVERIFY(!TimeTableForm->Timer->isActive());
        QVERIFY(!TimeTableForm->Modified);
        QStringList items;
        for (QAction *action : TimeTableForm->pumusgTable->actions())
            items.append(action->text());
        // Only the last two context-menu items are checked.
        QCOMPARE(
            items.mid(items.size() - 2), (QStringList {"Show Controller Communcations", "Space Bar Option"}));
        QStringList options;
        for (QAction *action : TimeTableForm->pumoSpaceBarOption->actions())
            options.append(action->text() + (action->isChecked() ? "*" : ""));
        // A trailing "*" marks the checked option; Do Nothing is checked by default.
        QCOMPARE(options, (QStringList {"Do Nothing*", "E-Stop All", "Power Tracks Off", "Stop Timetable"}));
    }

    void columnWidthsFollowTheGrid()
    {
        showWindow();
        const int width = ui().sgTable->viewport()->width();
        QVERIFY(width > 100);
        // The first four columns get 15% of the viewport each, the comment 40%. A 600 px viewport
        // gives 90 px and 240 px.
        for (int column = 0; column < 4; ++column)
            QCOMPARE(ui().sgTable->columnWidth(column), width * 15 / 100);
        QCOMPARE(ui().sgTable->columnWidth(4), width * 40 / 100);
    }

    void showingSelectsOperatingModeAndStartsTheTimer()
    {
        showWindow();
        QCOMPARE(TimeTableForm->windowTitle(), QStringLiteral("Time Table - Vorlok V2.1-PI06-"));
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        // Centred on the primary screen to within 4 px.
        QVERIFY((TimeTableForm->geometry().center() - screen.center()).manhattanLength() <= 4);
        // Showing the window sends the mode command twice.
        QCOMPARE(recorder->texts(), (QList<QByteArray> {"M1\n", "M1\n"}));
        QCOMPARE(EngineEventForm->MaxEngineAddress, 127);
        QVERIFY(TimeTableForm->Timer->isActive());
        QVERIFY(link().QueueFlushing);
        QCOMPARE(TimeTableForm->Timer->interval(), 24 * 3600 * 1000);

        TimeTableForm->Close();
        QVERIFY(!TimeTableForm->Timer->isActive());
        QVERIFY(!link().QueueFlushing);
    }

    void theTickSendsTheStatusQueryThenThePowerCommandThenTheQueue()
    {
        showWindow();
        recorder->writes.clear();
        // The status query goes out only on every tenth tick, i.e. every 500 ms.
        pass(9 * 50); // nine ticks: nothing to send yet
        QCOMPARE(recorder->texts(), QList<QByteArray> {});
        TimeTableForm->pumoEStop->setChecked(true);
        // With the E-Stop option, the space bar queues two emergency stops, the two "!" below.
        QTest::keyClick(ui().sgTable, Qt::Key_Space);
        QTest::mousePress(ui().btnPowerOnOff, Qt::LeftButton);
        pass(50);
        // The status query, the power command and the queue, one write each,
        // and one reply line read.
        QCOMPARE(recorder->texts(), (QList<QByteArray> {"?TS\n", "PA1\n", "!", "!"}));
        // The reply to the query is read at the next tick, which also shows the power button.
        pass(50);
        QCOMPARE(ui().Status_Bar->panelText(2), QStringLiteral("250mA"));
        QVERIFY(ui().btnPowerOnOff->isVisible());
        QCOMPARE(ui().btnPowerOnOff->text(), QStringLiteral("Track Power Off"));
        // Ticks eleven to nineteen send nothing. The twentieth sends the next query.
        pass(8 * 50);
        QCOMPARE(recorder->texts().size(), 4);
        pass(50);
        QCOMPARE(recorder->texts().size(), 5);
        QCOMPARE(recorder->texts().last(), QByteArray("?TS\n"));
    }

    void statusLinesShowPowerAndCurrent_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        const QColor lime(Qt::green);
        const QColor red(Qt::red);
        // The two characters after "TS:" stand for outputs A and B, '-' meaning off. The current
        // follows, shown without its leading zeros.
        QTest::newRow("both on") << Version << QByteArray("TS:AB:0123") << "123mA"
                                 << "Track Power Off" << lime << lime;
        QTest::newRow("both off") << Version << QByteArray("TS:--:0") << "0mA"
                                  << "Track Power On" << red << red;
        QTest::newRow("B only") << Version << QByteArray("TS:-B:5") << "5mA"
                                << "Track Power On" << red << lime;
        // A non-numeric current of this form is shown as it is. The "12mA" line below is shown as
        // "TS ERROR".
        QTest::newRow("no sensor") << Version << QByteArray("TS:AB:NO-INA219") << "NO-INA219"
                                   << "Track Power Off" << lime << lime;
        QTest::newRow("unreadable current") << Version << QByteArray("TS:A-:12mA") << "TS ERROR"
                                            << "Track Power Off" << lime << red;
        QTest::newRow("one output") << OneOutput << QByteArray("TS:A-:7") << "7mA"
                                    << "Track Power Off" << lime << QColor();
    }

    void statusLinesShowPowerAndCurrent()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, line);
        QFETCH(QString, current);
        QFETCH(QString, caption);
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        if (version != Version)
            connectController(Transport::Tcp, version);
        showWindow();
        QVERIFY(ui().btnPowerOnOff->isHidden());
        controller->send(line + '\n');
        pass(50);
        QCOMPARE(ui().Status_Bar->panelText(2), current);
        QVERIFY(ui().btnPowerOnOff->isVisible());
        QCOMPARE(ui().btnPowerOnOff->text(), caption);
        // The colours are sampled 3 px inside the top-left corner of panels 0 and 1.
        const QImage bar = ui().Status_Bar->grab().toImage();
        const QPoint corner(3, 3);
        QCOMPARE(bar.pixelColor(ui().Status_Bar->panelRect(0).topLeft() + corner), a);
        const QColor bColour = bar.pixelColor(ui().Status_Bar->panelRect(1).topLeft() + corner);
        if (b.isValid())
            QCOMPARE(bColour, b);
        else
            QVERIFY(bColour != QColor(Qt::green) && bColour != QColor(Qt::red));

        // Each showing hides the button until its first status line.
        TimeTableForm->Close();
        showWindow();
        QVERIFY(ui().btnPowerOnOff->isHidden());
    }

    void aBurstOfStatusLinesIsReadWithinAFewTicks()
    {
        // With the query unanswered, the burst is the only input: 1001 lines must be read within
        // twelve ticks for the last one's 777 to show.
        statusReply.clear(); // only the burst
        showWindow();
        QByteArray burst;
        for (int n = 0; n < 1000; ++n)
            burst += "TS:AB:5\n";
        burst += "TS:AB:777\n";
        controller->send(burst);
        pass(600);
        QCOMPARE(ui().Status_Bar->panelText(2), QStringLiteral("777mA"));
    }

    void thePowerButtonSwitchesOneOrBothOutputs_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<QByteArray>("command");
        const QByteArray one = OneOutput;
        // Output states before the press decide the command. Both off switches A on, or both with
        // Alt. Both on switches both off, with or without Alt. A one-output controller only ever
        // gets PA.
        QTest::newRow("off, two outputs") << Version << QByteArray("TS:--:0") << false << QByteArray("PA1\n");
        QTest::newRow("off, two outputs, alt")
            << Version << QByteArray("TS:--:0") << true << QByteArray("PA1\nPB1\n");
        QTest::newRow("on, two outputs")
            << Version << QByteArray("TS:AB:0") << false << QByteArray("PA0\nPB0\n");
        QTest::newRow("on, two outputs, alt")
            << Version << QByteArray("TS:AB:0") << true << QByteArray("PA0\nPB0\n");
        QTest::newRow("off, one output, alt") << one << QByteArray("TS:--:0") << true << QByteArray("PA1\n");
        QTest::newRow("on, one output") << one << QByteArray("TS:A-:0") << false << QByteArray("PA0\n");
    }

    void thePowerButtonSwitchesOneOrBothOutputs()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, status);
        QFETCH(bool, alt);
        QFETCH(QByteArray, command);
        if (version != Version)
            connectController(Transport::Tcp, version);
        showWindow();
        controller->send(status + '\n');
        pass(50);
        QVERIFY(ui().btnPowerOnOff->isVisible());
        const QString caption = ui().btnPowerOnOff->text();
        if (alt)
            pressAlt();
        // The right button acts as well as the left one.
        QTest::mousePress(ui().btnPowerOnOff, Qt::RightButton);
        QTest::mouseRelease(ui().btnPowerOnOff, Qt::RightButton);
        // The caption waits for the next status line.
        QCOMPARE(ui().btnPowerOnOff->text(), caption);
        // The command is queued by the press and written at the next tick.
        recorder->writes.clear();
        pass(50);
        QCOMPARE(recorder->texts(), QList<QByteArray> {command});
        // The Alt state is used up by the press.
        QVERIFY(!TimeTableForm->AltDown);
        // Another key on the button forgets the Alt.
        pressAlt();
        QVERIFY(TimeTableForm->AltDown);
        QTest::keyPress(ui().btnPowerOnOff, Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(!TimeTableForm->AltDown);
    }

    // The power button acts on each press of a double click, which the
    // toolkit delivers as a press, a release, a double click and a release:
    // the same as two presses, a tick apart.
    void eachPressOfADoubleClickOnThePowerButtonActs()
    {
        showWindow();
        controller->send("TS:AB:0\n");
        pass(50);
        recorder->writes.clear();
        QTest::mousePress(ui().btnPowerOnOff, Qt::LeftButton);
        QTest::mouseRelease(ui().btnPowerOnOff, Qt::LeftButton);
        pass(50);
        QCOMPARE(recorder->texts(), QList<QByteArray> {"PA0\nPB0\n"});
        recorder->writes.clear();
        // Only the double-click half of the click is sent here; with no new status line, the
        // caption and so the command stay the same.
        QTest::mouseDClick(ui().btnPowerOnOff, Qt::LeftButton);
        QTest::mouseRelease(ui().btnPowerOnOff, Qt::LeftButton);
        pass(50);
        QCOMPARE(recorder->texts(), QList<QByteArray> {"PA0\nPB0\n"});
    }

    void startOnAnEmptyTableWarns()
    {
        showWindow();
        dialogs->expectMessage(MsgKind::Warning, "No time table events.", MsgButtons::Ok);
        QTest::mouseClick(ui().btnStart, Qt::LeftButton);
        QVERIFY(ui().btnStart->isEnabled());
        QVERIFY(!ui().btnStop->isEnabled());
        pass(100);
        // Only the showing's two mode commands: no run started, and two ticks send no query.
        QCOMPARE(recorder->texts(), (QList<QByteArray> {"M1\n", "M1\n"}));
    }

    void anEngineEventPlaysAtItsTimeAndEveryRunEndsWithTwoEmergencyStops_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("tcp") << Transport::Tcp;
        QTest::newRow("serial") << Transport::Serial;
    }

    void anEngineEventPlaysAtItsTimeAndEveryRunEndsWithTwoEmergencyStops()
    {
        QFETCH(Transport, transport);
        if (transport == Transport::Serial)
            connectController(transport);
        setTable({engine("2.00", "3", "SPEED 5")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        // The one row is the last one, so the run's end queues the two stops at 2000 ms together
        // with its commands.
        run();
        pass(100);
        // Queued at the pass of 2.000 s, sent at the next tick: four slots at
        // once, the fifth entry waits for slot 1 and leaves at the tick after.
        QCOMPARE(writesFrom(from, start),
            (QList<QPair<qint64, QByteArray>> {{500, "?TS\n"}, {1000, "?TS\n"}, {1500, "?TS\n"},
                {2000, "?TS\n"}, {2050, "E3\n"}, {2050, ">>"}, {2050, "S5\n"}, {2050, "!"}, {2100, "!"}}));
        // While stopped after a run the text carries two trailing spaces.
        QCOMPARE(ui().Status_Bar->panelText(3), QStringLiteral("Time Table Stopped  "));
        QVERIFY(ui().btnStart->isEnabled());
        QVERIFY(!ui().btnStop->isEnabled());
        // The bytes themselves reached the controller in that order.
        QVERIFY(fixture->wireSinceLast().endsWith("M1\nM1\n?TS\n?TS\n?TS\n?TS\nE3\n>>S5\n!!"));
    }

    void aRunShowsItsStateAndLocksTheControls()
    {
        setTable({engine("1.00", "3", "STOP"), engine("5.00", "3", "STOP")});
        showWindow();
        const qint64 start = clock->elapsed;
        at(start + 1234, [] {
            // Elapsed time in seconds to one decimal; row 2 is the next row to play.
            QCOMPARE(ui().Status_Bar->panelText(3), QStringLiteral("1.2  "));
            QVERIFY(!ui().btnStart->isEnabled());
            QVERIFY(ui().btnStop->isEnabled());
            QVERIFY(!ui().btnLoadTimeTable->isEnabled());
            QVERIFY(!ui().btnSaveTimeTable->isEnabled());
            QCOMPARE(ui().sgTable->contextMenuPolicy(), Qt::NoContextMenu);
            QCOMPARE(TimeTableForm->EventRow(), 2);
            // A click on Start inside the run starts no second loop.
            QTest::mouseClick(ui().btnStart, Qt::LeftButton);
        });
        pressStopAt(start + 1500);
        run();
        QVERIFY(ui().btnStart->isEnabled());
        QVERIFY(ui().btnLoadTimeTable->isEnabled());
        QVERIFY(ui().btnSaveTimeTable->isEnabled());
        QCOMPARE(ui().sgTable->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(ui().Status_Bar->panelText(3), QStringLiteral("Time Table Stopped  "));
    }

    void theEngineIsSelectedOnceAndARepeatRebasesTheStart()
    {
        // Rows below the repeat never play; the repeat selects no engine again.
        setTable({engine("0.50", "3", "STOP"), engine("0.70", "3", "FL ON"), repeatAt("1.00"),
            points("0.00", "9", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        pressStopAt(start + 2600);
        run();
        pass(100);
        QCOMPARE(
            commandsFrom(from), (QList<QByteArray> {"E3\n", "00", "F0=1\n", "00", "F0=1\n", "00", "!", "!"}));
        QList<qint64> stops;
        for (const auto &[time, text] : writesFrom(from, start)) {
            if (text == "00")
                stops.append(time);
        }
        QCOMPARE(stops, (QList<qint64> {550, 1550, 2550}));

        // A new Start selects the engine again.
        const qsizetype again = recorder->writes.size();
        // Stop at 600 ms lets only row 1 play.
        pressStopAt(clock->elapsed + 600);
        run();
        pass(100);
        QCOMPARE(commandsFrom(again), (QList<QByteArray> {"E3\n", "00", "!", "!"}));
    }

    void rowsOutOfOrderPlayOnConsecutivePasses()
    {
        setTable({points("1.00", "1", "0"), points("0.50", "2", "1"),
            {"1.00", DecoderAllStop, "ALL", "ALL-STOP", CommentAllStop}});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        run();
        pass(150);
        QCOMPARE(writesFrom(from, start),
            (QList<QPair<qint64, QByteArray>> {{500, "?TS\n"}, {1000, "?TS\n"}, {1050, "AC1=0\n"},
                {1050, "AC2=1\n"}, {1050, "!"}, {1050, "!"}, {1100, "!"}, {1100, "!"}}));
    }

    void aRunSleepsUntilTheNextTickOrTheNextRowFallsDue_data()
    {
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<QList<int>>("waits");
        // Ticks at 50, 100, 150 ... ms; the rows fall due at 130 and 300 ms.
        QTest::newRow("ticking") << true << QList<int> {130, 80, 30, 170, 150, 100, 50, 0};
        // Should the tick ever stop, the loop still looks again at its pace.
        QTest::newRow("tick stopped") << false << QList<int> {50, 50, 30, 50, 50, 50, 20, 0};
    }

    void aRunSleepsUntilTheNextTickOrTheNextRowFallsDue()
    {
        QFETCH(bool, ticking);
        QFETCH(QList<int>, waits);
        setTable({points("0.13", "1", "1"), points("0.30", "2", "1")});
        showWindow();
        if (!ticking)
            TimeTableForm->Timer->stop();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        clock->waits.clear();
        run();
        QCOMPARE(clock->waits, waits);
        QCOMPARE(clock->elapsed - start, 300);
        // Closing sends the run's stops at once, so they are among the commands without a further
        // tick.
        TimeTableForm->Close();
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"AC1=1\n", "AC2=1\n", "!", "!"}));
    }

    void aPressOnStopEndsTheSleepAndTheRunAtOnce_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<qint64>("at");
        QTest::newRow("left button, between ticks") << Qt::LeftButton << qint64(1234);
        QTest::newRow("right button, between ticks") << Qt::RightButton << qint64(987);
    }

    void aPressOnStopEndsTheSleepAndTheRunAtOnce()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(qint64, at);
        setTable({points("100.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        this->at(start + at, [button] { QTest::mouseClick(ui().btnStop, button); });
        run();
        // The run ends at the very millisecond of the press, between ticks.
        QCOMPARE(clock->elapsed - start, at);
        pass(50);
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"!", "!"}));
    }

    void aTableOfEveryKindPlaysItsCommands()
    {
        setTable({engine("0", "7", "SPEED -12"), engine("0", "7", "SPEED+"), engine("0", "7", "SPEED-"),
            engine("0", "7", "REVERSE"), engine("0", "8", "FORWARD"), engine("0", "8", "F28 OFF"),
            engine("0", "ALL", "STOP ALL"), engine("0", "8", "SPEED 0"), points("0", "Nowhere", "4"),
            points("0", "512", "7")});
        showWindow();
        const qsizetype from = recorder->writes.size();
        run();
        pass(300);
        QCOMPARE(commandsFrom(from),
            (QList<QByteArray> {"E7\n", "<<", "S12\n", "+", "-", "<<", "E8\n", ">>", "F28=0\n", "H", "H",
                ">>", "S0\n", "AC0=4\n", "AC512=7\n", "!", "!"}));
    }

    void theOperatorsRowIsWhereTheRunGoesOn()
    {
        setTable({points("1.00", "1", "1"), points("2.00", "2", "1"), points("3.00", "3", "1"),
            points("4.00", "4", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        // The selection at 500 ms happens before row 1 falls due, so rows 3 and 4 play and rows 1
        // and 2 never do.
        at(start + 500, [] { TimeTableForm->SelectEventRow(3); });
        run();
        pass(100);
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"AC3=1\n", "AC4=1\n", "!", "!"}));
    }

    void aTimeThatIsNotANumberEndsTheRunWithAWarning()
    {
        setTable({points("0.10", "1", "1"), points("soon", "2", "1")});
        showWindow();
        const qsizetype from = recorder->writes.size();
        // The callback runs while the box shows.
        dialogs->expectMessage(MsgKind::Warning,
            "Time table stopped: the time \"soon\" of row 2 is not a number.", MsgButtons::Ok, MsgResult::Ok,
            [] {
                // The controls are back before the warning shows.
                QVERIFY(ui().btnStart->isEnabled());
                QVERIFY(!ui().btnStop->isEnabled());
            });
        run();
        pass(100);
        // Row 1 played before row 2's time was read.
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"AC1=1\n", "!", "!"}));
    }

    void anActionThatCannotBeSentIsSkippedWithAMessage()
    {
        // Row 1's action cannot be sent; the run goes on and row 2 plays.
        setTable({engine("0.10", "3", "SPEED 99"), points("0.20", "1", "1")});
        showWindow();
        const qsizetype from = recorder->writes.size();
        dialogs->expectMessage(MsgKind::Warning,
            "Time table event on row 1 skipped: the action \"SPEED 99\" cannot be sent.", MsgButtons::Ok);
        run();
        pass(100);
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"AC1=1\n", "!", "!"}));
    }

    void aNewOverloadEndsTheRunAndAsksOnce()
    {
        setTable({points("100.00", "1", "1")});
        // '*' marks output A as overloaded.
        statusReply = "TS:*B:0";
        showWindow();
        const qsizetype from = recorder->writes.size();
        dialogs->expectMessage(MsgKind::Confirmation, "Overload detected, reset ?.", MsgButtons::YesCancel,
            MsgResult::Yes, [] { QVERIFY(!ui().btnStop->isEnabled()); });
        run();
        // The reply to the tenth tick's query is read at the eleventh.
        QCOMPARE(clock->elapsed - (nextTick - 50), 0);
        pass(100);
        // Answering Yes sends the overload reset.
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"OLRST\n", "!", "!"}));
        QVERIFY(TimeTableForm->Overload);
        // While it stands, no further question; a click on the bar asks to reset it.
        pass(1000);
        dialogs->expectMessage(
            MsgKind::Confirmation, "Reset overload detection ?.", MsgButtons::YesCancel, MsgResult::Cancel);
        // A click on panel 2 asks about resetting; Cancel sends nothing.
        QTest::mouseClick(ui().Status_Bar, Qt::LeftButton, {}, ui().Status_Bar->panelRect(2).center());
        statusReply = "TS:AB:0";
        pass(1000);
        // Once a line without '*' arrives, the overload is cleared, and a click on the bar expects
        // no box.
        QVERIFY(!TimeTableForm->Overload);
        QTest::mouseClick(ui().Status_Bar, Qt::LeftButton);
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"OLRST\n", "!", "!"}));
    }

    void aControllerErrorStopsARunAndIsIgnoredOutsideOne()
    {
        setTable({points("100.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        // A line starting with '!' from the controller ends the run at 300 ms with a confirmation
        // box quoting it.
        at(start + 300, [this] { controller->send("!Unknown command\n"); });
        dialogs->expectMessage(MsgKind::Confirmation,
            "Time table stopped due to error from controller:\r\n\n!Unknown command", MsgButtons::Ok);
        run();
        pass(100);
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"!", "!"}));
        // The same kind of line outside a run gets no expected box.
        controller->send("!Again\n");
        pass(100);
    }

    // The far-end cases come from the fixture: how the controller goes and whether it still reads.
    void aLostLinkEndsARun_data() { addFarEndRows(); }

    void aLostLinkEndsARun()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        QFETCH(bool, stillReads);
        if (transport != Transport::Tcp)
            connectController(transport);
        // A point event every 100 ms for two seconds.
        QList<TimetableEvent> events;
        for (int row = 1; row <= 20; ++row)
            events << points(QString::number(row / 10.0, 'f', 2), QString::number(row), QStringLiteral("1"));
        setTable(events);
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        // At 350 ms the controller goes as the data row says.
        at(start + 350, [this, goes, stillReads] {
            controller->goes(goes);
            if (!stillReads && goes != FarEndGoes::StopsSendingThenCloses)
                fixture->controller = nullptr; // nobody reads any more
        });
        if (goes == FarEndGoes::StopsSendingThenCloses) {
            // This case first stops sending, then hangs up at 600 ms.
            at(start + 600, [this] {
                controller->hangUp();
                fixture->controller = nullptr;
            });
        }
        // The link says why, once; the run says nothing more, nor do the
        // stops that follow it.
        dialogs->expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok);
        run();
        // The run ends well before its last row at two seconds.
        QVERIFY(clock->elapsed - start < 1000);
        QVERIFY(ui().btnStart->isEnabled());
        QVERIFY(!ui().btnStop->isEnabled());
        pass(2000);
        // The rows up to the loss (the one in flight at most), then the stops.
        const QList<QByteArray> commands = commandsFrom(from);
        // Rows 1 to 3 are due before 350 ms, and up to two more may be in flight, so 3 to 5 point
        // commands come first and then exactly two stops.
        QVERIFY2(commands.size() >= 5 && commands.size() <= 7, commands.join(' ').constData());
        QCOMPARE(commands.mid(commands.size() - 2), (QList<QByteArray> {"!", "!"}));
        for (qsizetype i = 0; i + 2 < commands.size(); ++i)
            QCOMPARE(commands.at(i), "AC" + QByteArray::number(i + 1) + "=1\n");
        QCOMPARE(dialogs->boxes().size(), 1);
        // A controller that still reads gets the stops.
        if (stillReads)
            QVERIFY2(controller->received().contains("=1\n!!"), controller->received().constData());
    }

    // The box about the loss may stand for as long as the operator leaves
    // it: the run's stops are out before it opens, not once it is answered.
    // A controller that still reads has them while the box stands; one
    // that went has them as far as a closed peer takes anything; either
    // way the loss is one box, and the stops are not sent twice.
    void aLostLinksStopsGoOutBeforeItsBox_data() { addFarEndRows(); }

    void aLostLinksStopsGoOutBeforeItsBox()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        QFETCH(bool, stillReads);
        if (transport != Transport::Tcp)
            connectController(transport);
        // An engine set going, and a last row a minute on.
        setTable({engine("0.10", "3", "SPEED 20"), points("60.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        at(start + 350, [this, goes, stillReads] {
            controller->goes(goes);
            if (!stillReads && goes != FarEndGoes::StopsSendingThenCloses)
                fixture->controller = nullptr;
        });
        bool stoppedDuringBox = false;
        QByteArray wireDuringBox;
        dialogs->expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok,
            MsgResult::Ok, [&] {
                const QList<QByteArray> commands = commandsFrom(from);
                stoppedDuringBox = commands.size() >= 2
                    && commands.mid(commands.size() - 2) == QList<QByteArray> {"!", "!"};
                if (goes == FarEndGoes::StopsSending || goes == FarEndGoes::StopsSendingThenCloses) {
                    controller->serve(link());
                    wireDuringBox = controller->received();
                }
            });
        if (goes == FarEndGoes::StopsSendingThenCloses) {
            at(start + 600, [this] {
                controller->hangUp();
                fixture->controller = nullptr;
            });
        }
        run();
        pass(2000);
        QVERIFY2(stoppedDuringBox, commandsFrom(from).join(' ').constData());
        if (goes == FarEndGoes::StopsSending || goes == FarEndGoes::StopsSendingThenCloses)
            QVERIFY2(wireDuringBox.endsWith("S20\n!!"), wireDuringBox.constData());
        const QList<QByteArray> commands = commandsFrom(from);
        // Two "!" in all: the stops are not sent a second time after the box.
        QCOMPARE(commands.count("!"), 2);
        QCOMPARE(commands.mid(commands.size() - 2), (QList<QByteArray> {"!", "!"}));
        QCOMPARE(dialogs->boxes().size(), 1);
    }

    // Rows due together give more commands than the queue has slots, and
    // the tick that empties it finds the controller gone quiet: the stops go
    // out before the box, and what of the run still waited for a slot (an
    // engine's speed) goes out after the box, followed by the stops once
    // more, so that the last word the engines get is the stop.
    void aCommandThatWaitedForASlotWhenTheLinkWentIsFollowedByTheStops()
    {
        // Three engines at the same 100 ms give more commands than the four slots take in one
        // tick.
        setTable({engine("0.10", "3", "SPEED 20"), engine("0.10", "4", "SPEED 20"),
            engine("0.10", "5", "SPEED 20"), points("60.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        // The controller stops sending at 120 ms, before the tick that would empty the queue.
        at(start + 120, [this] { controller->stopSending(); });
        QByteArray wireDuringBox;
        dialogs->expectMessage(MsgKind::Warning, NoLongerAnswers, MsgButtons::Ok, MsgResult::Ok, [&] {
            controller->serve(link());
            wireDuringBox = controller->received();
        });
        run();
        pass(2000);
        QVERIFY2(wireDuringBox.endsWith("!!"), wireDuringBox.constData());
        const QList<QByteArray> commands = commandsFrom(from);
        // The stops before the box, then what waited, then the stops again.
        const qsizetype firstStops = commands.indexOf("!");
        // At least four commands follow the first pair of stops: what waited for a slot, then the
        // stops again.
        QVERIFY2(firstStops > 0 && firstStops + 4 < commands.size(), commands.join(' ').constData());
        QCOMPARE(commands.at(firstStops + 1), "!");
        QCOMPARE(commands.mid(commands.size() - 2), (QList<QByteArray> {"!", "!"}));
        QCOMPARE(dialogs->boxes().size(), 1);
    }

    void theSpaceBarDoesWhatItsOptionSays_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QList<QByteArray>>("queued");
        QTest::newRow("do nothing") << 0 << QList<QByteArray> {};
        QTest::newRow("e-stop all") << 1 << QList<QByteArray> {"!", "!"};
        QTest::newRow("power tracks off") << 2 << QList<QByteArray> {"PA0\n", "PB0\n"};
        QTest::newRow("stop timetable, stopped") << 3 << QList<QByteArray> {};
    }

    void theSpaceBarDoesWhatItsOptionSays()
    {
        QFETCH(int, option);
        QFETCH(QList<QByteArray>, queued);
        // The order matches the option numbers in the data rows.
        QAction *items[] = {TimeTableForm->pumoDoNothing, TimeTableForm->pumoEStop,
            TimeTableForm->pumoTrackPowerOff, TimeTableForm->pumoStopTimeTable};
        items[option]->trigger();
        showWindow();
        pass(50);
        const qsizetype from = recorder->writes.size();
        // The space is consumed whatever the option: Start keeps its focus unpressed.
        ui().btnStart->setFocus();
        QTest::keyClick(ui().btnStart, Qt::Key_Space);
        pass(50);
        // "stop timetable" with no run going queues nothing.
        QCOMPARE(commandsFrom(from), queued);
        // With a modifier the space is not the option's.
        for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
            QTest::keyClick(ui().sgTable, Qt::Key_Space, modifier);
        pass(50);
        QCOMPARE(commandsFrom(from), queued);
    }

    void theSpaceBarCanStopARun()
    {
        TimeTableForm->pumoStopTimeTable->trigger();
        setTable({points("100.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        // Space with the "stop timetable" option ends the run at the very millisecond, 200 ms.
        at(start + 200, [] { QTest::keyClick(ui().sgTable, Qt::Key_Space); });
        run();
        QCOMPARE(clock->elapsed - start, 200);
    }

    void closingTheWindowSendsTheStopsAtOnce()
    {
        // Closed during a run: the run ends and its stops leave at once.
        setTable({points("100.00", "1", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        at(start + 120, [] { TimeTableForm->Close(); });
        run();
        QVERIFY(!TimeTableForm->isVisible());
        QVERIFY(!TimeTableForm->Timer->isActive());
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"!", "!"}));
        // The last write is at 120 ms, the time of the close, not at a later tick.
        QCOMPARE(recorder->writes.last().at - start, 120);

        // Closed right after a run that ended by itself: the stops do not
        // wait in the queue for the next showing.
        setTable({points("0.00", "2", "1")});
        showWindow();
        const qsizetype again = recorder->writes.size();
        run();
        QCOMPARE(commandsFrom(again), QList<QByteArray> {});
        TimeTableForm->Close();
        QCOMPARE(commandsFrom(again), (QList<QByteArray> {"AC2=1\n", "!", "!"}));
        // Closing writes everything queued, so no slot stays busy.
        QCOMPARE(link().SlotBusy, (std::array<bool, 4> {}));
    }

    void theCommunicationsItemShowsTheWindowOnce()
    {
        showWindow();
        TimeTableForm->pumoShowControllerComms->trigger();
        QVERIFY(CommDiagForm->isVisible());
        dialogs->expectMessage(
            MsgKind::Information, "Controller communcation window already open.", MsgButtons::Ok);
        TimeTableForm->pumoShowControllerComms->trigger();
        // Closing the work window closes it too.
        TimeTableForm->Close();
        QVERIFY(!CommDiagForm->isVisible());
    }

    void aDoubleClickDuringARunEditsTheRowAndTheRunGoesOnFromIt()
    {
        setTable({points("0.10", "1", "1"), points("0.20", "2", "1"), points("5.00", "3", "1")});
        showWindow();
        const qint64 start = clock->elapsed;
        const qsizetype from = recorder->writes.size();
        bool edited = false;
        // At 150 ms row 1 has played and row 2 is still due at 200. The double click is on the
        // third row.
        at(start + 150, [&edited] {
            QCOMPARE(ui().sgTable->contextMenuPolicy(), Qt::NoContextMenu);
            // The zero-delay timer fires once events are processed again, while the editor opened
            // by the double click shows; it records that and closes it.
            QTimer::singleShot(0, [&edited] {
                edited = PointEventForm->isVisible();
                PointEventForm->Close();
            });
            const QRect cell = ui().sgTable->visualRect(ui().sgTable->model()->index(2, 0));
            QTest::mousePress(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseRelease(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
        });
        run();
        pass(100);
        QVERIFY(edited);
        // The row the operator chose plays at the due time already read.
        QCOMPARE(commandsFrom(from), (QList<QByteArray> {"AC1=1\n", "AC3=1\n", "!", "!"}));
    }

    void aTableLoadedFromAFilePlays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("named.ttf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Expected play: names map to addresses, Shunter to 3 and Yard Entry to 5. Row 1 plays at
        // 2.00 and row 2 at 4.50. Row 3's STOP ALL gives "H" twice at 9.00. The repeat at 12.30
        // brings row 1 back at 14.30 without a new E3, and Stop follows at 14.5 s.
        file.write(
            "[Points]\nAddress_5=Yard Entry\n\n[Engines]\nMax_Engine_Address=127\nAddress_3=Shunter\n\n"
            "[TimeTable]\nEvents=4\n\n[Event_1]\nTime=2.00\nDecoder=ENGINE\nAddress=Shunter\nAction=SPEED "
            "-5\n"
            "Comment=\n\n[Event_2]\nTime=4.50\nDecoder=POINTS\nAddress=Yard Entry\nAction=3\nComment=\n\n"
            "[Event_3]\nTime=9.00\nDecoder=ENGINE\nAddress=ALL\nAction=STOP ALL\nComment=\n\n[Event_4]\n"
            "Time=12.30\nDecoder=TIMETABLE\nAction=REPEAT\nComment=Repeat the time table\n");
        file.close();
        showWindow();
        dialogs->expectOpenFile(path);
        QTest::mouseClick(ui().btnLoadTimeTable, Qt::LeftButton);
        QCOMPARE(TimeTableForm->EventCount, 4);
        const qsizetype from = recorder->writes.size();
        pressStopAt(clock->elapsed + 14500);
        run();
        pass(100);
        // The engine is selected once; the repeated row 1 sends only the direction and speed.
        QCOMPARE(commandsFrom(from),
            (QList<QByteArray> {"E3\n", "<<", "S5\n", "AC5=3\n", "H", "H", "<<", "S5\n", "!", "!"}));
    }

    void escapeAndEnterDoNotCloseTheWindow()
    {
        setTable({points("0.00", "1", "1")});
        showWindow();
        // Escape and Return on the grid neither close the window nor start a run.
        QTest::keyClick(ui().sgTable, Qt::Key_Escape);
        QTest::keyClick(ui().sgTable, Qt::Key_Return);
        QVERIFY(TimeTableForm->isVisible());
        QVERIFY(!TimeTableForm->Running());
    }
};

} // namespace

// QTEST_MAIN, since the widgets need a QApplication.
QTEST_MAIN(TestTimeTable)
#include "test_time_table.moc"
