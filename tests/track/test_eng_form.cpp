/*
 * Exercises the engine window `TEngineForm` as its operating window would drive it. `make` builds
 * a window under a per-test owner widget and wires its callbacks so that every command sent is
 * recorded in `sent`, and closes, space-bar presses and change senders are counted or recorded. A
 * `FakeClock` that the tests advance and `ScriptedDialogs` holding the expected prompts are
 * created in `init`; `cleanup` checks that every scripted dialog was used before it tears
 * everything down. Tests move the speed bar, call `Timer1Timer` by hand instead of running the
 * timer, click function buttons and trigger popup actions found by object name, then compare
 * `takeSent()` and widget state. Load and save go through `IniFile` text.
 */
#include "eng_form.h"
#include "ui_eng_form.h"

#include "controller_replies.h"
#include "eng_section.h"
#include "fake_clock.h"
#include "ini_file.h"
#include "scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using Common::MsgKind;
using Common::MsgButtons;
using Common::IniFile;
using Link::EngineStatus;

namespace {

// The button colour for a function that is on; `silver` below is the colour for off, as the click
// tests show.
const QColor lime(0x00FF00);
const QColor silver(0xC0C0C0);

// Reads the palette's Button role, which is where the window shows a function button as on or off.
QColor colourOf(const QAbstractButton *button)
{
    return button->palette().color(QPalette::Button);
}

// The mouse entering a widget, as the window sees it.
void enter(QWidget *widget)
{
    // The event carries the widget-local, window and global positions. Sending it directly runs
    // the widget's enter handling, which is how the window selects the button under the mouse (see
    // `buttonMenusFollowTheMouse`).
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

// Looks an action up by object name, first among the popup menu's children and then on the window
// itself. Returns null when neither has it; callers use the result without checking.
QAction *item(const TEngineForm *window, const QString &name)
{
    auto *action = window->popupMenu()->findChild<QAction *>(name);
    if (!action) {
        // Actions of the form itself live on the window, not on the menu.
        action = window->findChild<QAction *>(name);
    }
    return action;
}

QAction *subMenu(const TEngineForm *window, const QString &name)
{
    // Returns the submenu's own action, so tests can check whether the whole submenu is enabled;
    // null if no such submenu exists.
    auto *menu = window->popupMenu()->findChild<QMenu *>(name);
    return menu ? menu->menuAction() : nullptr;
}

QToolButton *button(const TEngineForm *window, int tag)
{
    // `tag` is the index into `functionButtons()`. Removed buttons stay in that list (see
    // `removingAndAddingButtonsRestacks`), so a tag keeps pointing at the same button.
    return window->functionButtons().at(std::size_t(tag))->FuncButton;
}

// An engine window driving one engine through a recorded send callback standing in for the
// operating window's two-slot queue.
class TestEngForm : public QObject
{
    Q_OBJECT

    struct Sent
    {
        // One recorded call of `OnSendCommand`: the engine address, the command text with its line
        // feed, and whether the window allowed the send to wait for a free slot.
        TEngineAddress address;
        QString command;
        bool waitIfBusy;
    };

    // Held by pointer so that `init` builds fresh objects for every test and `cleanup` can destroy
    // them in a chosen order.
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedDialogs> dialogs;
    // Parent of every window `make` builds, so resetting it in `cleanup` also deletes windows a
    // test did not free itself.
    std::unique_ptr<QWidget> owner;
    QList<Sent> sent;
    // Whether the owner queues a send; by default every one.
    std::function<bool(const Sent &)> answer;
    // Runs inside a send that may wait, as the owner's event processing would.
    std::function<void()> duringWait;
    // Counts of `OnWindowClosed` and `OnSpaceBar` calls, reset in `init`.
    int closedCalls = 0;
    int spaceBarCalls = 0;
    // Each `OnModified` call appends its sender, so tests can see which action marked the layout
    // as changed, and how often.
    QList<QObject *> modifiedBy;

    TEngineForm *make()
    {
        auto *window = new TEngineForm(owner.get());
        // Sets the limit that the address prompt shows ("Enter address 1..127 :"); the prompt
        // tests show that the limit does not reject larger addresses.
        window->MaxEngineAddress = 127;
        // Records the call first, then, for a send that may wait, runs `duringWait` as the owner's
        // event processing would. Finally it returns whether the owner queued the send: `answer`
        // decides, and with no `answer` every send is queued.
        window->OnSendCommand = [this](TEngineAddress address, const QString &command, bool waitIfBusy) {
            const Sent record {address, command, waitIfBusy};
            sent.append(record);
            if (waitIfBusy && duringWait) {
                // The hook is moved out and cleared before it runs, so a waiting send made inside
                // the hook does not run it a second time.
                auto during = std::move(duringWait);
                duringWait = {};
                during();
            }
            return answer ? answer(record) : true;
        };
        window->OnWindowClosed = [this](TEngineForm *) { ++closedCalls; };
        window->OnSpaceBar = [this](TEngineForm *) { ++spaceBarCalls; };
        window->OnModified = [this](QObject *sender) { modifiedBy.append(sender); };
        return window;
    }

    // Shown as the operating window shows it; the first query is dropped and the real timer
    // stopped, so only the ticks a test runs happen.
    TEngineForm *shown()
    {
        TEngineForm *window = make();
        // Showing the window sends a waiting query, "Q", for its engine and starts its timer (see
        // `showingQueriesTheEngineAndStartsTheTimer`); `shown` stops the timer and drops that
        // query so that tests see only their own sends.
        window->ShowModeless();
        window->setTimerEnabled(false);
        takeSent();
        return window;
    }

    // "address command" with the line feed shown as \n, and " (wait)" for a send that may wait.
    QStringList takeSent()
    {
        // Formats each recorded send and empties the record. For example, address 3 with ">>S3"
        // plus a line feed, not waiting, becomes "3 >>S3\n" with the backslash written out.
        QStringList texts;
        for (const Sent &s : sent) {
            QString command = s.command;
            command.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            // The two-argument `arg` fills %2 and %3 in one pass, so a percent sign inside the
            // command text could not be taken as a placeholder.
            texts << QStringLiteral("%1 %2%3").arg(s.address).arg(command, s.waitIfBusy ? " (wait)" : "");
        }
        sent.clear();
        return texts;
    }

    // Only sets the bar's value; nothing goes out until the next `Timer1Timer`.
    static void moveBar(TEngineForm *window, int position) { window->form()->tbSpeed->setValue(position); }

    // Runs pending deferred deletions now, so windows queued with `deleteLater` are freed and any
    // `QPointer` to them becomes null.
    static void deletePending() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    // Every test starts from new helper objects, an empty send record, no send hooks and zeroed
    // counters.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        owner = std::make_unique<QWidget>();
        sent.clear();
        answer = {};
        duringWait = {};
        closedCalls = 0;
        spaceBarCalls = 0;
        modifiedBy.clear();
    }

    void cleanup()
    {
        // The dialog check comes first so that a failure can report the unused prompts. Windows
        // are then deleted through the owner and the pending deletions, before the dialogs and the
        // clock they may still use.
        QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report()));
        owner.reset();
        deletePending();
        dialogs.reset();
        clock.reset();
    }

    // The window is made but not shown, so it has sent no query and its timer is still stopped.
    void startsWithOneLatchingF0AndTheBarAtRest()
    {
        std::unique_ptr<TEngineForm> window(make());
        QCOMPARE(window->functionButtons().size(), std::size_t(1));
        const TFuncBtnInfo &first = *window->functionButtons()[0];
        QCOMPARE(first.FuncButton->text(), QStringLiteral("F0"));
        QCOMPARE(first.OnDuration, 0);
        QCOMPARE(first.IconIndex, -1);
        QCOMPARE(colourOf(first.FuncButton), silver);
        // The first button sits at y 2; each further button sits 34 pixels lower (see
        // `loadsButtonsReusingTheFirst`).
        QCOMPARE(first.FuncButton->geometry(), QRect(0, 2, 64, 32));
        // The bar runs from -28 to 28. The speed tests show negative positions sending forward
        // (">>") and positive ones sending reverse ("<<").
        QCOMPARE(window->form()->tbSpeed->minimum(), -28);
        QCOMPARE(window->form()->tbSpeed->maximum(), 28);
        QCOMPARE(window->form()->tbSpeed->value(), 0);
        QVERIFY(!window->form()->sbStop->isEnabled());
        QVERIFY(!window->timer().isActive());
        QCOMPARE(window->timer().interval(), 100);
        // The unscaled window size, which the scale and screen-placement tests build on.
        QCOMPARE(window->size(), QSize(131, 143));
        QVERIFY(sent.isEmpty());
    }

    void showingQueriesTheEngineAndStartsTheTimer()
    {
        TEngineForm *window = make();
        // 1025 is above the prompt limit of 127, yet the setter takes it and the query goes to
        // that address.
        window->setEngineAddress(1025);
        window->ShowModeless();
        QVERIFY(window->isVisible());
        QVERIFY(window->timer().isActive());
        QCOMPARE(takeSent(), QStringList {"1025 Q (wait)"});
    }

    void speedSequenceFromBarMoves()
    {
        TEngineForm *window = shown();
        struct Step
        {
            int position;
            QStringList sends;
            bool stopEnabled;
        };
        // Each step moves the bar and runs one tick. A new direction sends its prefix with the
        // speed, the same direction sends the speed alone, and position 0 sends the waiting stop
        // "00" and disables the stop button.
        const Step steps[] = {
            {-3, {"3 >>S3\\n"}, true},
            {-5, {"3 S5\\n"}, true},
            {2, {"3 <<S2\\n"}, true},
            {0, {"3 00 (wait)"}, false},
            {-1, {"3 >>S1\\n"}, true}, // a stop forgets the direction
            {-1, {}, true}, // no move, nothing sent
        };
        // The steps run in order because each one depends on the direction the window remembers
        // from the previous step.
        for (const Step &step : steps) {
            moveBar(window, step.position);
            window->Timer1Timer();
            QCOMPARE(takeSent(), step.sends);
            QCOMPARE(window->form()->sbStop->isEnabled(), step.stopEnabled);
        }
    }

    void speedButtonsMoveTheBarAndSendNothing()
    {
        TEngineForm *window = shown();
        // Each click moves the bar by one step without sending: "Increase" goes from 0 to -1, and
        // two "Decrease" clicks go from -1 through 0 to 1.
        window->form()->sbSpeedUp->click();
        QCOMPARE(window->form()->tbSpeed->value(), -1);
        window->form()->sbSlowDown->click();
        window->form()->sbSlowDown->click();
        QCOMPARE(window->form()->tbSpeed->value(), 1); // "Decrease" runs on into reverse
        moveBar(window, 6);
        // The stop button is disabled until a tick has acted on a bar position other than zero, so
        // this press does nothing and the bar stays at 6.
        QTest::mousePress(window->form()->sbStop, Qt::LeftButton); // disabled: no effect
        QCOMPARE(window->form()->tbSpeed->value(), 6);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 <<S6\\n"});
        // Once enabled, stop zeroes the bar on the press itself. The stop command still waits for
        // the next tick, so nothing goes out here.
        QTest::mousePress(window->form()->sbStop, Qt::LeftButton);
        QCOMPARE(window->form()->tbSpeed->value(), 0); // on the press, before the release
        QTest::mouseRelease(window->form()->sbStop, Qt::LeftButton);
        QVERIFY(sent.isEmpty());
    }

    void increaseAtTheTopChangesNothing()
    {
        TEngineForm *window = shown();
        // -28 is the bar's minimum, so "Increase" cannot go further and the following tick finds
        // nothing new to send.
        moveBar(window, -28);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 >>S28\\n"});
        window->form()->sbSpeedUp->click();
        QCOMPARE(window->form()->tbSpeed->value(), -28);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    // The owner's queue is full: the speed is not taken as sent and goes on the next tick, with the
    // same bytes.
    void refusedSpeedIsRetried()
    {
        // The owner refuses every send. The window then keeps `timerTag` at 0 and its direction
        // unknown, so the next tick sends the same bytes again, direction prefix included.
        TEngineForm *window = shown();
        answer = [](const Sent &) { return false; };
        moveBar(window, -3);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 >>S3\\n"});
        QCOMPARE(window->timerTag(), 0);
        QVERIFY(window->lastDirection().isNull());
        answer = {};
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 >>S3\\n"});
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    // `before` holds bar positions sent before the reply arrives. `fields` holds the reply's
    // address, speed and one more field; a positive speed in the reply is forward and moves the
    // bar to the matching negative position.
    void engineStatus_data()
    {
        QTest::addColumn<QStringList>("before"); // bar positions sent before the reply
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<QStringList>("nextTick");

        // No direction had been sent yet, so the tick after the reply sends the reply's speed back
        // with its direction prefix.
        QTest::newRow("forward 10 is echoed after a direction")
            << QStringList() << QStringList {"3", "10", "0"} << -10 << true << QStringList {"3 >>S10\\n"};
        QTest::newRow("reverse 5 is echoed after a direction")
            << QStringList() << QStringList {"3", "-5", "0"} << 5 << true << QStringList {"3 <<S5\\n"};
        QTest::newRow("forward 10 while running forward: speed alone")
            << QStringList {"-4"} << QStringList {"3", "10", "0"} << -10 << true << QStringList {"3 S10\\n"};
        // The reply repeats the speed the window last sent, so the next tick has nothing new to
        // send.
        QTest::newRow("the speed last acted on is not echoed")
            << QStringList {"-4"} << QStringList {"3", "4", "0"} << -4 << true << QStringList();
        QTest::newRow("0 at rest: nothing")
            << QStringList() << QStringList {"3", "0", "0"} << 0 << false << QStringList();
        // A reply of 0 while running moves the bar to rest and disables stop; the next tick sends
        // the waiting stop.
        QTest::newRow("0 while running: stop is echoed")
            << QStringList {"-4"} << QStringList {"3", "0", "0"} << 0 << false << QStringList {"3 00 (wait)"};
        // The window clamps a reply speed outside the bar's range to the nearest end and does not
        // send it back.
        QTest::newRow("126 steps forward: clamped, not echoed")
            << QStringList() << QStringList {"3", "100", "0"} << -28 << true << QStringList();
        QTest::newRow("126 steps reverse: clamped, not echoed")
            << QStringList {"-4"} << QStringList {"3", "-126", "0"} << 28 << true << QStringList();
        // A reply speed at the lowest int value is clamped like any other reverse speed beyond the
        // range, to 28.
        QTest::newRow("beyond int") << QStringList() << QStringList {"3", "-2147483648", "0"} << 28 << true
                                    << QStringList();
        // A speed that is not a number, or is empty, leaves the bar where it was.
        QTest::newRow("speed not a number: unchanged")
            << QStringList {"-4"} << QStringList {"3", "x1", "0"} << -4 << true << QStringList();
        QTest::newRow("speed empty: unchanged")
            << QStringList {"-4"} << QStringList {"3", "", "0"} << -4 << true << QStringList();
        // With two fields the built line has eight fields in all, so the parser returns nothing
        // and the window is never called.
        QTest::newRow("two fields: unchanged")
            << QStringList {"-4"} << QStringList {"3", "9"} << -4 << true << QStringList();
    }

    void engineStatus()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, fields);
        QFETCH(int, position);
        QFETCH(bool, stopEnabled);
        QFETCH(QStringList, nextTick);
        TEngineForm *window = shown();
        for (const QString &p : before) {
            moveBar(window, p.toInt());
            window->Timer1Timer();
        }
        takeSent();
        // As the operating window hands it over: the fields as a reply line with the six fields
        // after them that the window does not read; a line of fewer than nine fields reaches no
        // window.
        const QByteArray line = "ES:" + fields.join(u':').toLatin1() + ":0:0:0:0:Y:0";
        if (const std::optional<EngineStatus> status = ParseEngineStatusLine(line))
            window->ApplyEngineStatus(*status);
        QCOMPARE(window->form()->tbSpeed->value(), position);
        QCOMPARE(window->form()->sbStop->isEnabled(), stopEnabled);
        // Applying a status sends nothing by itself; any echo comes on the following tick, checked
        // next.
        QVERIFY(sent.isEmpty());
        window->Timer1Timer();
        QCOMPARE(takeSent(), nextTick);
    }

    void stopFromTheOwnerIsSentForTheWindowsEngine()
    {
        TEngineForm *window = shown();
        window->setEngineAddress(44);
        moveBar(window, -10);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"44 >>S10\\n"});
        // The owner's stop zeroes the bar and disables the stop button at once. The command then
        // goes on the next tick to this window's own engine, 44, and the direction is forgotten,
        // so the next move sends ">>" again.
        window->StopSpeedBar();
        QVERIFY(!window->form()->sbStop->isEnabled());
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"44 00 (wait)"});
        QVERIFY(window->lastDirection().isNull());
        moveBar(window, -2);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"44 >>S2\\n"});
    }

    // The stop waits for a free slot; meanwhile ticks come in and must not send it twice, and the
    // timer stays stopped until the wait is over.
    void stopThatWaitsIsSentOnce()
    {
        // The timer runs here so that the test can see whether the window stops it during the
        // wait. The hook reads the timer state and calls a tick from inside the waiting stop; the
        // window must not send the stop a second time, and it must restart the timer once the send
        // returns.
        TEngineForm *window = shown();
        window->setTimerEnabled(true);
        moveBar(window, -4);
        window->Timer1Timer();
        moveBar(window, 0);
        bool timerRanDuringWait = true;
        duringWait = [&] {
            timerRanDuringWait = window->timer().isActive();
            window->Timer1Timer();
        };
        window->Timer1Timer();
        QCOMPARE(takeSent(), (QStringList {"3 >>S4\\n", "3 00 (wait)"}));
        QVERIFY(!timerRanDuringWait);
        QVERIFY(window->timer().isActive());
        window->setTimerEnabled(false);
    }

    // The owner parks the window (stopping its timer) while its stop waits: the timer stays stopped.
    void parkingDuringAWaitLeavesTheTimerStopped()
    {
        TEngineForm *window = shown();
        window->setTimerEnabled(true);
        moveBar(window, -4);
        window->Timer1Timer();
        moveBar(window, 0);
        // The owner stops the timer while the stop waits, so the window must not restart it once
        // the send returns.
        duringWait = [&] { window->setTimerEnabled(false); };
        window->Timer1Timer();
        QVERIFY(!window->timer().isActive());
        window->setTimerEnabled(true);
        QVERIFY(window->timer().isActive());
        window->setTimerEnabled(false);
    }

    void closingWhileASendWaits_data()
    {
        QTest::addColumn<bool>("deleted"); // the owner let the deferred deletion run in its wait
        QTest::newRow("closed") << false;
        QTest::newRow("closed and freed") << true;
    }

    // The window closes inside its own waiting stop. In the "closed and freed" row the deferred
    // deletion runs inside the wait too, so the window is gone before the send returns, and the
    // window must not touch itself afterwards.
    void closingWhileASendWaits()
    {
        QFETCH(bool, deleted);
        TEngineForm *window = shown();
        window->setTimerEnabled(true);
        const QPointer<TEngineForm> guard(window);
        const auto closeInWait = [&] {
            window->Close();
            if (deleted)
                deletePending();
        };

        moveBar(window, -4);
        window->Timer1Timer();
        moveBar(window, 0);
        duringWait = closeInWait;
        window->Timer1Timer();
        QCOMPARE(closedCalls, 1);
        // The window survives only when its deletion was not run in the wait, and even then its
        // timer is stopped.
        QCOMPARE(bool(guard), !deleted);
        if (guard)
            QVERIFY(!guard->timer().isActive());
        // Closing always queues the window for deletion, so both rows end with the window freed.
        deletePending();
        QVERIFY(!guard);
        QCOMPARE(takeSent(), (QStringList {"3 >>S4\\n", "3 00 (wait)"}));

        // The same for a function click, which also waits.
        window = shown();
        const QPointer<TEngineForm> second(window);
        duringWait = closeInWait;
        button(window, 0)->click();
        QCOMPARE(closedCalls, 2);
        deletePending();
        QVERIFY(!second);
        QCOMPARE(takeSent(), QStringList {"3 F0=1\\n (wait)"});
    }

    void latchingButtonSwitchesOnAndOff()
    {
        TEngineForm *window = shown();
        // With `OnDuration` 0 the button latches: each click flips the function, and no tick ever
        // switches it off, not even a minute later.
        QToolButton *f0 = button(window, 0);
        f0->click();
        QCOMPARE(takeSent(), QStringList {"3 F0=1\\n (wait)"});
        QCOMPARE(colourOf(f0), lime);
        clock->advance(60000);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
        // The colour follows the click whatever the owner answered.
        answer = [](const Sent &) { return false; };
        f0->click();
        QCOMPARE(takeSent(), QStringList {"3 F0=0\\n (wait)"});
        QCOMPARE(colourOf(f0), silver);
    }

    void momentaryButtonGoesOffOnTheFirstTickAfterItsTime()
    {
        TEngineForm *window = shown();
        QToolButton *f3 = button(window, 0);
        // Entering the button selects it, so the menu items that follow change it: first its
        // function, then an on time of 500 ms.
        enter(f3);
        item(window, "pumoF3")->trigger();
        item(window, "pumoHalfSecondOn")->trigger();
        QCOMPARE(window->functionButtons()[0]->OnDuration, 500);

        f3->click();
        QCOMPARE(takeSent(), QStringList {"3 F3=1\\n (wait)"});
        QCOMPARE(colourOf(f3), lime);
        // At 499 ms the function is not yet due to go off; the next millisecond makes it due.
        clock->advance(499);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());

        // Due now, but the queue is full: it stays on and is tried again on every tick.
        clock->advance(1);
        // The switch-off goes out without waiting. When it is refused the button stays lime and
        // the off is sent again on every tick until one is accepted.
        answer = [](const Sent &) { return false; };
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 F3=0\\n"});
        QCOMPARE(colourOf(f3), lime);
        clock->advance(100);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 F3=0\\n"});
        QCOMPARE(colourOf(f3), lime);
        answer = {};
        clock->advance(100);
        window->Timer1Timer();
        QCOMPARE(takeSent(), QStringList {"3 F3=0\\n"});
        QCOMPARE(colourOf(f3), silver);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    // A second click before the time runs out sends off at once and cancels the pending
    // switch-off, so the later tick sends nothing.
    void momentaryButtonClickedAgainGoesOffAtOnce()
    {
        TEngineForm *window = shown();
        QToolButton *f0 = button(window, 0);
        enter(f0);
        item(window, "pumoFiveSecondsOn")->trigger();
        f0->click();
        clock->advance(1000);
        f0->click();
        QCOMPARE(takeSent(), (QStringList {"3 F0=1\\n (wait)", "3 F0=0\\n (wait)"}));
        QCOMPARE(colourOf(f0), silver);
        clock->advance(10000);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    // The button is switched on as F3 and then given F5. Its caption and colour change without any
    // send, so the new function is taken as on.
    void changingTheFunctionOfAButtonThatIsOn()
    {
        TEngineForm *window = shown();
        QToolButton *f = button(window, 0);
        enter(f);
        item(window, "pumoF3")->trigger();
        f->click();
        takeSent();
        modifiedBy.clear();
        QAction *toF5 = nullptr;
        for (QAction *a : window->popupMenu()->findChild<QMenu *>("pumoFuncBtnValues")->actions())
            if (a->text() == QLatin1String("F5"))
                toF5 = a;
        QVERIFY(toF5);
        QCOMPARE(toF5->objectName(), QStringLiteral("MenuItem7"));
        toF5->trigger();
        QCOMPARE(f->text(), QStringLiteral("F5"));
        QCOMPARE(colourOf(f), lime);
        QVERIFY(sent.isEmpty());
        // Only a real change reports: the sender is the triggered menu action, and choosing the
        // same function again adds no report.
        QCOMPARE(modifiedBy, QList<QObject *> {toF5});
        toF5->trigger(); // the same function again: no change
        QCOMPARE(modifiedBy.size(), 1);
        f->click();
        // The button counts as on, so its next click sends F5 off.
        QCOMPARE(takeSent(), QStringList {"3 F5=0\\n (wait)"});
    }

    void functionItemsNameEveryFunction()
    {
        std::unique_ptr<TEngineForm> window(make());
        const QList<QAction *> items = window->popupMenu()->findChild<QMenu *>("pumoFuncBtnValues")->actions();
        // The function submenu holds exactly F0 to F28, in that order.
        QCOMPARE(items.size(), 29);
        for (int f = 0; f < 29; ++f)
            QCOMPARE(items[f]->text(), QStringLiteral("F%1").arg(f));
    }

    void buttonMenusFollowTheMouse()
    {
        TEngineForm *window = shown();
        // These three submenus act on the selected button, so they stay disabled while no button
        // is selected.
        const QStringList menus {"pumoFuncBtnValues", "pumoFuncBtnIcons", "pumuFunctionButtonTime"};
        for (const QString &menu : menus)
            QVERIFY(!subMenu(window, menu)->isEnabled());
        QToolButton *first = button(window, 0);
        // `AddFunctionButton` takes the on time in milliseconds and an icon index, where -1 means
        // no icon, and returns the new button.
        QToolButton *second = window->AddFunctionButton(2000, -1);
        enter(first);
        QCOMPARE(window->selectedButton(), first);
        for (const QString &menu : menus)
            QVERIFY(subMenu(window, menu)->isEnabled());
        // The time items mirror the selected button's `OnDuration`: 0 checks "always on or off",
        // and 2000 checks "two seconds".
        QVERIFY(item(window, "pumoAlwaysOnOrOff")->isChecked());
        QVERIFY(!item(window, "pumoTwoSecondsOn")->isChecked());
        enter(second);
        QVERIFY(!item(window, "pumoAlwaysOnOrOff")->isChecked());
        QVERIFY(item(window, "pumoTwoSecondsOn")->isChecked());

        // A time that is none of the five ticks none.
        window->AddFunctionButton(750, -1);
        enter(button(window, 2));
        for (const char *name :
            {"pumoAlwaysOnOrOff", "pumoHalfSecondOn", "pumoOneSecondOn", "pumoTwoSecondsOn", "pumoFiveSecondsOn"})
            QVERIFY(!item(window, name)->isChecked());

        // Entering the empty part of the button column clears the selection, which disables the
        // button submenus again.
        enter(window->form()->sbFuncButtonsContents);
        QCOMPARE(window->selectedButton(), nullptr);
        for (const QString &menu : menus)
            QVERIFY(!subMenu(window, menu)->isEnabled());
    }

    void iconsAndTimesMarkTheLayoutChanged()
    {
        TEngineForm *window = shown();
        QToolButton *f0 = button(window, 0);
        enter(f0);
        // Choosing an icon sets `IconIndex`, shows the icon at 32 by 32 and takes the icon's name
        // as the tooltip. Triggering the same icon again is no change.
        QAction *light = item(window, "pumoLight");
        light->trigger();
        QCOMPARE(window->functionButtons()[0]->IconIndex, 2);
        QCOMPARE(f0->toolTip(), QStringLiteral("Light"));
        QVERIFY(!f0->icon().isNull());
        QCOMPARE(f0->iconSize(), QSize(32, 32));
        light->trigger(); // unchanged
        QAction *lamp = item(window, "pumoLamp");
        lamp->trigger();
        QCOMPARE(f0->toolTip(), QStringLiteral("Lamp"));
        QCOMPARE(window->functionButtons()[0]->IconIndex, 6);

        QAction *oneSecond = item(window, "pumoOneSecondOn");
        oneSecond->trigger();
        oneSecond->trigger(); // unchanged
        QVERIFY(oneSecond->isChecked());
        QVERIFY(!item(window, "pumoAlwaysOnOrOff")->isChecked());
        QCOMPARE(window->functionButtons()[0]->OnDuration, 1000);
        // Only actual changes to an icon or a time report, three in all, each with its triggering
        // action as sender.
        QCOMPARE(modifiedBy, (QList<QObject *> {light, lamp, oneSecond}));

        // Adding, removing, title and address are no change of the layout.
        dialogs->expectInput("Window Title", "Enter new title :", true, "Yard");
        dialogs->expectInput("New Engine Address", "Enter address 1..127 :", true, "9");
        item(window, "pumoAddFunctionButton")->trigger();
        enter(button(window, 1));
        item(window, "pumoRemoveFunctionButton")->trigger();
        item(window, "pumoChangeWindowTitle")->trigger();
        item(window, "pumoChangeEngineAddress")->trigger();
        item(window, "pumoLargerForm")->trigger();
        // None of these five actions reports a change, so the count stays at three.
        QCOMPARE(modifiedBy.size(), 3);
        QVERIFY(sent.isEmpty());
    }

    void removingAndAddingButtonsRestacks()
    {
        TEngineForm *window = shown();
        item(window, "pumoAddFunctionButton")->trigger();
        item(window, "pumoAddFunctionButton")->trigger();
        // Buttons stack 34 pixels apart from y 2: tags 1 and 2 sit at 36 and 70.
        QCOMPARE(button(window, 1)->geometry(), QRect(0, 36, 64, 32));
        QCOMPARE(button(window, 2)->geometry(), QRect(0, 70, 64, 32));

        QToolButton *middle = button(window, 1);
        middle->click(); // on
        takeSent();
        enter(middle);
        // Removing hides the selected button, clears the selection and moves the buttons below it
        // up: tag 2 moves from 70 to 36.
        item(window, "pumoRemoveFunctionButton")->trigger();
        QVERIFY(middle->isHidden());
        QCOMPARE(window->selectedButton(), nullptr);
        QVERIFY(!subMenu(window, "pumoFuncBtnValues")->isEnabled());
        QCOMPARE(button(window, 2)->y(), 36);
        // The hidden button keeps its entry and its tag in the list. The function it had switched
        // on is not switched off.
        QCOMPARE(window->functionButtons().size(), std::size_t(3)); // kept, with its tag
        QVERIFY(sent.isEmpty()); // a function that is on stays on

        // A new button goes after every button made, leaving the gap until the next restack.
        QToolButton *fourth = window->AddFunctionButton(0, -1);
        // A new button goes below every button ever made: four made so far, 3 * 34 + 2 = 104.
        QCOMPARE(fourth->y(), 3 * 34 + 2);
        QScrollArea *column = window->form()->sbFuncButtons;
        // A resize of the scroll area restacks the visible buttons, which closes the gap: the
        // fourth button moves to 70.
        QResizeEvent resize(column->size(), column->size());
        QApplication::sendEvent(column, &resize);
        QCOMPARE(fourth->y(), 70);

        // Nothing with no button selected.
        enter(window->form()->sbFuncButtonsContents);
        item(window, "pumoRemoveFunctionButton")->trigger();
        QVERIFY(!button(window, 0)->isHidden());
    }

    void removedMomentaryButtonIsNotSwitchedOff()
    {
        TEngineForm *window = shown();
        QToolButton *f0 = button(window, 0);
        enter(f0);
        item(window, "pumoHalfSecondOn")->trigger();
        f0->click();
        takeSent();
        // The removed button was on with a half-second time, yet after a full second no switch-off
        // is sent for it.
        item(window, "pumoRemoveFunctionButton")->trigger();
        clock->advance(1000);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    void resetTurnsEveryButtonOffWithoutSending()
    {
        TEngineForm *window = shown();
        QToolButton *f0 = button(window, 0);
        QToolButton *f1 = window->AddFunctionButton(500, -1);
        f0->click();
        f1->click();
        takeSent();
        // Reset shows every button as off and clears the pending `OffTime`, so a momentary
        // button's due switch-off is never sent.
        window->ResetFunctionButtons();
        QCOMPARE(colourOf(f0), silver);
        QCOMPARE(colourOf(f1), silver);
        QCOMPARE(window->functionButtons()[1]->OffTime, qint64(0));
        clock->advance(1000);
        window->Timer1Timer();
        QVERIFY(sent.isEmpty());
    }

    // Typed text that is not a number, is empty, is 0, or is 20000 gets an error message and
    // leaves the address at 3. 200 and 10239 are taken even though the prompt names 127. A title
    // equal to the old address follows the new one, and any other title stays.
    void addressPrompt_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("titleAfter");
        QTest::newRow("abc") << "3" << "abc" << "Invalid engine address: abc" << 3 << "3";
        QTest::newRow("20000") << "3" << "20000" << "Invalid engine address: 20000" << 3 << "3";
        QTest::newRow("0") << "3" << "0" << "Invalid engine address: 0" << 3 << "3";
        QTest::newRow("empty") << "3" << "" << "Invalid engine address: " << 3 << "3";
        QTest::newRow("200 above the limit 127") << "3" << "200" << "" << 200 << "200";
        QTest::newRow("10239") << "3" << "10239" << "" << 10239 << "10239";
        QTest::newRow("a title that is no address stays") << "Shunter" << "12" << "" << 12 << "Shunter";
    }

    void addressPrompt()
    {
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(int, address);
        QFETCH(QString, titleAfter);
        TEngineForm *window = shown();
        window->setTitle(title);
        moveBar(window, -2);
        window->Timer1Timer();
        takeSent();
        // The error message is scripted only for the rows that expect one, so `cleanup` fails if
        // the window shows an unexpected message or skips an expected one.
        dialogs->expectInput("New Engine Address", "Enter address 1..127 :", true, typed);
        if (!error.isEmpty())
            dialogs->expectMessage(MsgKind::Error, error, MsgButtons::Ok);
        item(window, "pumoChangeEngineAddress")->trigger();
        QCOMPARE(int(window->engineAddress()), address);
        QCOMPARE(window->title(), titleAfter);
        QVERIFY(sent.isEmpty());
        // The bar and the direction stay; later commands go to the address now set.
        moveBar(window, -3);
        window->Timer1Timer();
        // The direction from the earlier -2 is still known, so moving to -3 sends the speed alone,
        // now to the address just set.
        QCOMPARE(takeSent(), QStringList {QStringLiteral("%1 S3\\n").arg(address)});
    }

    void addressPromptShowsTheLimitAndCancelKeepsAll()
    {
        TEngineForm *window = shown();
        window->MaxEngineAddress = 10239;
        window->setEngineAddress(5);
        window->setTitle("5");
        // The prompt names the window's `MaxEngineAddress`. Cancelling keeps both the address and
        // the title.
        dialogs->expectInput("New Engine Address", "Enter address 1..10239 :", false);
        item(window, "pumoChangeEngineAddress")->trigger();
        QCOMPARE(window->engineAddress(), TEngineAddress(5));
        QCOMPARE(window->title(), QStringLiteral("5"));
    }

    // A cancelled prompt keeps the old title even though text was typed; an accepted empty answer
    // clears the title.
    void titlePrompt()
    {
        TEngineForm *window = shown();
        window->setTitle("3");
        dialogs->expectInput("Window Title", "Enter new title :", true, "Big Boy");
        item(window, "pumoChangeWindowTitle")->trigger();
        QCOMPARE(window->title(), QStringLiteral("Big Boy"));
        dialogs->expectInput("Window Title", "Enter new title :", false, "lost");
        item(window, "pumoChangeWindowTitle")->trigger();
        QCOMPARE(window->title(), QStringLiteral("Big Boy"));
        dialogs->expectInput("Window Title", "Enter new title :", true, "");
        item(window, "pumoChangeWindowTitle")->trigger();
        QCOMPARE(window->title(), QString());
    }

    // The window takes the space bar alone; every other key passes on, and none closes it.
    void onlyTheSpaceBarIsTaken_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("calls");
        // Space with no modifier calls `OnSpaceBar` once; any modifier, Escape or Enter calls
        // nothing, and the window stays open.
        QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::NoModifier) << 1;
        QTest::newRow("space with Control") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
        QTest::newRow("space with Shift") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
        QTest::newRow("space with Alt") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::AltModifier) << 0;
        QTest::newRow("space with Meta") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::NoModifier) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::NoModifier) << 0;
    }

    void onlyTheSpaceBarIsTaken()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, calls);
        TEngineForm *window = shown();
        // The keys go to the speed bar, a child widget, to show that the window takes the space
        // bar from its children too.
        QTest::keyClick(window->form()->tbSpeed, Qt::Key(key), modifiers);
        QCOMPARE(spaceBarCalls, calls);
        QVERIFY(window->isVisible());
        QCOMPARE(closedCalls, 0);
        QVERIFY(sent.isEmpty());
    }

    void everyWayOfClosingReportsOnce_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("close box") << 0;
        QTest::newRow("the owner closes it") << 1;
    }

    // Closing by the close box and closing by the owner's `Close` both report once with the window
    // as sender, stop the timer and free the window. Nothing is sent, so an engine left running
    // keeps running.
    void everyWayOfClosingReportsOnce()
    {
        QFETCH(int, way);
        TEngineForm *window = shown();
        window->setTimerEnabled(true);
        const QPointer<TEngineForm> guard(window);
        TEngineForm *reported = nullptr;
        window->OnWindowClosed = [&](TEngineForm *sender) {
            ++closedCalls;
            reported = sender;
        };
        moveBar(window, -5);
        switch (way) {
        case 0:
            window->close();
            break;
        case 1:
            window->Close();
            break;
        }
        QCOMPARE(closedCalls, 1);
        QCOMPARE(reported, window);
        QVERIFY(!window->timer().isActive());
        deletePending();
        QVERIFY(!guard);
        QVERIFY(sent.isEmpty()); // a running engine keeps running
    }

    void scaleHalvesGoToEven()
    {
        std::unique_ptr<TEngineForm> window(make());
        // 150 over 100 scales the window by 1.5, rounding halves to the even neighbour as the
        // comment below shows.
        window->ScaleBy(150, 100);
        // 131 * 1.5 = 196.5 and 143 * 1.5 = 214.5: both halves go to the even neighbour.
        QCOMPARE(window->size(), QSize(196, 214));
        QCOMPARE(window->form()->sbSpeedUp->geometry(), QRect(4, 4, 39, 39)); // 4.5 -> 4, 39
        QCOMPARE(window->form()->sbSlowDown->geometry(), QRect(4, 45, 39, 39));
        QCOMPARE(window->form()->Panel1->minimumWidth(), 48);
        // The existing button grows from 64 by 32 to 96 by 48; buttons added after the scale keep
        // the unscaled size, as the next check shows.
        QCOMPARE(button(window.get(), 0)->size(), QSize(96, 48));
        // Buttons made later have the fixed size.
        QCOMPARE(window->AddFunctionButton(0, -1)->size(), QSize(64, 32));
    }

    // Each size item multiplies the stored scale, while the size is scaled from the current
    // rounded size. For example, 138 * 0.95 = 131.1 becomes 131, and 150 * 0.95 = 142.5 becomes
    // 142, the even neighbour.
    void sizeItemsKeepTheProductOfScales()
    {
        std::unique_ptr<TEngineForm> window(make());
        item(window.get(), "pumoLargerForm")->trigger();
        QCOMPARE(window->windowScale(), 1.05);
        QCOMPARE(window->size(), QSize(138, 150)); // 137.55, 150.15
        item(window.get(), "MenuItem2")->trigger();
        QCOMPARE(window->windowScale(), 1.05 * 0.95);
        QCOMPARE(window->size(), QSize(131, 142)); // 131.1, 142.5
    }

    // Every window shows the same few pictures. Each window drawing its own
    // would leave a copy of each in the toolkit's icon cache after the
    // window is gone, so that every load of a layout grew the program.
    void windowsShareTheirPictures()
    {
        // The cache key identifies the pixmap behind an icon, so equal keys across two windows
        // mean both show the same shared picture.
        const auto pictureOf = [](const QToolButton *button) {
            return button->icon().pixmap(button->iconSize()).cacheKey();
        };
        const IniFile ini = IniFile::fromText("[Engine_Window_1]\nAddress=7\nButtons=2\n"
                                              "Button_1_Image_Index=0\nButton_2_Image_Index=2\n");
        const auto pictures = [&](TEngineForm *window) {
            if (!window->LoadEngineWindow(ini, 1))
                return QList<qint64> {};
            return QList<qint64> {pictureOf(button(window, 0)), pictureOf(button(window, 1)),
                pictureOf(window->form()->sbSpeedUp), pictureOf(window->form()->sbSlowDown),
                pictureOf(window->form()->sbStop)};
        };
        QList<qint64> first;
        {
            std::unique_ptr<TEngineForm> window(make());
            first = pictures(window.get());
        }
        deletePending();
        QCOMPARE(first.size(), 5);
        std::unique_ptr<TEngineForm> later(make());
        QCOMPARE(pictures(later.get()), first);
        // Each picture is a picture of its own: the horn is no light.
        QCOMPARE(QSet<qint64>(first.cbegin(), first.cend()).size(), first.size());
        // The two function icons are shown at different sizes, 26 and 32.
        QCOMPARE(button(later.get(), 0)->iconSize(), QSize(26, 26));
        QCOMPARE(button(later.get(), 1)->iconSize(), QSize(32, 32));
    }

    void loadsTheOlderForm()
    {
        std::unique_ptr<TEngineForm> window(make());
        // An entry in the older form carries only `Button_1_Tag`; loading turns it into the
        // caption, icon and on time checked below.
        const IniFile ini = IniFile::fromText("[Engine_Window_1]\nAddress=7\nButtons=1\nButton_1_Tag=69\n");
        QVERIFY(window->LoadEngineWindow(ini, 1));
        QCOMPARE(window->functionButtons().size(), std::size_t(1));
        const TFuncBtnInfo &info = *window->functionButtons()[0];
        QCOMPARE(info.FuncButton->text(), QStringLiteral("F5"));
        QCOMPARE(info.OnDuration, 0);
        QCOMPARE(info.IconIndex, 2);
        QCOMPARE(info.FuncButton->toolTip(), QStringLiteral("Light"));
        QVERIFY(!info.FuncButton->icon().isNull());
        QCOMPARE(window->engineAddress(), TEngineAddress(7));
        // With no `Title` key the title becomes the address text.
        QCOMPARE(window->title(), QStringLiteral("7"));
        QVERIFY(sent.isEmpty());
    }

    void loadsButtonsReusingTheFirst()
    {
        std::unique_ptr<TEngineForm> window(make());
        QToolButton *first = button(window.get(), 0);
        // Title is present but empty. Button 2 names icon 9, which does not exist, and button 3
        // has the caption "!".
        const IniFile ini = IniFile::fromText("[Engine_Window_0]\nAddress=1025\nTitle=\nButtons=3\n"
                                              "Button_1_Image_Index=0\nButton_1_Caption=F2\nButton_1_On_Duration=500\n"
                                              "Button_2_Image_Index=9\nButton_2_Caption=F28\n"
                                              "Button_3_Caption=!\n");
        QVERIFY(window->LoadEngineWindow(ini, 0));
        QCOMPARE(window->title(), QString()); // an empty title is kept empty
        QCOMPARE(window->functionButtons().size(), std::size_t(3));
        // The window keeps its first button object and loads the first entry into it, rather than
        // making a new button.
        QCOMPARE(button(window.get(), 0), first);
        QCOMPARE(first->text(), QStringLiteral("F2"));
        QCOMPARE(first->toolTip(), QStringLiteral("Horn"));
        QCOMPARE(window->functionButtons()[0]->OnDuration, 500);
        QCOMPARE(button(window.get(), 1)->text(), QStringLiteral("F28"));
        // The unknown icon index is stored as it stands, but no icon and no tooltip are shown.
        QCOMPARE(window->functionButtons()[1]->IconIndex, 9); // no such icon: none shown
        QVERIFY(button(window.get(), 1)->icon().isNull());
        QCOMPARE(button(window.get(), 1)->toolTip(), QString());
        // The caption "!" loads as F0, so an unreadable caption falls back to F0.
        QCOMPARE(button(window.get(), 2)->text(), QStringLiteral("F0"));
        for (int tag = 0; tag < 3; ++tag) {
            QCOMPARE(colourOf(button(window.get(), tag)), silver);
            // Loaded buttons all start off and stack at 2 + 34 * tag.
            QCOMPARE(button(window.get(), tag)->y(), tag * 34 + 2);
        }
    }

    void loadsWithoutButtonsKeepingOneF0()
    {
        std::unique_ptr<TEngineForm> window(make());
        // `Buttons=0` still leaves the one F0 button, and with no `Address` key the address stays
        // at its default of 3.
        QVERIFY(window->LoadEngineWindow(IniFile::fromText("[Engine_Window_0]\nButtons=0\n"), 0));
        QCOMPARE(window->functionButtons().size(), std::size_t(1));
        QCOMPARE(button(window.get(), 0)->text(), QStringLiteral("F0"));
        QCOMPARE(window->engineAddress(), TEngineAddress(3));
        QCOMPARE(window->title(), QStringLiteral("3"));
    }

    void loadKeepsTheWindowOnTheScreen_data()
    {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QPoint>("position");
        // Where it was made, as far as the screen allows.
        const QPoint made(std::min(732, screen.width() - 131), std::min(300, screen.height() - 143));
        QTest::newRow("defaults: where it was made") << QByteArray() << made;
        // Negative coordinates are clamped to 0.
        QTest::newRow("Top -40 is 0") << QByteArray("Top=-40\nLeft=-1\n") << QPoint(0, 0);
        QTest::newRow("inside") << QByteArray("Top=20\nLeft=30\n") << QPoint(30, 20);
        // Coordinates past the lower right corner are pulled back until the unscaled window fits.
        QTest::newRow("below the lower edge moves up")
            << QByteArray("Top=100000\nLeft=100000\n") << QPoint(screen.width() - 131, screen.height() - 143);
        // The window's size before its scale is applied decides.
        QTest::newRow("scaled, clamped by the size before")
            << QByteArray("Top=100000\nWindowScale=2\n") << QPoint(made.x(), screen.height() - 143);
    }

    void loadKeepsTheWindowOnTheScreen()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QPoint, position);
        std::unique_ptr<TEngineForm> window(make());
        QVERIFY(window->LoadEngineWindow(IniFile::fromText("[Engine_Window_0]\n" + keys), 0));
        QCOMPARE(window->pos(), position);
        // The saved position fields hold the clamped position, not the one read from the file.
        QCOMPARE(QPoint(window->SavedLeft, window->SavedTop), position);
    }

    void loadAppliesTheScaleToTheWholePercent()
    {
        std::unique_ptr<TEngineForm> window(make());
        // 1.1025 is applied as 110 percent: 131 * 1.1 = 144.1 becomes 144, and 143 * 1.1 = 157.3
        // becomes 157. The stored scale keeps all its digits and is saved back unchanged.
        QVERIFY(window->LoadEngineWindow(IniFile::fromText("[Engine_Window_0]\nWindowScale=1.1025\n"), 0));
        QCOMPARE(window->size(), QSize(144, 157)); // by 110/100: 144.1, 157.3
        QCOMPARE(window->windowScale(), 1.1025);
        IniFile out;
        window->SaveEngineWindow(out, 0);
        QCOMPARE(out.readString("Engine_Window_0", "WindowScale", {}), QStringLiteral("1.1025"));
    }

    void loadRefusesAnAddressOutOfRange()
    {
        std::unique_ptr<TEngineForm> window(make());
        window->setTitle("before");
        // An address of 10240 is out of range: the load fails and keeps the old title and address,
        // so the window's fields are not changed.
        QVERIFY(!window->LoadEngineWindow(IniFile::fromText("[Engine_Window_0]\nAddress=10240\nTitle=x\n"), 0));
        QCOMPARE(window->title(), QStringLiteral("before"));
        QCOMPARE(window->engineAddress(), TEngineAddress(3));
    }

    void loadForgetsTheDirection()
    {
        TEngineForm *window = shown();
        moveBar(window, -2);
        window->Timer1Timer();
        // A successful load forgets the last direction, so the next move sends the direction
        // prefix again.
        QVERIFY(window->LoadEngineWindow(IniFile::fromText("[Engine_Window_0]\nAddress=3\n"), 0));
        QVERIFY(window->lastDirection().isNull());
    }

    void savesTheVisibleButtonsRenumbered()
    {
        TEngineForm *window = shown();
        window->setEngineAddress(1025);
        window->setTitle("Shunter");
        window->SavedTop = 40;
        window->SavedLeft = 50;
        enter(button(window, 0));
        // The selected first button gets the horn icon, which saves as `Image_Index=0`.
        item(window, "pumoHorn")->trigger();
        window->AddFunctionButton(1000, -1)->setText("F7");
        window->AddFunctionButton(2000, 5)->setText("F12");
        enter(button(window, 1));
        // The removed button, tag 1, is left out of the save, and the buttons after it are
        // renumbered: tag 2 is saved as button 2.
        item(window, "pumoRemoveFunctionButton")->trigger();

        // The section already holds stale keys. The save drops them, since `Button_1_Tag` is gone
        // from the output, and writes `Buttons` last, after the buttons.
        IniFile out = IniFile::fromText("[Engine_Window_2]\nButtons=4\nButton_1_Tag=69\n");
        window->SaveEngineWindow(out, 2);
        QCOMPARE(out.toText(),
            QByteArray("[Engine_Window_2]\nAddress=1025\nTop=40\nLeft=50\nTitle=Shunter\nWindowScale=1.0\n"
                       "Button_1_Image_Index=0\nButton_1_Caption=F0\nButton_1_On_Duration=0\n"
                       "Button_2_Image_Index=5\nButton_2_Caption=F12\nButton_2_On_Duration=2000\n"
                       "Buttons=2\n"));

        // And it reads back as it stood.
        std::unique_ptr<TEngineForm> copy(make());
        // Reading the saved section back gives the same two buttons, with icon 5 shown as
        // "Diesel", and the same title.
        QVERIFY(copy->LoadEngineWindow(out, 2));
        QCOMPARE(copy->functionButtons().size(), std::size_t(2));
        QCOMPARE(button(copy.get(), 1)->text(), QStringLiteral("F12"));
        QCOMPARE(button(copy.get(), 1)->toolTip(), QStringLiteral("Diesel"));
        QCOMPARE(copy->title(), QStringLiteral("Shunter"));
    }

    // Two windows at once, each for its own engine, through one owner.
    void twoWindowsDriveTwoEngines()
    {
        TEngineForm *first = shown();
        TEngineForm *second = shown();
        first->setEngineAddress(3);
        second->setEngineAddress(1025);
        // The second window's first button becomes F2 with a one-second time; the first window's
        // F0 stays latching.
        QToolButton *horn = button(second, 0);
        enter(horn);
        item(second, "pumoF2")->trigger();
        item(second, "pumoOneSecondOn")->trigger();

        moveBar(first, -6);
        moveBar(second, 4);
        horn->click();
        button(first, 0)->click();
        first->Timer1Timer();
        second->Timer1Timer();
        clock->advance(1000);
        first->Timer1Timer();
        second->Timer1Timer();
        // Sends come in the order they happened, each to its own window's engine. After one second
        // only the second window's momentary F2 goes off, and that switch-off does not wait.
        QCOMPARE(takeSent(),
            (QStringList {"1025 F2=1\\n (wait)", "3 F0=1\\n (wait)", "3 >>S6\\n", "1025 <<S4\\n", "1025 F2=0\\n"}));
        QCOMPARE(colourOf(button(first, 0)), lime);
        QCOMPARE(colourOf(horn), silver);
    }

    // The operating window is modal to the main window; its engine windows still take the mouse.
    void usableWhileTheOperatingWindowIsModal()
    {
        QWidget mainWindow;
        mainWindow.show();
        // The operating window is made with the main window as parent.
        auto *track = new TForm(&mainWindow);
        TEngineForm *window = nullptr;
        bool clicked = false;
        // The single shot runs inside the modal event loop that `ShowModal` starts below. It opens
        // an engine window under the operating window, clicks "Increase", and ends the modal loop
        // with `Close`, so `ShowModal` returns.
        QTimer::singleShot(0, track, [&] {
            window = new TEngineForm(track);
            window->OnSendCommand = [](TEngineAddress, const QString &, bool) { return true; };
            window->ShowModeless();
            window->setTimerEnabled(false);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTest::mouseClick(window->form()->sbSpeedUp, Qt::LeftButton);
            // A value of -1 shows that the mouse click reached the engine window while the modal
            // loop was running.
            clicked = window->form()->tbSpeed->value() == -1;
            track->Close();
        });
        track->ShowModal();
        QVERIFY(clicked);
    }
};

} // namespace

// This test makes widgets, so it needs the full application object that this macro creates.
QTEST_MAIN(TestEngForm)
#include "test_eng_form.moc"
