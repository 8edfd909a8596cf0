// The operating window's engine panel, its popup menus, the volume window
// and the engine buttons, against a scripted controller over real loopback
// TCP; the ticks are driven by calling the timer handlers, every write
// checked as the link made it.

#include "commport.h"
#include "engine_table.h"
#include "track_form.h"
#include "ui_track_form.h"
#include "ui_vol_unit.h"
#include "vol_unit.h"
#include "track_window_test.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::ModalResult;
using Track::EngineTable;
using Track::TrackTick;

namespace {

using TrackWindowTest::Writes;

// The panel colours come from the form's own constants, so these checks follow whatever the form
// defines for on, stop and idle.
const QColor Lime(TTrackForm::Lime);
const QColor Red(TTrackForm::Red);
const QColor Silver(TTrackForm::Silver);

// Settings answer for the scripted controller, passed as the second argument of openReady in the
// tests that select long addresses such as 1234; it is used exactly as written.
constexpr const char *LongAddresses = "CST:0:28:L:0:3:0:0:2000:3200:0";
// Version answer for the scripted controller in the tests that need the potentiometer menu items
// and the POT3 commands to act.
constexpr const char *WithPotentiometers = "Vorlok V2.1-PI06-ADC3";

// Reads a panel's background through the form's own accessor, so the test compares against Lime,
// Red and Silver exactly as the form sets them.
QColor colour(const QWidget *panel)
{
    return TTrackForm::PanelColour(panel);
}

// Each test gets a fresh WindowFixture from init and tears it down in cleanup. Ticks never come
// from a running timer: the tests call the handlers directly, then take the recorded writes to
// compare.
class TestTrackEngines : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for every test and reset last in cleanup, after the expected dialogs have
    // been checked against it.
    std::unique_ptr<WindowFixture> fixture;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }

    // Opens the operating window over TCP against a controller that answers with the given version
    // and settings. It returns early on a failed open, so later calls do not act on a half-made
    // window. The volume window's interval is set to one day (24 × 3600 × 1000 = 86,400,000 ms),
    // so it never fires by itself and the tests call TimerTimer directly.
    void open(QByteArray version = WindowFixture::DefaultVersion,
        QByteArray settings = WindowFixture::DefaultSettings)
    {
        TrackWindowTest::openWindow(*fixture, Transport::Tcp, ScriptedController::answering(version, settings));
        if (QTest::currentTestFailed())
            return;
        VolumeForm->Timer.setInterval(24 * 3600 * 1000);
    }

    // Shown, the first tick done and engine 3's status in: the panel is enabled.
    void openReady(QByteArray version = WindowFixture::DefaultVersion,
        QByteArray settings = WindowFixture::DefaultSettings)
    {
        // The first tick writes "M1\n" twice, selects engine 3 and queries it. The status reply
        // for engine 3 then enables the panel. The last sent() discards anything still recorded,
        // so each test starts with no writes pending.
        open(version, settings);
        tick();
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
        reply("ES:3:0:0:0:0:0:0:Y:0");
        QVERIFY(ui().pnF3->isEnabled());
        QVERIFY(ui().tbarSpeed->isEnabled());
        sent();
    }

    // Returns the writes recorded since the last call and drains them, which is why a bare sent()
    // is used to discard writes a test does not check.
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }

    // Runs the window's tick handler count times, in place of waiting for its timer.
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }

    // Hands the window one line as if the controller had sent it.
    void reply(const QByteArray &line) { TrackWindowTest::replyLine(*fixture, line); }

    // The engine button's popup, opened as a right click opens it.
    void popupOn(QWidget *control)
    {
        // The popup handler acts on PopupComponent, so it must be set before the handler runs,
        // just as the right click sets it.
        TrackForm->PopupComponent = control;
        TrackForm->pumuEnginePopup();
    }

    // Sets the popup's target and fires the item. The popup handler itself does not run here, so
    // any selection the popup makes happens only when popupOn is called first.
    void choose(QWidget *control, QAction *item)
    {
        TrackForm->PopupComponent = control;
        item->trigger();
    }

    // Fails the test if an expected input, message or colour dialog was never shown.
    void verifyDialogs() { TrackWindowTest::verifyDialogsAnswered(*fixture); }

    // The panel shows the address and waits for its status.
    void verifyAwaiting(int address)
    {
        QCOMPARE(ui().pnEngAddress->text(), QString::number(address));
        // The shown text, the panel's tag and the up-down must all agree on the address.
        QCOMPARE(TTrackForm::Tag(ui().pnEngAddress), address);
        QCOMPARE(ui().udEngAddress->value(), address);
        QVERIFY(!ui().pnEngControl->isEnabled());
        QVERIFY(!ui().tbarSpeed->isEnabled());
        // A selected engine of 0 means the tick has not yet selected this address, so its
        // selection and query are still to be sent.
        QCOMPARE(TrackForm->Tick.SelectedEngine, TEngineAddress(0));
        // Function panels F0 to F28 are checked. An off panel's tag is its own number, and it
        // shows the label the engine table holds for this address.
        for (int f = 0; f <= 28; ++f) {
            QLabel *panel = TrackForm->FunctionPanels[std::size_t(f)];
            QVERIFY(!panel->isEnabled());
            QCOMPARE(TTrackForm::Tag(panel), f);
            QCOMPARE(colour(panel), Silver);
            QCOMPARE(panel->text(), TrackForm->Engines.FunctionLabel(address, f));
        }
    }

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }

    // The order matters. A visible volume window is closed first, then the operating window is
    // closed without saving. The buttons the test made are deleted and the list is cleared, so no
    // dangling pointers remain. The dialogs are checked while the fixture that records them still
    // exists.
    void cleanup()
    {
        if (VolumeForm && VolumeForm->isVisible())
            VolumeForm->Close();
        // Buttons made here make the layout modified: not saved.
        TrackWindowTest::closeUnsaved();
        if (TrackForm) {
            qDeleteAll(TrackForm->EngineButtons);
            TrackForm->EngineButtons.clear();
        }
        verifyDialogs();
        fixture.reset();
    }

    // --- Functions -------------------------------------------------------------

    void f3OnThenOff()
    {
        // A click on F3 turns it on. The on tag is the function number plus 32, so 3 becomes 35.
        // The write goes out only on the next tick.
        openReady();
        QLabel *f3 = ui().pnF3;
        TrackForm->DecoderFunctionClick(f3);
        QCOMPARE(TTrackForm::Tag(f3), 35);
        QCOMPARE(colour(f3), TrackForm->FunctionOnColour[3]);
        tick();
        QCOMPARE(sent(), (Writes {"F3=1\n"}));
        // A second click turns it off: the tag falls back to 3 and the panel is silver again.
        TrackForm->DecoderFunctionClick(f3);
        QCOMPARE(TTrackForm::Tag(f3), 3);
        QCOMPARE(colour(f3), Silver);
        tick();
        QCOMPARE(sent(), (Writes {"F3=0\n"}));
    }

    void aFunctionOfAnotherAddressQueuesItsSelectionFirst()
    {
        openReady();
        // An engine window's command leaves engine 7 selected.
        QVERIFY(TrackForm->SendEngineCommand(7, QStringLiteral("F1=1\n"), true));
        tick();
        QCOMPARE(sent(), (Writes {"E7\nF1=1\n"}));
        // The panel's engine is 3, not the selected 7. So the toggle queues the selection "E3\n"
        // in slot 0 before its own command in slot 1, and the tick writes them as two separate
        // writes.
        TrackForm->ToggleFunction(ui().pnF3);
        QCOMPARE(TrackForm->Tick.PendingCommand[0], QByteArray("E3\n"));
        QCOMPARE(TrackForm->Tick.PendingCommand[1], QByteArray("F3=1\n"));
        tick();
        QCOMPARE(sent(), (Writes {"E3\n", "F3=1\n"}));
    }

    void selectingAnotherEngineClearsTheFunctionFlags()
    {
        openReady();
        // F3 and F5 on for engine 3.
        reply("ES:3:0:4:1:0:0:0:Y:0");
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
        QCOMPARE(TTrackForm::Tag(ui().pnF5), 37);
        sent();
        // Stepping from 3 to 4 must reset every function panel to off. verifyAwaiting checks that
        // each tag is back to its plain number.
        ui().udEngAddress->stepBy(1);
        verifyAwaiting(4);
        // F3 from the keyboard acts on engine 4's own state: on, not off.
        QTest::keyClick(ui().tbarSpeed, Qt::Key_F3);
        // The selection goes with its query, so the status comes.
        tick();
        // The selection and query go first, then the function command, all from one tick.
        QCOMPARE(sent(), (Writes {"E4\n", "Q", "F3=1\n"}));
        reply("ES:4:0:4:0:0:0:0:Y:0");
        QVERIFY(ui().tbarSpeed->isEnabled());
        // Engine 4's status keeps F3 on, with tag 35, since the command was not undone by the
        // report.
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
    }

    void labelsOfTheAddressAreShownAtSelection()
    {
        open();
        // Labels are stored per address. Stepping to 4 shows the label stored for 4, and stepping
        // back to 3 shows the default "F5".
        TrackForm->Engines.SetFunctionLabel(4, 5, QStringLiteral("Horn"));
        ui().udEngAddress->stepBy(1);
        QCOMPARE(ui().pnF5->text(), QStringLiteral("Horn"));
        ui().udEngAddress->stepBy(-1);
        QCOMPARE(ui().pnF5->text(), QStringLiteral("F5"));
    }

    // --- The up-down ---------------------------------------------------------

    void theUpDownActsOnlyWhenStepped()
    {
        openReady();
        // A button for address 7 shows that bolding follows a value set by code as well as a step.
        QPushButton *seven = TrackForm->CreateEngineButton(QStringLiteral("Seven"), 7);
        QWidget *focused = ui().btnZoomIn;
        focused->setFocus();
        // A value set by code is no step: the panel still shows that engine (so
        // the engine shown is the one the tick selects), but the focus stays.
        ui().udEngAddress->setValue(7);
        verifyAwaiting(7);
        QVERIFY(seven->font().bold());
        QCOMPARE(TrackForm->focusWidget(), focused);
        tick();
        QCOMPARE(sent(), (Writes {"E7\n", "Q"}));
        ui().udEngAddress->setValue(3);
        verifyAwaiting(3);
        tick();
        sent();
        // The arrow key steps it as the operator would.
        ui().udEngAddress->setFocus();
        QTest::keyClick(ui().udEngAddress, Qt::Key_Up);
        verifyAwaiting(4);
        tick();
        QCOMPARE(sent(), (Writes {"E4\n", "Q"}));
        // At the limit a step changes nothing and selects nothing again.
        ui().udEngAddress->setValue(127);
        reply("ES:127:0:0:0:0:0:0:Y:0");
        sent();
        ui().udEngAddress->stepBy(1);
        QVERIFY(ui().tbarSpeed->isEnabled());
        QVERIFY(TrackForm->Tick.SelectedEngine != 0);
    }

    void typedTextNeverChangesTheAddress()
    {
        openReady();
        ui().udEngAddress->setFocus();
        // Typing "7" and Return must leave the value at 3. The final empty compare shows that no
        // selection or query was queued either.
        QTest::keyClicks(ui().udEngAddress, QStringLiteral("7"));
        QTest::keyClick(ui().udEngAddress, Qt::Key_Return);
        ui().tbarSpeed->setFocus(); // leaving the control reads no text either
        QCOMPARE(ui().udEngAddress->value(), 3);
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("3"));
        QVERIFY(ui().tbarSpeed->isEnabled());
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void aLowerLimitClampsTheAddressAndThePanelFollows()
    {
        open();
        // The window is closed and shown again so the up-down takes the raised limit of 10239
        // before 500 is set.
        ComPortForm->MaxEngineAddress = 10239;
        TrackForm->Close();
        TrackForm->show();
        ui().udEngAddress->setValue(500);
        tick();
        sent();
        TrackForm->Close();
        // Reconnected in short-address mode: the show lowers the limit.
        ComPortForm->MaxEngineAddress = 127;
        // Showing the window with the limit at 127 clamps the stored 500 down to 127. The
        // reopening tick then selects 127 after the two "M1\n" writes.
        TrackForm->show();
        verifyAwaiting(127);
        tick();
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E127\n", "Q"}));
    }

    void steppingWithoutButtonsLeavesTheFocus()
    {
        open();
        ui().tbarSpeed->setFocus();
        QWidget *before = QApplication::focusWidget();
        // With no engine buttons there is nothing to move the focus to, so the widget focused
        // before the step keeps it.
        ui().udEngAddress->stepBy(1);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    void steppingBoldsTheButtonsOfTheAddress()
    {
        open();
        QPushButton *four = TrackForm->CreateEngineButton(QStringLiteral("Four"), 4);
        QPushButton *five = TrackForm->CreateEngineButton(QStringLiteral("Five"), 5);
        // Two buttons share address 4, and both must be bolded at that address.
        QPushButton *again = TrackForm->CreateEngineButton(QStringLiteral("Four again"), 4);
        TrackForm->ArrangeEngineButtons();
        TrackForm->activateWindow();
        ui().udEngAddress->stepBy(1);
        QVERIFY(four->font().bold());
        QVERIFY(!five->font().bold());
        QVERIFY(again->font().bold());
        // From 4, stepBy(4) gives 8. No button has address 8, so none stays bold.
        ui().udEngAddress->stepBy(4);
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("8"));
        for (QPushButton *button : TrackForm->EngineButtons)
            QVERIFY(!button->font().bold());
    }

    // --- Engine buttons select -----------------------------------------------

    void aButtonClickMakesItsEngineThePanelsEngine()
    {
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Shunter"), 45);
        QPushButton *other = TrackForm->CreateEngineButton(QStringLiteral("Other"), 12);
        TrackForm->ArrangeEngineButtons();
        // The click only updates the panel and queues. The later check shows nothing is written
        // until the tick.
        QTest::mouseClick(button, Qt::LeftButton);
        verifyAwaiting(45);
        QVERIFY(button->font().bold());
        QVERIFY(!other->font().bold());
        QVERIFY(sent().isEmpty());
        tick();
        QCOMPARE(sent(), (Writes {"E45\n", "Q"}));
        // The same button again selects and queries once more.
        reply("ES:45:0:0:0:0:0:0:Y:0");
        sent();
        // Clicking the already-shown engine still queues a fresh selection and query.
        QTest::mouseClick(button, Qt::LeftButton);
        verifyAwaiting(45);
        tick();
        QCOMPARE(sent(), (Writes {"E45\n", "Q"}));
    }

    void thePanelFollowsTheControllerAgainAfterAnUnansweredQuery()
    {
        // A controller that lets the first query go unanswered and then
        // reports engine 3 with every function off: it does not take "F3=1".
        int queries = 0;
        // The first "Q" or "YQ" gets no answer, and later ones get engine 3's status with all
        // functions off. Every other command goes to the default scripted controller.
        TrackWindowTest::openWindow(*fixture, Transport::Tcp, [&queries](const QByteArray &command) -> QByteArray {
            if (command == "Q" || command == "YQ")
                return ++queries == 1 ? QByteArray() : QByteArray("ES:3:0:0:0:0:0:0:Y:0\n");
            return ScriptedController::answering(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings)(
                command);
        });
        if (QTest::currentTestFailed())
            return;
        QPushButton *three = TrackForm->CreateEngineButton(QStringLiteral("Three"), 3);
        tick();
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
        // No status comes: after a few ticks the query is given up.
        tick(TrackTick::QueryAnswerTicks);
        QVERIFY(!ui().pnF3->isEnabled());
        // In each round, F3 from the keyboard sets the on tag locally and the tick sends "F3=1\n".
        // Then "28 Steps" on button three queues "YQ", and two ticks send it and take the answer.
        // queries is round + 1, because the first query went unanswered: round 1 expects 2.
        for (int round = 1; round <= 3; ++round) {
            QTest::keyClick(ui().tbarSpeed, Qt::Key_F3);
            QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
            tick();
            // "28 Steps" asks for the status again.
            choose(three, ui().pumoSpeedSteps28);
            tick(2);
            QCOMPARE(queries, round + 1);
            // The status answers the query sent after "F3=1": F3 is off.
            QVERIFY2(ui().pnF3->isEnabled(), qPrintable(QString::number(round)));
            // The reported status overrides the local on state: the tag returns to 3 and the panel
            // to silver.
            QCOMPARE(TTrackForm::Tag(ui().pnF3), 3);
            QCOMPARE(colour(ui().pnF3), Silver);
        }
        Writes wanted;
        for (int round = 1; round <= 3; ++round)
            wanted << "F3=1\n" << "YQ";
        Writes writes = sent();
        // "?TS\n" writes are removed before the compare, so only the function and step commands
        // are checked in order.
        writes.removeAll("?TS\n");
        QCOMPARE(writes, wanted);
    }

    void aPendingStepLetterGoesWithTheSelection()
    {
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Diesel"), 45);
        // A pending 128-step mode is sent with the selection. "J" goes between "E45\n" and "Q",
        // and the table then holds 'J'.
        TrackForm->Engines.SetSpeedStepMode(45, EngineTable::Steps128Pending);
        QTest::mouseClick(button, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"E45\n", "J", "Q"}));
        QCOMPARE(TrackForm->Engines.SpeedStepMode(45), 'J');
    }

    void aButtonAboveTheControllersLimitDrivesNothingElse()
    {
        openReady();
        QCOMPARE(ui().udEngAddress->maximum(), 127);
        // From a layout file: an address the short-address controller cannot select.
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Long"), 2000);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("3"));
        QCOMPARE(ui().udEngAddress->value(), 3);
        QVERIFY(ui().tbarSpeed->isEnabled());
        // Nor does its popup send a step mode or hand it to a potentiometer.
        popupOn(button);
        choose(button, ui().pumoSpeedSteps128);
        choose(button, ui().pumoPOT2);
        tick();
        QVERIFY(sent().isEmpty());
        // The step mode stays 'X' and the potentiometer stays 0, so neither menu item touched the
        // table for 2000.
        QCOMPARE(TrackForm->Engines.SpeedStepMode(2000), 'X');
        QCOMPARE(TrackForm->Engines.EnginePot(2000), std::uint8_t(0));
        // An address beyond every table is never looked up.
        QPushButton *wild = TrackForm->CreateEngineButton(QStringLiteral("Wild"), 65535);
        popupOn(wild);
        choose(wild, ui().pumoDeactivateAnalogueControl);
        tick();
        QVERIFY(sent().isEmpty());
    }

    // --- Speed tiles ---------------------------------------------------------

    void tilesMoveTheBarAndStopAlwaysStops()
    {
        openReady();
        // Faster moves the bar from 0 to 1. The tick writes ">" twice and then "S1\n".
        QTest::mouseClick(ui().pnEngFaster, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), 1);
        tick();
        QCOMPARE(sent(), (Writes {">", ">", "S1\n"}));
        // Two slower clicks go 1 → 0 → -1. The writes show "<" twice and "S1\n" for the result.
        QTest::mouseClick(ui().pnEngSlower, Qt::LeftButton);
        QTest::mouseClick(ui().pnEngSlower, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), -1);
        tick();
        QCOMPARE(sent(), (Writes {"<", "<", "S1\n"}));
        // Any mouse button presses STOP.
        QTest::mousePress(ui().pnEngStop, Qt::RightButton);
        QCOMPARE(ui().tbarSpeed->value(), 0);
        tick();
        QCOMPARE(sent(), (Writes {"0", "0"}));
        // Pressed again with the bar at 0 it still sends the stop.
        QTest::mousePress(ui().pnEngStop, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"0", "0"}));
    }

    void tilesAtTheEndsOfTheBar()
    {
        openReady();
        // At +28 Faster does nothing, and at -28 Slower does nothing: the bar's ends are ±28.
        ui().tbarSpeed->setValue(28);
        tick();
        sent();
        QTest::mouseClick(ui().pnEngFaster, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), 28);
        ui().tbarSpeed->setValue(-28);
        QTest::mouseClick(ui().pnEngSlower, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), -28);
    }

    void stopActsWhileTheStatusIsAwaited()
    {
        openReady();
        ui().tbarSpeed->setValue(5);
        tick();
        sent();
        // Stepping to 4 disables the speed tiles until engine 4's status arrives.
        ui().udEngAddress->stepBy(1);
        // The speed tiles wait for the status; STOP does not.
        QTest::mouseClick(ui().pnEngFaster, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), 5);
        QTest::mousePress(ui().pnEngStop, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), 0);
        tick();
        // The stop is queued behind the new selection and query, so it reaches engine 4.
        QCOMPARE(sent(), (Writes {"E4\n", "Q", "0", "0"}));
    }

    void aPotentiometerEngineIgnoresTheSpeedTiles()
    {
        openReady(WithPotentiometers);
        // Under the potentiometer version, this status leaves Faster disabled. Clicks on both
        // tiles neither move the bar nor queue anything.
        reply("ES:3:0:0:0:0:0:0:Y:2");
        sent();
        QVERIFY(!ui().pnEngFaster->isEnabled());
        QTest::mouseClick(ui().pnEngFaster, Qt::LeftButton);
        QTest::mouseClick(ui().pnEngSlower, Qt::LeftButton);
        QCOMPARE(ui().tbarSpeed->value(), 0);
        tick();
        QVERIFY(sent().isEmpty());
    }

    void theBarRecoloursTheTiles_data()
    {
        // Each row gives a bar position, the colours expected on the reverse, stop and forward
        // tiles, and the two speed tiles' tooltips.
        QTest::addColumn<int>("position");
        QTest::addColumn<QColor>("reverse");
        QTest::addColumn<QColor>("stop");
        QTest::addColumn<QColor>("forward");
        QTest::addColumn<QString>("faster");
        QTest::addColumn<QString>("slower");
        QTest::newRow("5") << 5 << Silver << Silver << Lime << "Increase Foward Speed"
                           << "Decrease Forward Speed";
        QTest::newRow("-5") << -5 << Lime << Silver << Silver << "Decrease Reverse Speed"
                            << "Increase Reverse Speed";
        QTest::newRow("0") << 0 << Silver << Red << Silver << "Increase Forward Speed"
                           << "Increase Reverse Speed";
    }

    void theBarRecoloursTheTiles()
    {
        QFETCH(int, position);
        open();
        // From the other side first, so every change shows.
        ui().tbarSpeed->setValue(position == 0 ? 3 : -position);
        ui().tbarSpeed->setValue(position);
        QTEST(colour(ui().pnEngReverse), "reverse");
        QTEST(colour(ui().pnEngStop), "stop");
        QTEST(colour(ui().pnEngForward), "forward");
        QTEST(ui().pnEngFaster->toolTip(), "faster");
        QTEST(ui().pnEngSlower->toolTip(), "slower");
        // Recolouring sends nothing by itself.
        QVERIFY(fixture->recorder.sends.size() == 2);
    }

    // --- Labels and colours --------------------------------------------------

    void aWideLabelAnsweredYesFitsEveryPanel()
    {
        open();
        const QString label = QStringLiteral("Whistle long");
        // The dialogs are expected in order: first the label input, then the resize confirmation
        // answered Yes.
        fixture->dialogs.expectInput(
            QStringLiteral("Function Label"), QStringLiteral("Enter function button label :"), true, label);
        fixture->dialogs.expectMessage(MsgKind::Confirmation,
            QStringLiteral("Resize function panel to fit label ?"), MsgButtons::YesNo, MsgResult::Yes);
        // MenuItem3 sets the label for the panel's engine only: address 3 gets it and address 4
        // keeps "F5".
        choose(ui().pnF5, ui().MenuItem3);
        const int text = QFontMetrics(ui().pnF5->font()).horizontalAdvance(label);
        int left = 2;
        // Yes widens every panel's contents to the label's width plus 4. The panels line up from x
        // = 2 with 2-pixel gaps, so each left edge is the previous left edge plus the previous
        // width plus 2.
        for (QLabel *panel : TrackForm->FunctionPanels) {
            QCOMPARE(panel->contentsRect().width(), text + 4);
            QCOMPARE(panel->x(), left);
            left += panel->width() + 2;
        }
        QCOMPARE(ui().pnF5->text(), label);
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 5), label);
        QCOMPARE(TrackForm->Engines.FunctionLabel(4, 5), QStringLiteral("F5"));
        QVERIFY(TrackForm->Modified);
    }

    void aWideLabelAnsweredNoKeepsTheWidths()
    {
        open();
        fixture->dialogs.expectInput(QStringLiteral("Function Label"),
            QStringLiteral("Enter function button label :"), true, QStringLiteral("Whistle long"));
        fixture->dialogs.expectMessage(MsgKind::Confirmation,
            QStringLiteral("Resize function panel to fit label ?"), MsgButtons::YesNo, MsgResult::No);
        choose(ui().pnF5, ui().MenuItem3);
        // Answered No, every panel keeps the 22 × 19 size while F5 still shows the full label.
        for (QLabel *panel : TrackForm->FunctionPanels)
            QCOMPARE(panel->size(), QSize(22, 19));
        QCOMPARE(ui().pnF5->text(), QStringLiteral("Whistle long"));
    }

    void shortAndEmptyLabelsAskNothing()
    {
        open();
        // An empty label asks no resize question. No message is expected, and verifyDialogs would
        // catch an unexpected one.
        fixture->dialogs.expectInput(QStringLiteral("Function Label"),
            QStringLiteral("Enter function button label :"), true, QString());
        choose(ui().pnF2, ui().MenuItem3);
        QCOMPARE(ui().pnF2->text(), QString());
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 2), QString());
        // A typed label is text, never markup.
        QCOMPARE(ui().pnF2->textFormat(), Qt::PlainText);
    }

    void aCancelledLabelChangesNothing()
    {
        open();
        fixture->dialogs.expectInput(
            QStringLiteral("Function Label"), QStringLiteral("Enter function button label :"), false);
        // MenuItem4 is the all-engines label item. Cancelling it leaves the text and the Modified
        // flag untouched.
        choose(ui().pnF5, ui().MenuItem4);
        QCOMPARE(ui().pnF5->text(), QStringLiteral("F5"));
        QVERIFY(!TrackForm->Modified);
    }

    void aLabelForAllEnginesReachesEveryAddress()
    {
        open();
        // 10239 has its own label first, and the all-engines label must still replace it.
        TrackForm->Engines.SetFunctionLabel(10239, 5, QStringLiteral("Own"));
        fixture->dialogs.expectInput(QStringLiteral("Function Label"),
            QStringLiteral("Enter function button label :"), true, QStringLiteral("Bell"));
        choose(ui().pnF5, ui().MenuItem4);
        for (const int address : {1, 3, 127, 10239})
            QCOMPARE(TrackForm->Engines.FunctionLabel(address, 5), QStringLiteral("Bell"));
        // From 3, stepBy(10) shows address 13, which also gets "Bell".
        ui().udEngAddress->stepBy(10);
        QCOMPARE(ui().pnF5->text(), QStringLiteral("Bell"));
    }

    void theOnColourOfAnOnPanelShowsAtOnce()
    {
        openReady();
        // F3 is turned on first, so a new on colour must repaint it at once.
        TrackForm->DecoderFunctionClick(ui().pnF3);
        const QColor orange(0xFF8000);
        // The colour dialog opens preset to Lime, the current on colour. MenuItem2 is the
        // on-colour item.
        fixture->dialogs.expectColor(QStringLiteral("Select Function Button On Colour"), Lime, true, orange);
        choose(ui().pnF3, ui().MenuItem2);
        QCOMPARE(colour(ui().pnF3), orange);
        QCOMPARE(TrackForm->FunctionOnColour[3], orange);
        QVERIFY(TrackForm->Modified);
    }

    void theOnColourOfAnOffPanelShowsWhenItIsOn()
    {
        openReady();
        const QColor blue(0x0000FF);
        fixture->dialogs.expectColor(QStringLiteral("Select Function Button On Colour"), Lime, true, blue);
        choose(ui().pnF7, ui().MenuItem2);
        // F7 is off, so it stays silver. Only turning it on shows the stored blue.
        QCOMPARE(colour(ui().pnF7), Silver);
        TrackForm->DecoderFunctionClick(ui().pnF7);
        QCOMPARE(colour(ui().pnF7), blue);
        // The light's colour is chosen the same way.
        fixture->dialogs.expectColor(QStringLiteral("Select Function Button On Colour"), Lime, true, blue);
        // FL's on colour is slot 0 of FunctionOnColour.
        choose(ui().pnFL, ui().MenuItem2);
        QCOMPARE(TrackForm->FunctionOnColour[0], blue);
    }

    void aCancelledColourChangesNothing()
    {
        openReady();
        TrackForm->DecoderFunctionClick(ui().pnF3);
        // A cancelled colour dialog keeps F3 lime and leaves the window unmodified.
        fixture->dialogs.expectColor(QStringLiteral("Select Function Button On Colour"), Lime, false);
        choose(ui().pnF3, ui().MenuItem2);
        QCOMPARE(colour(ui().pnF3), Lime);
        QCOMPARE(TrackForm->FunctionOnColour[3], Lime);
        QVERIFY(!TrackForm->Modified);
    }

    // --- Speed steps and potentiometers --------------------------------------

    void speedStepsQueueTheLetterAndQuery_data()
    {
        QTest::addColumn<bool>("steps128");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<char>("mode");
        // The 128-step row expects "JQ" and mode 'J'; the 28-step row expects "YQ" and mode 'Y'.
        QTest::newRow("128") << true << QByteArray("JQ") << 'J';
        QTest::newRow("28") << false << QByteArray("YQ") << 'Y';
    }

    void speedStepsQueueTheLetterAndQuery()
    {
        QFETCH(bool, steps128);
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Steam"), 45);
        // The popup queues the selection of 45 and its query. The mode letter with its query
        // follows as a single write.
        popupOn(button);
        choose(button, steps128 ? ui().pumoSpeedSteps128 : ui().pumoSpeedSteps28);
        QCOMPARE(ui().pumoSpeedSteps128->isChecked(), steps128);
        QCOMPARE(ui().pumoSpeedSteps28->isChecked(), !steps128);
        QTEST(TrackForm->Engines.SpeedStepMode(45), "mode");
        // The bar's range waits for the controller.
        QCOMPARE(ui().tbarSpeed->maximum(), 28);
        tick();
        QFETCH(QByteArray, command);
        QCOMPARE(sent(), (Writes {"E45\n", "Q", command}));
    }

    void tickingTheStepItemsFromCodeSendsNothing()
    {
        openReady();
        // A status whose mode field is "J" ticks the 128 item. Setting the 28 item from code must
        // not send "Y".
        reply("ES:3:0:0:0:0:0:0:J:0");
        QVERIFY(ui().pumoSpeedSteps128->isChecked());
        ui().pumoSpeedSteps28->setChecked(true);
        tick();
        QVERIFY(sent().isEmpty());
    }

    void potentiometerAssignedAndDeactivated()
    {
        openReady(WithPotentiometers, LongAddresses);
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Main line"), 1234);
        // With no potentiometer assigned yet, deactivating is disabled.
        popupOn(button);
        QVERIFY(!ui().pumoDeactivateAnalogueControl->isEnabled());
        tick();
        QCOMPARE(sent(), (Writes {"E1234\n", "Q"}));
        choose(button, ui().pumoPOT3);
        tick();
        // The assignment and its query go out as one write, "P3EA=1234\nQ". The table then gives
        // potentiometer 3 to 1234 only, and engine 3 keeps 0.
        QCOMPARE(sent(), (Writes {"P3EA=1234\nQ"}));
        QCOMPARE(TrackForm->Engines.EnginePot(1234), std::uint8_t(3));
        QCOMPARE(TrackForm->Engines.EnginePot(3), std::uint8_t(0));

        popupOn(button);
        // Of the eight potentiometer items, only POT3 is checked for this engine.
        for (QAction *pot : {ui().pumoPOT1, ui().pumoPOT2, ui().pumoPOT3, ui().pumoPOT4, ui().pumoPOT5,
                 ui().pumoPOT6, ui().pumoPOT7, ui().pumoPOT8})
            QCOMPARE(pot->isChecked(), pot == ui().pumoPOT3);
        QVERIFY(ui().pumoDeactivateAnalogueControl->isEnabled());
        tick();
        sent();
        choose(button, ui().pumoDeactivateAnalogueControl);
        tick();
        // Deactivating releases potentiometer 3 with "P3EA=0\nQ" and clears the engine's entry.
        QCOMPARE(sent(), (Writes {"P3EA=0\nQ"}));
        QCOMPARE(TrackForm->Engines.EnginePot(1234), std::uint8_t(0));
        // Nothing left to take back: nothing sent.
        choose(button, ui().pumoDeactivateAnalogueControl);
        tick();
        QVERIFY(sent().isEmpty());
    }

    void aPotentiometerDrivesOneEngineOnly()
    {
        openReady(WithPotentiometers, LongAddresses);
        QPushButton *first = TrackForm->CreateEngineButton(QStringLiteral("First"), 1234);
        QPushButton *second = TrackForm->CreateEngineButton(QStringLiteral("Second"), 77);
        // Giving POT3 to 77 takes it from 1234. The table then shows 0 for 1234 and 3 for 77.
        choose(first, ui().pumoPOT3);
        choose(second, ui().pumoPOT3);
        tick();
        sent();
        QCOMPARE(TrackForm->Engines.EnginePot(1234), std::uint8_t(0));
        QCOMPARE(TrackForm->Engines.EnginePot(77), std::uint8_t(3));
        // Taking the first back releases nobody.
        choose(first, ui().pumoDeactivateAnalogueControl);
        tick();
        QVERIFY(sent().isEmpty());
        QCOMPARE(TrackForm->Engines.EnginePot(77), std::uint8_t(3));
        // A report of a potentiometer the controller does not have names none.
        reply("ES:77:0:0:0:0:0:0:Y:200");
        choose(second, ui().pumoDeactivateAnalogueControl);
        tick();
        QVERIFY(sent().isEmpty());
    }

    // --- Volume --------------------------------------------------------------

    void theVolumeWindowSendsEveryIntervalAndStoresOnClose()
    {
        openReady();
        TrackForm->Engines.SetVolume(3, 40);
        Writes during;
        bool checked = false;
        // The volume window runs modally inside pumoSetVolumeClick. The zero-delay shot runs
        // inside that loop, and `checked` proves it did. The operating window's timer is stopped
        // meanwhile, and the volume timer runs with the one-day interval that open set.
        QTimer::singleShot(0, this, [&] {
            QVERIFY(VolumeForm->isVisible());
            QCOMPARE(VolumeForm->parentWidget(), TrackForm.existing());
            QVERIFY(VolumeForm->windowFlags().testFlag(Qt::Tool));
            QVERIFY(!VolumeForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
            QCOMPARE(VolumeForm->windowTitle(), QStringLiteral("Engine Volume"));
            QCOMPARE(VolumeForm->size(), QSize(363, 61));
            QCOMPARE(VolumeForm->form()->tbVolume->maximum(), 255);
            QCOMPARE(VolumeForm->Volume(), 40);
            // The operating window's tick stands still meanwhile.
            QVERIFY(!TrackForm->Timer.isActive());
            QVERIFY(VolumeForm->Timer.isActive());
            QCOMPARE(VolumeForm->Timer.interval(), 24 * 3600 * 1000);
            // The first tick sends the volume untouched.
            VolumeForm->TimerTimer();
            VolumeForm->TimerTimer();
            VolumeForm->SetVolume(100);
            VolumeForm->SetVolume(120);
            VolumeForm->TimerTimer();
            VolumeForm->SetVolume(130);
            during = sent();
            checked = true;
            QTest::mouseClick(VolumeForm->form()->btnClose, Qt::LeftButton);
        });
        // This returns only after the volume window closes, so everything below sees its closed
        // state.
        TrackForm->pumoSetVolumeClick();
        QVERIFY(checked);
        QCOMPARE(during, (Writes {"FV=40\n", "FV=120\n"}));
        // Closing sends the last position, which is the one stored.
        QCOMPARE(sent(), (Writes {"FV=130\n"}));
        QVERIFY(!VolumeForm->isVisible());
        QVERIFY(!VolumeForm->Timer.isActive());
        QCOMPARE(TrackForm->Engines.Volume(3), std::uint8_t(130));
        QVERIFY(TrackForm->TimerEnabled());
    }

    void theVolumeGoesToThePopupsEngine()
    {
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Sound"), 45);
        TrackForm->Engines.SetVolume(45, 7);
        // Chosen from the popup before any tick sent its selection.
        popupOn(button);
        QTimer::singleShot(0, this, [&] {
            VolumeForm->TimerTimer();
            VolumeForm->Close(ModalResult::Ok);
        });
        choose(button, ui().pumoSetVolume);
        QCOMPARE(sent(), (Writes {"E45\n", "Q", "FV=7\n"}));
        QCOMPARE(TrackForm->Tick.SelectedEngine, TEngineAddress(45));
        // Selected already: the next one goes alone.
        QTimer::singleShot(0, this, [&] {
            VolumeForm->TimerTimer();
            VolumeForm->Close(ModalResult::Ok);
        });
        choose(button, ui().pumoSetVolume);
        QCOMPARE(sent(), (Writes {"FV=7\n"}));
    }

    void aRightClickOnAButtonOpensItsPopupAndSelectsIt()
    {
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Right"), 12);
        TrackForm->ArrangeEngineButtons();
        // The signal is emitted directly. It shows the engine menu, makes the button the popup's
        // target and selects its address. The menu is hidden at the end so it does not outlive the
        // test.
        emit button->customContextMenuRequested(QPoint(4, 4));
        QVERIFY(ui().pumuEngine->isVisible());
        QCOMPARE(TrackForm->PopupComponent, button);
        verifyAwaiting(12);
        QVERIFY(button->font().bold());
        ui().pumuEngine->hide();
    }

    void closingTheVolumeWindowOtherwiseStoresNothing()
    {
        openReady();
        TrackForm->Engines.SetVolume(3, 40);
        QTimer::singleShot(0, this, [&] {
            // 90 goes out on the tick, but 95 is neither sent nor stored when Escape closes the
            // window. The table keeps 40.
            VolumeForm->SetVolume(90);
            VolumeForm->TimerTimer();
            VolumeForm->SetVolume(95);
            QTest::keyClick(VolumeForm->form()->tbVolume, Qt::Key_Escape);
        });
        TrackForm->pumoSetVolumeClick();
        QVERIFY(!VolumeForm->isVisible());
        QCOMPARE(sent(), (Writes {"FV=90\n"}));
        QCOMPARE(TrackForm->Engines.Volume(3), std::uint8_t(40));
    }

    void theSpaceBarStillStopsWhileTheVolumeWindowShows()
    {
        openReady();
        // With the space-bar emergency stop turned on, Space on the focused Close button writes
        // "!" twice and the window stays open.
        ui().pumoSpaceBarEStopAll->trigger();
        Writes during;
        QTimer::singleShot(0, this, [&] {
            // The space bar never presses "Close" there.
            VolumeForm->form()->btnClose->setFocus();
            QTest::keyClick(VolumeForm->form()->btnClose, Qt::Key_Space);
            during = sent();
            QVERIFY(VolumeForm->isVisible());
            VolumeForm->Close(ModalResult::Ok);
        });
        TrackForm->pumoSetVolumeClick();
        QCOMPARE(during, (Writes {"!", "!"}));
    }

    // --- The left panel ------------------------------------------------------

    void hidingAndShowingTheLeftPanel()
    {
        open();
        QVERIFY(ui().pnButtons->isVisible());
        // The item toggles: hidden shows the "Show" text with tag 1, and shown shows the "Hide"
        // text with tag 0.
        ui().pumoHideEnginePanel->trigger();
        QVERIFY(!ui().pnButtons->isVisible());
        QCOMPARE(ui().pumoHideEnginePanel->text(), QStringLiteral("Show Engine Panel"));
        QCOMPARE(TTrackForm::Tag(ui().pumoHideEnginePanel), 1);
        ui().pumoHideEnginePanel->trigger();
        QVERIFY(ui().pnButtons->isVisible());
        QCOMPARE(ui().pumoHideEnginePanel->text(), QStringLiteral("Hide Engine Panel"));
        QCOMPARE(TTrackForm::Tag(ui().pumoHideEnginePanel), 0);
    }

    void theTilesAndTheUpDownFollowTheirPanels()
    {
        open();
        ui().pnEngControl->resize(200, ui().pnEngControl->height());
        const QRect client = ui().pnEngControl->contentsRect();
        // The five tiles share the client width less 12 pixels of gaps, with integer division. For
        // example, 196 wide gives (196 − 12) / 5 = 36. Each tile starts 2 pixels after the
        // previous one.
        const int w = (client.width() - 12) / 5;
        int left = client.left() + 2;
        for (QLabel *tile :
            {ui().pnEngReverse, ui().pnEngSlower, ui().pnEngStop, ui().pnEngFaster, ui().pnEngForward}) {
            QCOMPARE(tile->x(), left);
            QCOMPARE(tile->width(), w);
            left += w + 2;
        }
        ui().pnEngAddress->resize(180, 30);
        const QRect address = ui().pnEngAddress->contentsRect();
        // The up-down sits on the right of the address panel's contents, top-aligned, and one
        // pixel shorter.
        QCOMPARE(ui().udEngAddress->geometry().right(), address.right());
        QCOMPARE(ui().udEngAddress->y(), address.top());
        QCOMPARE(ui().udEngAddress->height(), address.height() - 1);
    }

    // --- Engine buttons ------------------------------------------------------

    void threeAddedButtonsStackWithTheirAddresses()
    {
        open();
        // The three inputs are consumed in order. The third answers an empty label, which is
        // accepted.
        for (const QString &label : {QStringLiteral("One"), QStringLiteral("Two"), QString()})
            fixture->dialogs.expectInput(
                QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"), true, label);
        for (int n = 0; n < 3; ++n)
            QTest::mouseClick(ui().btnAddEngine, Qt::LeftButton);
        QCOMPARE(TrackForm->EngineButtons.size(), 3);
        QVERIFY(TrackForm->Modified);
        const int clientWidth = ui().sbEngBtns->viewport()->width();
        for (int n = 0; n < 3; ++n) {
            QPushButton *button = TrackForm->EngineButtons[n];
            const int h = button->height();
            // Added buttons get addresses 1, 2 and 3 in turn. Each is placed at x = 8 with width
            // clientWidth − 16 and stacked at y = 2 + n × (h + 2). With h = 23 that gives 2, 27
            // and 52.
            QCOMPARE(TTrackForm::Tag(button), n + 1);
            QCOMPARE(button->toolTip(), QStringLiteral("Address %1").arg(n + 1));
            QCOMPARE(button->geometry(), QRect(8, 2 + n * (h + 2), clientWidth - 16, h));
            // As high as the button itself would be, its label not laid out for it.
            QCOMPARE(h, button->sizeHint().height());
            QVERIFY(button->isVisible());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(TrackForm->EngineButtons[2]->text(), QString());
        // Not selected: the panel keeps engine 3.
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("3"));
        QVERIFY(!TrackForm->EngineButtons[2]->font().bold());
    }

    void removingTheFirstThenAddingGivesThreeAgain()
    {
        open();
        for (int n = 1; n <= 3; ++n)
            TrackForm->CreateEngineButton(QString::number(n), n);
        TrackForm->ArrangeEngineButtons();
        // Modified is cleared, so the check after removal sees only the removal's effect.
        TrackForm->Modified = false;
        // A guarded pointer is used because the button is deleted later. Holding a plain pointer
        // would dangle.
        QPointer<QPushButton> first = TrackForm->EngineButtons[0];
        popupOn(first);
        tick();
        sent();
        choose(first, ui().pumoRemoveEngine);
        QCOMPARE(TrackForm->EngineButtons.size(), 2);
        QVERIFY(TrackForm->Modified);
        QVERIFY(TrackForm->PopupComponent == nullptr);
        // Gone once its popup's handler is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        const int h = TrackForm->EngineButtons[0]->height();
        // The two remaining buttons restack from y = 2 with one button height plus 2 between them.
        QCOMPARE(TrackForm->EngineButtons[0]->y(), 2);
        QCOMPARE(TrackForm->EngineButtons[1]->y(), 2 + h + 2);
        // The panel keeps the engine the popup selected; nothing is sent.
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("1"));
        // Engine 1 was already selected by the earlier tick, so nothing is queued.
        tick();
        QVERIFY(sent().isEmpty());

        fixture->dialogs.expectInput(QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"),
            true, QStringLiteral("New"));
        TrackForm->btnAddEngineClick();
        // With two buttons left, the new button gets address 3, the same as the button now at
        // index 1.
        QCOMPARE(TTrackForm::Tag(TrackForm->EngineButtons[2]), 3);
        QCOMPARE(TTrackForm::Tag(TrackForm->EngineButtons[1]), 3);
    }

    void aCancelledAddChangesNothing()
    {
        open();
        fixture->dialogs.expectInput(
            QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"), false);
        TrackForm->btnAddEngineClick();
        QVERIFY(TrackForm->EngineButtons.isEmpty());
        QVERIFY(!TrackForm->Modified);
    }

    void labelsShowAsTyped()
    {
        open();
        fixture->dialogs.expectInput(QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"),
            true, QStringLiteral("Bar & Grill"));
        TrackForm->btnAddEngineClick();
        QPushButton *button = TrackForm->EngineButtons[0];
        // The stored label keeps the single '&'. The button text doubles it, so Qt shows it
        // literally rather than as a shortcut marker.
        QCOMPARE(TTrackForm::EngineButtonLabel(button), QStringLiteral("Bar & Grill"));
        QCOMPARE(button->text(), QStringLiteral("Bar && Grill"));
        // "Change Address" names the engine by its label.
        fixture->dialogs.expectInput(
            QStringLiteral("Bar & Grill"), QStringLiteral("Enter Engine Address (1..127) :"), false);
        choose(button, ui().pumoEngineAddress);
    }

    void changeAddressEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Out-of-range values, negative ones included, get the range error; non-numeric text gets
        // the invalid error quoting the text; "45" gets none.
        QTest::newRow("128") << "128"
                             << "Engine address must be from 1 to 127.";
        QTest::newRow("0") << "0"
                           << "Engine address must be from 1 to 127.";
        QTest::newRow("12a") << "12a"
                             << "Engine address invalid: 12a";
        QTest::newRow("-5") << "-5"
                            << "Engine address must be from 1 to 127.";
        QTest::newRow("45") << "45"
                            << "";
    }

    void changeAddressEntries()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        openReady();
        QPushButton *button = TrackForm->CreateEngineButton(QStringLiteral("Tank"), 7);
        popupOn(button);
        tick();
        QCOMPARE(sent(), (Writes {"E7\n", "Q"}));
        reply("ES:7:0:0:0:0:0:0:Y:0");
        sent();
        // Modified is cleared, so each branch below tests only this entry's effect.
        TrackForm->Modified = false;
        fixture->dialogs.expectInput(
            QStringLiteral("Tank"), QStringLiteral("Enter Engine Address (1..127) :"), true, text);
        // An error row expects the error message after the input. verifyDialogs in cleanup fails
        // if it was not shown.
        if (!error.isEmpty())
            fixture->dialogs.expectMessage(MsgKind::Error, error, MsgButtons::Ok);
        choose(button, ui().pumoEngineAddress);
        tick();
        // A valid entry re-addresses the button, shows 45 on the panel and selects and queries 45
        // on the tick. A rejected one leaves 7 selected and enabled and sends nothing.
        if (error.isEmpty()) {
            QCOMPARE(TTrackForm::Tag(button), 45);
            QCOMPARE(button->toolTip(), QStringLiteral("Address 45"));
            QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("45"));
            QCOMPARE(ui().udEngAddress->value(), 45);
            QVERIFY(TrackForm->Modified);
            QCOMPARE(sent(), (Writes {"E45\n", "Q"}));
        } else {
            QCOMPARE(TTrackForm::Tag(button), 7);
            QCOMPARE(button->toolTip(), QStringLiteral("Address 7"));
            QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("7"));
            QVERIFY(ui().tbarSpeed->isEnabled());
            QVERIFY(!TrackForm->Modified);
            QVERIFY(sent().isEmpty());
        }
    }

    void aResizedBoxRestacksTheButtons()
    {
        open();
        for (int n = 1; n <= 3; ++n)
            TrackForm->CreateEngineButton(QString::number(n), n);
        TrackForm->ArrangeEngineButtons();
        // After the resize, the buttons are compared with the viewport's maximum width less 16,
        // the width they have with no scroll bar.
        ui().sbEngBtns->resize(120, 200);
        const int clientWidth = ui().sbEngBtns->maximumViewportSize().width();
        for (QPushButton *button : TrackForm->EngineButtons)
            QCOMPARE(button->width(), clientWidth - 16);
        // More buttons than the box shows: they scroll, narrower by the scroll bar.
        for (int n = 4; n <= 12; ++n)
            TrackForm->CreateEngineButton(QString::number(n), n);
        TrackForm->ArrangeEngineButtons();
        const int h = TrackForm->EngineButtons[0]->height();
        // Twelve buttons keep the same stacking: the last sits at 2 + 11 × (h + 2), and the
        // contents grow to 2 + 12 × (h + 2). They no longer fit, so a scroll bar narrows them
        // below the full width.
        QCOMPARE(TrackForm->EngineButtons[11]->y(), 2 + 11 * (h + 2));
        QCOMPARE(ui().sbEngBtnsContents->height(), 2 + 12 * (h + 2));
        QVERIFY(TrackForm->EngineButtons[0]->width() < clientWidth - 16);
    }
};

} // namespace

// Creates the application and runs every private slot as a test, with init before and cleanup
// after each one.
QTEST_MAIN(TestTrackEngines)
#include "test_track_engines.moc"
