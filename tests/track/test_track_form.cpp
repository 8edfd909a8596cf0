// The operating window against a scripted controller over real loopback
// TCP (and a pseudo-terminal), its tick driven by calling TimerTimer, every
// write checked as the link made it.

#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "eng_form.h"
#include "track_form.h"
#include "ui_commdiag.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "track_window_test.h"
#include "window_fixture.h"
#include "windows.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Track::BroadcastAction;
using Track::TrackTick;

namespace {

using TrackWindowTest::Writes;

// Expected colours come from the window's own constants, so these tests follow the form if its
// palette values change.
const QColor Lime(TTrackForm::Lime);
const QColor Red(TTrackForm::Red);
const QColor Silver(TTrackForm::Silver);

// Reads a panel's colour through the form's own accessor, the same one every colour check below
// uses.
QColor colour(const QWidget *panel)
{
    return TTrackForm::PanelColour(panel);
}

// Each test function, and each data row, gets a fresh WindowFixture from init, which is dropped
// again in cleanup. The global TrackForm, MainForm and CommDiagForm are used directly. The helpers
// wrap the fixture: sent drains the recorded writes, tick runs the window's tick handler by hand,
// and reply feeds one line from the scripted controller.
class TestTrackForm : public QObject
{
    Q_OBJECT

private:
    // Owned by this test object for the length of one test function. Cleanup resets it only after
    // the window has closed and the expected dialogs have been checked.
    std::unique_ptr<WindowFixture> fixture;

    // The window's generated form, reached through the global TrackForm. It is only valid while
    // that window exists.
    Ui::TTrackForm &ui() { return *TrackForm->form(); }

    // Connects with the given version line and settings and shows the
    // window; its own timer never fires by itself here.
    void open(QByteArray version = WindowFixture::DefaultVersion,
        QByteArray settings = WindowFixture::DefaultSettings, Transport transport = Transport::Tcp)
    {
        // The scripted controller answers the connect handshake with these two lines. The version
        // line decides the outputs and the potentiometer menus, and the settings line decides the
        // speed steps and the address range, as showFollowsTheControllerLimits checks.
        TrackWindowTest::openWindow(*fixture, transport, ScriptedController::answering(version, settings));
    }

    // Shown again after a close, on the same connection.
    void showAgain()
    {
        // The connection is kept, so this show writes the operating mode again. That is the M1
        // pair that closingStopsTheTick and showingAgainStartsOver expect on their next tick.
        TrackForm->show();
        QVERIFY(TrackForm->isVisible());
    }

    // Shown, with the first tick (selection and query of engine 3) done.
    void openAndSettle()
    {
        open();
        tick();
        // The show's two M1 writes and the first tick's E3 and Q are drained here. Any test that
        // begins with this helper starts from an empty write record and a tick count of one.
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
    }

    // Returns the writes recorded since the last call and clears the record. Calling it without
    // comparing the result, as many tests do, just throws away what came before.
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }

    // The window's real timer has an interval of a day, so every tick in these tests comes from
    // here, count times in a row.
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }

    // The tests inspect the window right after this call returns, so by then the line has been
    // read and handled.
    void reply(const QByteArray &line) { TrackWindowTest::replyLine(*fixture, line); }

    // Engine 3 reported at rest with nothing on: the panel is enabled.
    void panelReady()
    {
        // The fields after ES are the address, the signed speed, four function groups, the volume,
        // the step-mode letter and the potentiometer, as engineStatusSetsThePanel reads them. A
        // status for engine 3 with no functions on enables its function panels.
        reply("ES:3:0:0:0:0:0:0:Y:0");
        QVERIFY(ui().pnF3->isEnabled());
    }

    // An engine window whose own timer is left to the test. Its show queues
    // its query and, with both slots taken, waits for a tick: a test that
    // makes several windows ticks between them.
    TEngineForm *engineWindow(TEngineAddress address, const QString &title)
    {
        // The window is shown, parented to TrackForm and listed in EngineWindows. Its timer is
        // switched off so that only the ticks driven here move its queued query.
        TEngineForm *window = TrackForm->CreateEngineWindow(address, title);
        window->setTimerEnabled(false);
        return window;
    }

    // Fails the test if a dialog the fixture was told to expect has not been shown and answered.
    void verifyDialogs() { TrackWindowTest::verifyDialogsAnswered(*fixture); }

private slots:
    // A new fixture for every test function and every data row, so no connection, clock or dialog
    // expectation carries over between them.
    void init() { fixture = std::make_unique<WindowFixture>(); }

    // A test may have closed the window already, so only a visible window is closed here. Dialogs
    // are checked before the fixture goes, so a box left unanswered fails the test that caused it.
    void cleanup()
    {
        if (TrackForm && TrackForm->isVisible())
            TrackForm->Close();
        verifyDialogs();
        fixture.reset();
    }

    // --- Layout --------------------------------------------------------------

    void theWindowAsDesigned()
    {
        // Runs without open(): these are the values the window is built with, before a
        // controller's settings change any range, label or title.
        QCOMPARE(TrackForm->size(), QSize(696, 513));
        QCOMPARE(TrackForm->windowTitle(), QStringLiteral("Operational"));
        QVERIFY(TrackForm->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(TrackForm->windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(TrackForm->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(ui().sbFunctions->font().family(), QStringLiteral("Mitra Mono"));
        QCOMPARE(ui().sbFunctions->font().pointSize(), 8);
        QCOMPARE(ui().pnEngControl->font().pointSize(), 7);
        QCOMPARE(ui().pnEngAddress->font().pixelSize(), 24);
        QVERIFY(ui().pnEngAddress->font().bold());

        // The panel starts on engine 3, and the address panel's tag carries the same number. The
        // spinner's 1 to 127 is the short-address range; long addresses raise it to 10239 in
        // showFollowsTheControllerLimits.
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("3"));
        QCOMPARE(TTrackForm::Tag(ui().pnEngAddress), 3);
        QCOMPARE(ui().udEngAddress->value(), 3);
        QCOMPARE(ui().udEngAddress->minimum(), 1);
        QCOMPARE(ui().udEngAddress->maximum(), 127);
        // A bar of plus or minus 28 with ticks every 2 is the 28-step layout. The 128-step layout
        // is plus or minus 126 with ticks every 10.
        QCOMPARE(ui().tbarSpeed->minimum(), -28);
        QCOMPARE(ui().tbarSpeed->maximum(), 28);
        QCOMPARE(ui().tbarSpeed->tickInterval(), 2);
        QCOMPARE(ui().tbarSpeed->value(), 0);
        QCOMPARE(colour(ui().pnEngStop), Red);
        QCOMPARE(colour(ui().pnEngForward), Silver);
        QCOMPARE(colour(ui().pnPowerA), Red);
        QCOMPARE(colour(ui().pnPowerB), Red);
        QCOMPARE(colour(ui().pnCurrent), QColor(TTrackForm::White));
        QCOMPARE(ui().pnCurrent->text(), QStringLiteral("0mA"));
        QCOMPARE(colour(ui().pnTrackStatus), QColor(0x41A2D6));

        // 29 function panels in one row, off, disabled, tagged with their number.
        QCOMPARE(TrackForm->FunctionPanels[0]->text(), QStringLiteral("FL"));
        QCOMPARE(TrackForm->FunctionPanels[0]->toolTip(), QStringLiteral("Function Light"));
        // The tag of each function panel is its function number, 0 for FL to 28. Switching a
        // function on adds FunctionOnFlag to the tag, which is 32 in these tests: F3 on is 35 and
        // F12 on is 44.
        for (int f = 0; f <= 28; ++f) {
            QLabel *panel = TrackForm->FunctionPanels[std::size_t(f)];
            QVERIFY(panel);
            QCOMPARE(TTrackForm::Tag(panel), f);
            QVERIFY(!panel->isEnabled());
            QCOMPARE(colour(panel), Silver);
            QCOMPARE(panel->size(), QSize(22, 19));
            QCOMPARE(TrackForm->FunctionOnColour[std::size_t(f)], Lime);
            if (f > 0) {
                QCOMPARE(panel->text(), QStringLiteral("F%1").arg(f));
                QCOMPARE(panel->toolTip(),
                    QStringLiteral("Function %1\nor use keys F1 to F12 for NMRA functions F1 to F12").arg(f));
            }
        }
    }

    // In the toolkit's fonts: each direction tile's caption stands clear of
    // the tile's frame, and every function panel, FL to F28, can be scrolled
    // fully into view in its one row.
    void everyTileAndFunctionPanelShowsWhole()
    {
        open();
        for (QLabel *tile :
            {ui().pnEngReverse, ui().pnEngSlower, ui().pnEngStop, ui().pnEngFaster, ui().pnEngForward}) {
            // The caption's pixel width plus a two-pixel margin must fit inside the tile's
            // contents rectangle, so the text never touches the frame.
            const int text = tile->fontMetrics().horizontalAdvance(tile->text());
            QVERIFY2(text + 2 <= tile->contentsRect().width(),
                qPrintable(QStringLiteral("%1: %2 of %3")
                               .arg(tile->text())
                               .arg(text)
                               .arg(tile->contentsRect().width())));
        }
        QScrollArea *row = ui().sbFunctions;
        for (QLabel *panel : TrackForm->FunctionPanels) {
            // With zero margins the row scrolls only as far as it must. The panel's rectangle,
            // mapped into viewport coordinates, then has to lie wholly inside the viewport.
            row->ensureWidgetVisible(panel, 0, 0);
            const QRect shown(panel->mapTo(row->viewport(), QPoint(0, 0)), panel->size());
            QVERIFY2(row->viewport()->rect().contains(shown), qPrintable(panel->text()));
            QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
                qPrintable(panel->text()));
        }
    }

    void leftPanelButtonsStandFromTheBottomUp()
    {
        open();
        // The left panel has a fixed width of 148. Each button is 136 wide, inset 6 from the left
        // edge.
        QCOMPARE(ui().pnButtons->width(), 148);
        const QList<QPair<QPushButton *, QString>> buttons {
            {ui().btnEmergencyStop, "Emergency Stop"},
            {ui().btnAddEngine, "Add Engine Button"},
            {ui().btnZoomOut, "Zoom Out"},
            {ui().btnZoomIn, "Zoom In"},
            {ui().btnLoadTrackImage, "Load Track Image"},
            {ui().btnSaveSettings, "Save Settings"},
            {ui().btnLoadSettings, "Load Settings"},
        };
        // The track-status strip is 21 high and sits at the very bottom. The buttons stack upwards
        // from its top edge.
        const int bottom = ui().pnButtons->height() - ui().pnTrackStatus->height();
        QCOMPARE(ui().pnTrackStatus->geometry(), QRect(0, bottom, 148, 21));
        int next = bottom;
        for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
            // Each step up is a 24-pixel button plus an 8-pixel gap. Load Settings sits at bottom
            // minus 32, Save Settings at bottom minus 64, and so on up to Emergency Stop at bottom
            // minus 224.
            next -= 24 + 8;
            QCOMPARE(it->first->text(), it->second);
            QCOMPARE(it->first->geometry(), QRect(6, next, 136, 24));
            QVERIFY(!it->first->autoDefault());
        }
        QCOMPARE(ui().btnEmergencyStop->toolTip(), QStringLiteral("Emergency Stop ALL Trains"));
        // The engine-button area starts at 146, the sum of the five fixed heights above it. Its
        // lower edge stays 8 pixels above Emergency Stop.
        QCOMPARE(ui().sbEngBtns->y(), 27 + 30 + 27 + 20 + 42);
        QCOMPARE(ui().sbEngBtns->y() + ui().sbEngBtns->height() + 8, ui().btnEmergencyStop->y());

        // A taller window gives the engine buttons the room.
        const int before = ui().sbEngBtns->height();
        // All of the extra 100 pixels go to the engine-button area. The bottom-anchored stack
        // moves down with the window, so Load Settings still ends 24 + 8 + 21 = 53 pixels above
        // the panel's bottom.
        TrackForm->resize(696, 613);
        QCoreApplication::processEvents();
        QCOMPARE(ui().sbEngBtns->height(), before + 100);
        QCOMPARE(ui().btnLoadSettings->y() + 24 + 8 + 21, ui().pnButtons->height());
    }

    void everyMenuOfTheWindow_data()
    {
        // Each row names a menu by its object name and lists its captions in order. A renamed or
        // reordered menu fails the row.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items"); // "-" a separator, "name>" a submenu
        QTest::newRow("track picture")
            << "pumuMainOptions"
            << QStringList {"Add Point Control", "Check Point Control Setup", "Add DCC Packet Control",
                   "DCC Concepts Setup", "Accessory Tests", "-", "DCC Stop All", "DCC E-Stop", "DCC Reset",
                   "Overload Reset", "Space Bar Option>", "-", "Hide Engine Panel", "New Engine Window",
                   "Show Controller Communications"};
        QTest::newRow("space bar") << "pumoSpaceBarOption"
                                   << QStringList {"Do Nothing", "Power Tracks Off", "Stop Engine",
                                          "E-Stop All Engines", "Stop All Engines"};
        QTest::newRow("engine buttons")
            << "pumuEngine"
            << QStringList {"Change Address", "Stop Engine", "Remove Engine Button", "New Engine Window",
                   "Speed Steps>", "Set Volume", "Analog Control>"};
        QTest::newRow("speed steps") << "pumoSpeedSteps" << QStringList {"28 Steps", "128 Steps"};
        QTest::newRow("analog control")
            << "pumoAnalogControl"
            << QStringList {"Use ADC1 POT-1", "Use ADC1 POT-2", "Use ADC1 POT-3", "Use ADC1 POT-4", "-",
                   "Use ADC2 POT-5", "Use ADC2 POT-6", "Use ADC2 POT-7", "Use ADC2 POT-8", "-",
                   "Deactivate Analogue Control"};
        QTest::newRow("function panels")
            << "pumuEngFuncBtns"
            << QStringList {"Change Label For Current Engine", "Change Label For All Engines", "Change On Colour"};
        QTest::newRow("point controls")
            << "pumuPointOptions"
            << QStringList {"Change Value (Direction)", "Change Address", "Change Hint", "Move", "Delete"};
        QTest::newRow("packet controls") << "pumuPktButton"
                                         << QStringList {"Move Button", "Edit Send Packet", "Delete Button"};
    }

    void everyMenuOfTheWindow()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        // Found by object name anywhere under the window, so submenus are checked as menus of
        // their own.
        auto *found = TrackForm->findChild<QMenu *>(menu);
        QVERIFY(found);
        QStringList captions;
        // Separators and submenu markers go into the list along with the captions, so one compare
        // checks both the order and the structure.
        for (QAction *action : found->actions()) {
            if (action->isSeparator())
                captions << QStringLiteral("-");
            else
                captions << action->text() + (action->menu() ? QStringLiteral(">") : QString());
        }
        QCOMPARE(captions, items);
    }

    void menuItemsStartAsDesigned()
    {
        // These are the same key sequences that altShortcuts presses.
        QCOMPARE(ui().pumoEStop->shortcut(), QKeySequence(QStringLiteral("Alt+E")));
        QCOMPARE(ui().pumoDCCReset->shortcut(), QKeySequence(QStringLiteral("Alt+R")));
        QCOMPARE(ui().pumoStopAll->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
        QVERIFY(ui().pumoSpaceBarNothing->isChecked());
        QVERIFY(ui().pumoSpeedSteps28->isChecked());
        QVERIFY(!ui().pumoSpeedSteps128->isChecked());
        QVERIFY(!ui().pumoDeactivateAnalogueControl->isEnabled());
        QVERIFY(ui().pumoOverloadReset->isEnabled());
        // Both new-engine-window items start hidden and disabled. theHiddenNewEngineWindowItems
        // calls their click handlers directly.
        for (QAction *hidden : {ui().pumoNewEngineWindow, ui().pumoNewEngForm}) {
            QVERIFY(!hidden->isVisible());
            QVERIFY(!hidden->isEnabled());
        }
        const QList<QAction *> pots {ui().pumoPOT1, ui().pumoPOT2, ui().pumoPOT3, ui().pumoPOT4, ui().pumoPOT5,
            ui().pumoPOT6, ui().pumoPOT7, ui().pumoPOT8};
        // The potentiometer items are tagged 1 to 8 in menu order. Hide Engine Panel is tagged 0.
        for (int n = 0; n < pots.size(); ++n)
            QCOMPARE(TTrackForm::Tag(pots.at(n)), n + 1);
        QCOMPARE(TTrackForm::Tag(ui().pumoHideEnginePanel), 0);
        // The dialog settings are checked on the form's dialog objects themselves. No dialog is
        // opened here.
        QCOMPARE(TrackForm->SaveDialog.title, QStringLiteral("Save Settings To File"));
        QCOMPARE(TrackForm->SaveDialog.defaultExt, QStringLiteral("dsf"));
        QCOMPARE(TrackForm->OpenDialog.defaultExt, QStringLiteral("dcc"));
        QCOMPARE(TrackForm->OpenPictureDialog.title, QStringLiteral("Open Track Image File"));
    }

    // --- Show -----------------------------------------------------------------

    void showSendsTheOperatingModeThenTheFirstTickSelectsAndQueries_data()
    {
        QTest::addColumn<Transport>("transport");
        // The same show, once over loopback TCP and once over the pseudo-terminal.
        QTest::newRow("tcp") << Transport::Tcp;
        QTest::newRow("serial") << Transport::Serial;
    }

    void showSendsTheOperatingModeThenTheFirstTickSelectsAndQueries()
    {
        QFETCH(Transport, transport);
        open(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings, transport);
        // The title carries the version line the controller sent.
        QCOMPARE(TrackForm->windowTitle(), QStringLiteral("Track Control - Vorlok V2.1-PI06-"));
        // The operating mode is written twice, as two separate writes, by the show itself, before
        // any tick has run.
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n"}));
        QVERIFY(TrackForm->Timer.isActive());
        // 24 × 3600 × 1000 is 86,400,000 ms, a full day. The timer is active but never fires
        // during a test; tick() stands in for it.
        QCOMPARE(TrackForm->Timer.interval(), 24 * 3600 * 1000);
        tick();
        // The first tick selects the panel's engine and queries it, as two separate writes.
        QCOMPARE(sent(), (Writes {"E3\n", "Q"}));
        // The controller's side received exactly these bytes, in order, with nothing in between.
        QCOMPARE(fixture->wireSinceLast(), QByteArray("M1\nM1\nE3\nQ"));
        QVERIFY(TrackForm->Timer.isActive());
        // No direction has been sent yet, so the first speed move will send one.
        QCOMPARE(TrackForm->Tick.LastDirection, TrackTick::NoDirection);
    }

    void showFollowsTheControllerLimits_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("outputB");
        QTest::addColumn<int>("widthA");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("maxAddress");
        QTest::addColumn<QList<bool>>("adc"); // Analog Control, POT-1 to 4, POT-5 to 8
        // In the settings line the second field gives the steps and the third, S or L, the address
        // range. The rows pair them: 28 with S gives plus or minus 28 and 127, and 128 with L
        // gives plus or minus 126 and 10239. The version's suffixes decide the rest. OP1 hides
        // output B and widens A from 20 to 40. ADC1 enables POT-1 to 4, ADC2 enables POT-5 to 8,
        // and ADC3 enables both groups.
        QTest::newRow("two outputs, 28 steps, no potentiometers")
            << QByteArray("Vorlok V2.1-PI06-") << QByteArray("CST:0:28:S:0:3:0:0:2000:3200:0") << true << 20
            << 28 << 2 << "SPEED 0, 28 STEPS" << 127 << QList<bool> {false, false, false};
        QTest::newRow("one output, 128 steps, long addresses, ADC 2")
            << QByteArray("Vorlok V2.1-PI06-OP1-ADC2") << QByteArray("CST:0:128:L:0:3:0:0:2000:3200:0")
            << false << 40 << 126 << 10 << "SPEED 0, 128 STEPS" << 10239 << QList<bool> {true, false, true};
        QTest::newRow("ADC 1") << QByteArray("Vorlok V2.1-PI06-ADC1") << QByteArray(WindowFixture::DefaultSettings)
                               << true << 20 << 28 << 2 << "SPEED 0, 28 STEPS" << 127
                               << QList<bool> {true, true, false};
        QTest::newRow("ADC 3") << QByteArray("Vorlok V2.1-PI06-ADC3") << QByteArray(WindowFixture::DefaultSettings)
                               << true << 20 << 28 << 2 << "SPEED 0, 28 STEPS" << 127
                               << QList<bool> {true, true, true};
    }

    void showFollowsTheControllerLimits()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, settings);
        QFETCH(bool, outputB);
        QFETCH(int, widthA);
        QFETCH(int, steps);
        QFETCH(int, ticks);
        QFETCH(QString, hint);
        QFETCH(int, maxAddress);
        QFETCH(QList<bool>, adc);
        open(version, settings);
        QCOMPARE(ui().pnPowerB->isVisible(), outputB);
        QCOMPARE(ui().pnPowerA->width(), widthA);
        QCOMPARE(ui().tbarSpeed->minimum(), -steps);
        QCOMPARE(ui().tbarSpeed->maximum(), steps);
        QCOMPARE(ui().tbarSpeed->tickInterval(), ticks);
        QCOMPARE(ui().tbarSpeed->toolTip(), hint);
        QCOMPARE(ui().udEngAddress->maximum(), maxAddress);
        // The Analog Control submenu is enabled whenever either potentiometer group is.
        QCOMPARE(ui().pumoAnalogControl->menuAction()->isEnabled(), adc.at(0));
        for (QAction *pot : {ui().pumoPOT1, ui().pumoPOT2, ui().pumoPOT3, ui().pumoPOT4})
            QCOMPARE(pot->isEnabled(), adc.at(1));
        for (QAction *pot : {ui().pumoPOT5, ui().pumoPOT6, ui().pumoPOT7, ui().pumoPOT8})
            QCOMPARE(pot->isEnabled(), adc.at(2));
    }

    void theWindowIsModalToTheMainWindowOnly()
    {
        // Only the connection is made here. The window is then opened the way the main window's
        // button opens it.
        QVERIFY(fixture->connectController(Transport::Tcp));
        MainForm->show();
        bool modal = false;
        bool commsShown = false;
        // btnOperationalClick only returns once the window has closed. The checks therefore run
        // from a zero-delay timer inside its modal wait, and they finish by closing the window.
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget() == TrackForm.existing()
                && TrackForm->parentWidget() == MainForm && TrackForm->windowModality() == Qt::WindowModal;
            // The communications window has no owner, so the window's modality leaves it usable.
            CommDiagForm->Show();
            commsShown = CommDiagForm->isVisible() && !CommDiagForm->parentWidget();
            TrackForm->Close();
        });
        MainForm->btnOperationalClick();
        QVERIFY(modal);
        QVERIFY(commsShown);
        // Closing the work window closed the communications window too.
        QVERIFY(!CommDiagForm->isVisible());
        // One M1 pair when the window is shown and one M0 pair by the time it has closed.
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "M0\n", "M0\n"}));
    }

    // --- Speed ------------------------------------------------------------------

    void speedChangesGoAsSeparateWrites_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("tcp") << Transport::Tcp;
        QTest::newRow("serial") << Transport::Serial;
    }

    void speedChangesGoAsSeparateWrites()
    {
        QFETCH(Transport, transport);
        open(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings, transport);
        tick();
        sent();
        fixture->wireSinceLast();
        // Each entry is a bar position and the writes of the tick after it. From 0 to 5 the tick
        // sends the direction twice and then S5. From 5 to 9 only S9 goes, since the direction is
        // unchanged. From 9 to 0 the tick sends two stops and no S. From 0 to -3 it sends the
        // reverse direction twice and S3, the magnitude.
        const QList<std::pair<int, Writes>> steps {
            {5, {">", ">", "S5\n"}},
            {9, {"S9\n"}},
            {0, {"0", "0"}},
            {-3, {"<", "<", "S3\n"}},
        };
        for (const auto &[position, expected] : steps) {
            ui().tbarSpeed->setValue(position);
            tick();
            QCOMPARE(sent(), expected);
        }
        QCOMPARE(fixture->wireSinceLast(), QByteArray(">>S5\nS9\n00<<S3\n"));
        // After the last move the hint carries the magnitude, 3, of the bar at -3.
        QCOMPARE(ui().tbarSpeed->toolTip(), QStringLiteral("SPEED 3, STEPS 28"));
        tick();
        // With the bar unchanged, the tick writes nothing.
        QCOMPARE(sent(), Writes {});
    }

    void stopEngineOfTheEngineMenuStopsThePanelEngine()
    {
        openAndSettle();
        ui().tbarSpeed->setValue(7);
        tick();
        sent();
        // The menu item resets the bar at once. The stop itself goes out with the next tick.
        ui().pumoStopEngine->trigger();
        QCOMPARE(ui().tbarSpeed->value(), 0);
        tick();
        QCOMPARE(sent(), (Writes {"0", "0"}));
    }

    // --- Broadcasts -------------------------------------------------------------

    void stopAllWithTheBarAtTen()
    {
        openAndSettle();
        ui().tbarSpeed->setValue(10);
        tick();
        sent();
        // The show's tick was tick 1 and the speed tick was tick 2, so these seven are ticks 3 to
        // 9.
        tick(7); // the tenth tick since the show comes next
        QCOMPARE(sent(), Writes {});
        TrackForm->QueueTrackCommand("PA1\n");
        // The stop-all is marked for the tick, next to the text already waiting in a slot.
        ui().pumoStopAll->trigger();
        tick();
        // The tenth tick carries the broadcast and then the slot text in place of the status
        // query. The query moves to the tick after.
        QCOMPARE(sent(), (Writes {"H", "H", "PA1\n"}));
        QCOMPARE(ui().tbarSpeed->value(), 0);
        // The last speed is also zero, so the bar at 0 after the stop produces no extra stop
        // write.
        QCOMPARE(TrackForm->Tick.LastSpeed, 0);
        tick();
        QCOMPARE(sent(), Writes {"?TS\n"});
    }

    void emergencyStopOnAPressOfAnyMouseButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void emergencyStopOnAPressOfAnyMouseButton()
    {
        QFETCH(Qt::MouseButton, button);
        openAndSettle();
        // The pending action is set on the press alone, before any release, whichever mouse button
        // is used.
        QTest::mousePress(ui().btnEmergencyStop, button);
        QCOMPARE(TrackForm->Tick.PendingAction, BroadcastAction::EStopAll);
        QTest::mouseRelease(ui().btnEmergencyStop, button);
        tick();
        QCOMPARE(sent(), (Writes {"!", "!"}));
    }

    // The buttons that act on a press act on each press of a double click,
    // which the toolkit delivers as a press, a release, a double click and a
    // release: the same as two presses, a tick apart.
    void eachPressOfADoubleClickActs_data() { TrackWindowTest::addPressActingControls(); }

    // Each row names a control and the writes that one press of it gives, once the panel engine is
    // ready.
    void eachPressOfADoubleClickActs()
    {
        QFETCH(QString, control);
        QFETCH(Writes, writes);
        openAndSettle();
        panelReady();
        sent();
        auto *widget = TrackForm->findChild<QWidget *>(control);
        QVERIFY(widget);
        QTest::mousePress(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), writes);
        // The double-click event acts like a second press, so the tick after it repeats the same
        // writes.
        QTest::mouseDClick(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), writes);
    }

    void dccResetClearsTheFunctionPanels()
    {
        openAndSettle();
        // The function groups here switch F3 on, among others. Its tag then carries the on flag.
        reply("ES:3:4:31:255:0:0:0:Y:0");
        QVERIFY(TTrackForm::Tag(ui().pnF3) >= TTrackForm::FunctionOnFlag);
        sent();
        // The reset returns every panel to its plain number and to silver at once, before any tick
        // runs. The tick then sends X twice.
        ui().pumoDCCReset->trigger();
        for (int f = 0; f <= 28; ++f) {
            QCOMPARE(TTrackForm::Tag(TrackForm->FunctionPanels[std::size_t(f)]), f);
            QCOMPARE(colour(TrackForm->FunctionPanels[std::size_t(f)]), Silver);
        }
        tick();
        QCOMPARE(sent(), (Writes {"X", "X"}));
        // The reset engine's direction is not known: the next move sends it.
        ui().tbarSpeed->setValue(4);
        tick();
        QCOMPARE(sent(), (Writes {">", ">", "S4\n"}));
    }

    void statusQueryOnEveryTenthQuietTick()
    {
        open();
        QList<int> queries;
        for (int n = 1; n <= 30; ++n) {
            tick();
            if (sent().contains("?TS\n"))
                queries << n;
        }
        QCOMPARE(queries, (QList<int> {10, 20, 30}));
    }

    // --- Selection and queue ------------------------------------------------------

    void anotherPanelEngineIsSelectedBeforeTheSlots()
    {
        openAndSettle();
        // A lower-case mode letter is stored for engine 45. The compare at the end shows it
        // written and then held in upper case once the engine is selected.
        TrackForm->Engines.SetSpeedStepMode(45, 'j');
        TrackForm->QueueTrackCommand("AC17=1\n");
        ui().udEngAddress->setValue(45);
        // With no engine selected, the next tick has to select the bar's engine before anything
        // else.
        TrackForm->Tick.SelectedEngine = 0; // what choosing the engine does
        tick();
        // The selection, its mode letter and its query come before the text that was waiting in a
        // slot.
        QCOMPARE(sent(), (Writes {"E45\n", "J", "Q", "AC17=1\n"}));
        QCOMPARE(TrackForm->Engines.SpeedStepMode(45), 'J');
    }

    void engineWindowCommandsShareTheTwoSlots()
    {
        openAndSettle();
        TrackForm->QueueTrackCommand("PA1\n");
        // Returns true when a slot takes the text. PA1 holds one slot and F1=1 takes the other, so
        // F2=1 is refused without waiting.
        QVERIFY(TrackForm->SendEngineCommand(7, QStringLiteral("F1=1\n"), false));
        QVERIFY(!TrackForm->SendEngineCommand(7, QStringLiteral("F2=1\n"), false));
        tick();
        // An engine window's text goes out as one write that is prefixed with its engine's
        // selection.
        QCOMPARE(sent(), (Writes {"PA1\n", "E7\nF1=1\n"}));
        QVERIFY(TrackForm->SendEngineCommand(7, QStringLiteral("F2=1\n"), false));
        tick();
        // Engine 7 is still the one selected on the controller, so no E7 is needed.
        QCOMPARE(sent(), Writes {"F2=1\n"});
        // The panel's next speed goes to the panel's engine again.
        ui().tbarSpeed->setValue(2);
        tick();
        // The panel's speed first selects engine 3 again, and then sends the direction and the
        // speed.
        QCOMPARE(sent(), (Writes {"E3\n", ">", ">", "S2\n"}));
    }

    void aWaitForASlotEndsWithTheNextTick()
    {
        openAndSettle();
        TrackForm->QueueTrackCommand("PA1\n");
        TrackForm->QueueTrackCommand("PB1\n");
        // With both slots taken, a call that may wait blocks until a slot frees. The zero-delay
        // tick runs inside that wait, empties both slots, and lets the call place its text and
        // return true. The text itself goes out on the following tick.
        QTimer::singleShot(0, [] { TrackForm->TimerTimer(); });
        QVERIFY(TrackForm->SendEngineCommand(9, QStringLiteral("Q"), true));
        QCOMPARE(sent(), (Writes {"PA1\n", "PB1\n"}));
        tick();
        QCOMPARE(sent(), Writes {"E9\nQ"});
    }

    void noWaitOnceTheWindowHasClosed()
    {
        openAndSettle();
        TrackForm->QueueTrackCommand("PA1\n");
        TrackForm->QueueTrackCommand("PB1\n");
        // Closing stops the timer and disables it, so no tick can free a slot for a waiting call.
        TrackForm->Close();
        QVERIFY(!TrackForm->Timer.isActive());
        QVERIFY(!TrackForm->TimerEnabled());
        // Nothing will empty the slots: they go out at once, in order.
        QVERIFY(TrackForm->SendEngineCommand(9, QStringLiteral("F0=1\n"), true));
        QCOMPARE(sent(), (Writes {"PA1\n", "PB1\n"}));
        // The new text stays in its slot until the window shows again.
        QVERIFY(TrackForm->Tick.PendingFlag[0]);
        showAgain();
        sent();
        tick();
        // The next show's first tick selects and queries engine 3 before it sends the held text.
        QCOMPARE(sent(), (Writes {"E3\n", "Q", "E9\nF0=1\n"}));
    }

    void functionClicksReachTheWireInOrder()
    {
        openAndSettle();
        panelReady();
        // Each click flips the function: tag 3 becomes 35 (3 + 32) and turns lime, and the next
        // click brings it back to 3 and silver.
        QTest::mouseClick(ui().pnF3, Qt::LeftButton);
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
        QCOMPARE(colour(ui().pnF3), Lime);
        QTest::mouseClick(ui().pnF3, Qt::LeftButton);
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 3);
        QCOMPARE(colour(ui().pnF3), Silver);
        // Both slots hold a text; the third click waits for the next tick.
        QTimer::singleShot(0, [] { TrackForm->TimerTimer(); });
        QTest::mouseClick(ui().pnF3, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"F3=1\n", "F3=0\n", "F3=1\n"}));
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
    }

    void aFunctionClickAfterAnotherEngineWasSelectedSelectsThePanelsFirst()
    {
        openAndSettle();
        panelReady();
        // An engine window's command selected another engine on the controller.
        QVERIFY(TrackForm->SendEngineCommand(12, QStringLiteral("Q"), false));
        tick();
        QCOMPARE(sent(), Writes {"E12\nQ"});
        QTest::mouseClick(ui().pnFL, Qt::LeftButton);
        tick();
        // FL is function 0. Its command follows a fresh selection of engine 3.
        QCOMPARE(sent(), (Writes {"E3\n", "F0=1\n"}));
    }

    void disabledFunctionPanelsIgnoreTheMouse()
    {
        openAndSettle();
        // No engine status has arrived yet, so the panels are still disabled.
        QVERIFY(!ui().pnF3->isEnabled());
        QTest::mouseClick(ui().pnF3, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), Writes {});
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 3);
    }

    // --- Replies ---------------------------------------------------------------------

    void statusLinesSetThePowerAndCurrentFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<QString>("current");
        // After TS come one character each for outputs A and B, a space, and then the current. A
        // letter shows the output lime and a dash shows it red. A run of digits shows as that
        // number plus mA, with leading zeros dropped. Digits followed by other characters give TS
        // ERROR. Any other text is shown as it stands.
        QTest::newRow("powered") << QByteArray("TS:AB 120") << Lime << Lime << "120mA";
        QTest::newRow("off") << QByteArray("TS:-- 0") << Red << Red << "0mA";
        QTest::newRow("leading zeros") << QByteArray("TS:AB 0042") << Lime << Lime << "42mA";
        QTest::newRow("digits then junk") << QByteArray("TS:A- 12x") << Lime << Red << "TS ERROR";
        QTest::newRow("no sensor") << QByteArray("TS:-B NO-INA219") << Red << Lime << "NO-INA219";
        QTest::newRow("markup stays text") << QByteArray("TS:AB <i>hot</i>") << Lime << Lime << "<i>hot</i>";
    }

    void statusLinesSetThePowerAndCurrentFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(QString, current);
        openAndSettle();
        reply(line);
        QCOMPARE(colour(ui().pnPowerA), a);
        QCOMPARE(colour(ui().pnPowerB), b);
        QCOMPARE(ui().pnCurrent->text(), current);
        // The current field is plain text, so markup from the controller is shown literally.
        QCOMPARE(ui().pnCurrent->textFormat(), Qt::PlainText);
        QVERIFY(!TrackForm->Overload);
        // A status line is only shown; nothing is written back.
        QCOMPARE(sent(), Writes {});
    }

    void aShortStatusLineChangesNothing()
    {
        openAndSettle();
        reply("TS:AB 5");
        // A line this short is ignored as a whole, including its overload stars.
        reply("TS:**");
        QCOMPARE(colour(ui().pnPowerA), Lime);
        QCOMPARE(ui().pnCurrent->text(), QStringLiteral("5mA"));
        QVERIFY(!TrackForm->Overload);
    }

    void anOverloadIsAskedAboutOnce_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<Writes>("writes");
        // A star in an output's place is an overload. Yes writes OLRST; Cancel writes nothing.
        QTest::newRow("on A, reset") << QByteArray("TS:*B 2500") << MsgResult::Yes << Writes {"OLRST\n"};
        QTest::newRow("on B, cancelled") << QByteArray("TS:A* 2500") << MsgResult::Cancel << Writes {};
    }

    void anOverloadIsAskedAboutOnce()
    {
        QFETCH(QByteArray, line);
        QFETCH(MsgResult, answer);
        QFETCH(Writes, writes);
        openAndSettle();
        bool timerStopped = false;
        // The callback runs while the box is open and records whether the timer was stopped at
        // that moment.
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Overload detected, reset ?."),
            MsgButtons::YesCancel, answer, [&] { timerStopped = !TrackForm->Timer.isActive(); });
        reply(line);
        QVERIFY(timerStopped);
        QVERIFY(TrackForm->Timer.isActive());
        QVERIFY(TrackForm->Overload);
        QCOMPARE(sent(), writes); // at once, not through the queue
        // The output with the star shows red, and the other output, reported as a letter, shows
        // lime.
        if (line.at(3) == '*') {
            QCOMPARE(colour(ui().pnPowerA), Red);
            QCOMPARE(colour(ui().pnPowerB), Lime);
        }
        // The Overload flag holds back a second question until a status without a star clears it.
        reply(line); // still standing: no second question
        QVERIFY(TrackForm->Overload);
        reply("TS:AB 100");
        QVERIFY(!TrackForm->Overload);
    }

    void aClickOnAWhileAnOverloadStands()
    {
        openAndSettle();
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Overload detected, reset ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        // The overload on A is cancelled, so the flag stays standing.
        reply("TS:*- 2500");
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Yes);
        // While an overload stands, a click on a power or current field asks first. On Yes, OLRST
        // comes before the click's own power text, which goes out through the tick.
        QTest::mouseClick(ui().pnPowerA, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"OLRST\n", "PA1\n"}));
        // Cancel: nothing at all.
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        // On Cancel the click on B sends neither a reset nor PB1.
        QTest::mouseClick(ui().pnPowerB, Qt::LeftButton);
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Yes);
        // The current field has no output of its own, so Yes sends only the reset.
        QTest::mouseClick(ui().pnCurrent, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), Writes {"OLRST\n"});
    }

    void powerClicksSwitchTheOutputs()
    {
        openAndSettle();
        // Both fields show red, so the clicks switch both outputs on.
        QTest::mouseClick(ui().pnPowerA, Qt::LeftButton);
        QTest::mouseClick(ui().pnPowerB, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"PA1\n", "PB1\n"}));
        // The fields wait for the controller's word.
        QCOMPARE(colour(ui().pnPowerA), Red);
        reply("TS:AB 10");
        // After a status shows both outputs lime, the same clicks switch them off. Each click
        // sends the opposite of what its field shows.
        QTest::mouseClick(ui().pnPowerA, Qt::LeftButton);
        QTest::mouseClick(ui().pnPowerB, Qt::LeftButton);
        QTest::mouseClick(ui().pnCurrent, Qt::LeftButton); // no overload: nothing
        tick();
        QCOMPARE(sent(), (Writes {"PA0\n", "PB0\n"}));
    }

    void overloadResetOfTheMenu()
    {
        openAndSettle();
        // The item is disabled once triggered. Its OLRST goes out through the tick.
        ui().pumoOverloadReset->trigger();
        QVERIFY(!ui().pumoOverloadReset->isEnabled());
        tick();
        QCOMPARE(sent(), Writes {"OLRST\n"});
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Overload detected, reset ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        // An overload status enables the item again, and a status without stars disables it.
        reply("TS:*B NO-INA219");
        QVERIFY(ui().pumoOverloadReset->isEnabled());
        reply("TS:AB 12");
        QVERIFY(!ui().pumoOverloadReset->isEnabled());
    }

    void engineStatusSetsThePanel()
    {
        openAndSettle();
        // A negative speed shows reverse, puts the bar at -5 and records '<' as the last
        // direction. The volume field, 77, is stored for engine 3.
        reply("ES:3:-5:17:128:0:0:77:Y:0");
        QCOMPARE(ui().tbarSpeed->value(), -5);
        QCOMPARE(colour(ui().pnEngReverse), Lime);
        QCOMPARE(colour(ui().pnEngForward), Silver);
        QCOMPARE(colour(ui().pnEngStop), Silver);
        QCOMPARE(TrackForm->Tick.LastDirection, '<');
        QVERIFY(ui().pnEngControl->isEnabled());
        QVERIFY(ui().tbarSpeed->isEnabled());
        // 17 = FL and F1; 128 in the second byte = F12.
        for (int f = 0; f <= 28; ++f) {
            const bool on = f == 0 || f == 1 || f == 12;
            QLabel *panel = TrackForm->FunctionPanels[std::size_t(f)];
            QCOMPARE(TTrackForm::Tag(panel), on ? f + 32 : f);
            QCOMPARE(colour(panel), on ? Lime : Silver);
            QVERIFY(panel->isEnabled());
        }
        QCOMPARE(TrackForm->Engines.Volume(3), std::uint8_t(77));
        QVERIFY(ui().pumoSpeedSteps28->isChecked());
        QCOMPARE(ui().tbarSpeed->toolTip(), QStringLiteral("SPEED 5, 28 STEPS"));
        // Nothing is sent back.
        tick();
        QCOMPARE(sent(), Writes {});
        // A speed of 0: stopped, direction unknown, the next move sends it.
        reply("ES:3:0:0:0:0:0:77:Y:0");
        QCOMPARE(colour(ui().pnEngStop), Red);
        QCOMPARE(colour(ui().pnEngReverse), Silver);
        QCOMPARE(colour(ui().pnEngForward), Silver);
        QCOMPARE(TrackForm->Tick.LastDirection, TrackTick::NoDirection);
        ui().tbarSpeed->setValue(-2);
        tick();
        QCOMPARE(sent(), (Writes {"<", "<", "S2\n"}));
    }

    void aStatusOf128StepsKeepsItsSpeed()
    {
        openAndSettle();
        // The J letter switches the bar to the 128-step range. The speed of 100 is kept rather
        // than clamped at the old limit of 28.
        reply("ES:3:100:0:0:0:0:0:J:0");
        QCOMPARE(ui().tbarSpeed->minimum(), -126);
        QCOMPARE(ui().tbarSpeed->maximum(), 126);
        QCOMPARE(ui().tbarSpeed->tickInterval(), 10);
        QCOMPARE(ui().tbarSpeed->value(), 100);
        QVERIFY(ui().pumoSpeedSteps128->isChecked());
        QVERIFY(!ui().pumoSpeedSteps28->isChecked());
        QCOMPARE(ui().tbarSpeed->toolTip(), QStringLiteral("SPEED 100, 128 STEPS"));
        tick();
        QCOMPARE(sent(), Writes {});
        // An unknown letter unticks both and leaves the range.
        reply("ES:3:100:0:0:0:0:0:Q:0");
        QVERIFY(!ui().pumoSpeedSteps128->isChecked());
        QVERIFY(!ui().pumoSpeedSteps28->isChecked());
        QCOMPARE(ui().tbarSpeed->maximum(), 126);
    }

    void engineStatusLinesThatChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Rows with too few fields, with addresses outside 1 to 10239, or with another engine's
        // address leave the panel as it was.
        QTest::newRow("eight fields") << QByteArray("ES:3:9:255:255:255:255:9:J");
        QTest::newRow("address 0") << QByteArray("ES:0:9:255:255:255:255:9:J:0");
        QTest::newRow("address 10240") << QByteArray("ES:10240:9:255:255:255:255:9:J:0");
        QTest::newRow("another engine") << QByteArray("ES:4:9:255:255:255:255:9:J:0");
    }

    void engineStatusLinesThatChangeNothing()
    {
        QFETCH(QByteArray, line);
        openAndSettle();
        reply(line);
        QCOMPARE(ui().tbarSpeed->value(), 0);
        QCOMPARE(ui().tbarSpeed->maximum(), 28);
        QVERIFY(!ui().pnF3->isEnabled());
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 3);
        QCOMPARE(TrackForm->Engines.Volume(3), std::uint8_t(0));
        QVERIFY(ui().pumoSpeedSteps28->isChecked());
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void anotherEnginesStatusFillsOnlyItsTables()
    {
        openAndSettle();
        // Engine 4's volume, 200, and its potentiometer, 5, are stored. The panel stays on engine
        // 3, and the deactivate item stays off because the potentiometer is not the panel
        // engine's.
        reply("ES:4:9:0:0:0:0:200:Y:5");
        QCOMPARE(TrackForm->Engines.Volume(4), std::uint8_t(200));
        QCOMPARE(TrackForm->Engines.EnginePot(4), std::uint8_t(5));
        QCOMPARE(ui().tbarSpeed->value(), 0);
        QVERIFY(!ui().pumoDeactivateAnalogueControl->isEnabled());
    }

    void functionGroupsThatCannotBeReadStayAsTheyWere()
    {
        openAndSettle();
        // The first status sets groups one to four. In the second status, x and -1 cannot be read
        // and leave their groups as they were. The zeros in groups two and four are read, and they
        // switch those functions off.
        reply("ES:3:0:31:255:255:255:0:Y:0");
        reply("ES:3:0:x:0:-1:0:0:Y:0");
        QCOMPARE(TTrackForm::Tag(ui().pnF1), 33); // group 1 unreadable: kept
        QCOMPARE(TTrackForm::Tag(ui().pnF5), 5); // group 2 read: off
        QCOMPARE(TTrackForm::Tag(ui().pnF13), 45); // group 3 unreadable: kept
        QCOMPARE(TTrackForm::Tag(ui().pnF21), 21);
    }

    void aPotentiometerOnThePanelEngine()
    {
        openAndSettle();
        reply("ES:3:0:0:0:0:0:0:Y:0");
        // A potentiometer report for the panel's engine moves the bar to 12 and locks the bar and
        // the tiles. It also sends one Q at once, without waiting for a tick.
        reply("AY:3:12");
        QCOMPARE(sent(), Writes {"Q"}); // once, to learn the potentiometer
        QVERIFY(!ui().tbarSpeed->isEnabled());
        QVERIFY(!ui().pnEngControl->isEnabled());
        QCOMPARE(ui().tbarSpeed->value(), 12);
        QVERIFY(ui().pumoDeactivateAnalogueControl->isEnabled());
        tick();
        QCOMPARE(sent(), Writes {}); // the reported speed does not go back
        // The status names potentiometer 2, which is stored. The controls stay locked while it is
        // not zero.
        reply("ES:3:12:0:0:0:0:0:Y:2");
        QCOMPARE(TrackForm->Engines.EnginePot(3), std::uint8_t(2));
        QVERIFY(!ui().tbarSpeed->isEnabled());
        QVERIFY(!ui().pnEngFaster->isEnabled());
        QVERIFY(!ui().pnEngSlower->isEnabled());
        // With the potentiometer already known, a report sends no further query.
        reply("AY:3:13");
        QCOMPARE(sent(), Writes {}); // the potentiometer is known now
        // Potentiometer 0 in a status unlocks the controls and disables the deactivate item.
        reply("ES:3:13:0:0:0:0:0:Y:0");
        QVERIFY(ui().tbarSpeed->isEnabled());
        QVERIFY(ui().pnEngFaster->isEnabled());
        QVERIFY(!ui().pumoDeactivateAnalogueControl->isEnabled());
    }

    void potentiometerReportsThatAreNotActedOn_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Reports for another engine, reports without a speed, and reports with an unreadable
        // speed leave the bar enabled and at 0.
        QTest::newRow("another engine") << QByteArray("AY:4:12");
        QTest::newRow("one field") << QByteArray("AY:3");
        QTest::newRow("unreadable speed") << QByteArray("AJ:3:fast");
    }

    void potentiometerReportsThatAreNotActedOn()
    {
        QFETCH(QByteArray, line);
        openAndSettle();
        reply(line);
        QVERIFY(ui().tbarSpeed->isEnabled());
        QCOMPARE(ui().tbarSpeed->value(), 0);
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void noReplyTurnsIntoAnAction()
    {
        openAndSettle();
        // A speed of -1002 is clamped to the bar's -28. The last speed is set to match, so no tick
        // sends it back, and no broadcast is started.
        reply("AY:3:-1002");
        QCOMPARE(ui().tbarSpeed->value(), -28);
        QCOMPARE(TrackForm->Tick.LastSpeed, -28);
        QCOMPARE(TrackForm->Tick.PendingAction, BroadcastAction::None);
        QCOMPARE(sent(), Writes {"Q"});
        tick(3);
        QCOMPARE(sent(), Writes {});
    }

    void aPotentiometerQueryGoesToTheReportedEngine()
    {
        openAndSettle();
        // Engine 7 becomes the one selected on the controller.
        QVERIFY(TrackForm->SendEngineCommand(7, QStringLiteral("F1=1\n"), false));
        tick();
        QCOMPARE(sent(), Writes {"E7\nF1=1\n"});
        reply("AJ:3:-40");
        // The query for engine 3 first selects it again. The AJ report also puts the bar into the
        // 128-step range, with -40 in reverse.
        QCOMPARE(sent(), (Writes {"E3\n", "Q"}));
        QCOMPARE(ui().tbarSpeed->maximum(), 126);
        QCOMPARE(ui().tbarSpeed->value(), -40);
        QCOMPARE(TrackForm->Tick.LastDirection, '<');
    }

    void aControllerErrorIsShownWithTheTimerStopped()
    {
        openAndSettle();
        bool stopped = false;
        // The whole error line goes into the box's text with its markup unchanged. The timer is
        // stopped while the box is open.
        fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Controller error: !E-STOP <b>x</b>"),
            MsgButtons::Ok, MsgResult::Ok, [&] { stopped = !TrackForm->Timer.isActive(); });
        reply("!E-STOP <b>x</b>");
        QVERIFY(stopped);
        QVERIFY(TrackForm->Timer.isActive());
    }

    void aBurstOfRepliesIsReadWithinAFewTicks()
    {
        openAndSettle();
        // Far more lines than one a tick could ever catch up with.
        QByteArray burst;
        for (int n = 0; n < 1000; ++n)
            burst += "TS:AB 5\n";
        burst += "TS:AB 1234\n";
        fixture->controller->send(burst);
        fixture->serve();
        tick(11);
        QCOMPARE(ui().pnCurrent->text(), QStringLiteral("1234mA"));
        QCOMPARE(fixture->recorder.lines.size(), 1001);
    }

    void theNewestStatusShowsSoonAfterAFastStreamStops()
    {
        openAndSettle();
        // 5,000 status lines a second for two seconds: 250 a tick, each
        // with a current of its own.
        int sentLines = 0;
        // 40 ticks of 250 lines each make 10,000 lines in total, and the last one reports 10000.
        for (int t = 0; t < 40; ++t) {
            QByteArray lines;
            for (int i = 0; i < 250; ++i)
                lines += "TS:AB " + QByteArray::number(++sentLines) + '\n';
            fixture->controller->send(lines);
            tick();
        }
        // Within a second of the stream's end the panel shows the last one.
        tick(20);
        QCOMPARE(ui().pnCurrent->text(), QString::number(sentLines) + QStringLiteral("mA"));
        // Every line reached the recorder, not only the ones the panel showed.
        QCOMPARE(fixture->recorder.lines.size(), sentLines);
    }

    void aControllerThatStopsSendingStillGetsTheStops()
    {
        openAndSettle();
        panelReady();
        ui().tbarSpeed->setValue(5);
        tick();
        fixture->wireSinceLast();
        // The controller still reads but sends nothing more.
        fixture->controller->stopSending();
        // The ticks read the end of its stream: the operator is told once.
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok);
        // By this point the ticks run from 3 to 5 since the show. The box about the silence comes
        // during them.
        tick(3);
        verifyDialogs();
        // Every command still goes out, the stops above all.
        QTest::mouseClick(ui().btnEmergencyStop, Qt::LeftButton);
        tick();
        ui().tbarSpeed->setValue(-3);
        tick();
        QTest::mouseClick(ui().pnEngStop, Qt::LeftButton);
        // These 20 ticks take the count to 27 since the show, so ticks 10 and 20 each poll the
        // status.
        tick(20);
        const QByteArray wire = fixture->wireSinceLast();
        // First the emergency stop, then the reverse direction twice with S3 for the bar at -3,
        // and then the stop tile's two zeros.
        QVERIFY2(wire.startsWith("!!<<S3\n00"), wire.constData());
        QCOMPARE(wire.count("?TS\n"), 2);
        verifyDialogs();
    }

    // A text that waited for a slot is taken into one by the tick that
    // then finds the controller gone quiet: it goes out before the box about
    // the loss, not at the tick after the box. What was queued before the
    // tick went out in it, as always.
    void whatTheQueueHoldsGoesOutBeforeTheBoxAboutALoss()
    {
        openAndSettle();
        panelReady();
        fixture->wireSinceLast();
        fixture->controller->stopSending();
        QByteArray wireDuringBox;
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok,
            MsgResult::Ok, [&] { wireDuringBox = fixture->wireSinceLast(); });
        // The tick comes while the third text waits.
        QTimer::singleShot(0, TrackForm.get(), [this] { tick(); });
        TrackForm->QueueTrackCommand("AC1=1\n");
        TrackForm->QueueTrackCommand("AC2=1\n");
        TrackForm->QueueTrackCommand("AC3=1\n");
        verifyDialogs();
        QVERIFY2(wireDuringBox.endsWith("AC1=1\nAC2=1\nAC3=1\n"), wireDuringBox.constData());
        // Sent once.
        tick(2);
        // AC3 was sent only once; the ticks after the box do not send it again.
        QCOMPARE(fixture->wireSinceLast().count("AC3=1\n"), 0);
    }

    // The communications window's memo as it stands on the screen (its
    // Lines() would first bring it up to date).
    static QStringList memo() { return CommDiagForm->form()->memDiag->toPlainText().split(QLatin1Char('\n')); }
    // The last count lines of the list.
    static QStringList lastLines(const QStringList &lines, qsizetype count) { return lines.mid(lines.size() - count); }

    // A box opened while the tick reads stands while the operator looks
    // at the log: the line it is about, and the lines read before it in
    // the same reading, are in the memo while it is open.
    void theLogShowsWhatABoxOfTheReadingIsAbout()
    {
        openAndSettle();
        QStringList duringBox;
        fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Controller error: !Track A short circuit"),
            MsgButtons::Ok, MsgResult::Ok, [&] { duringBox = memo(); });
        // This status and the error line below are read in the same reading, with the status
        // first.
        fixture->controller->send("ES:3:0:0:0:0:0:0:Y:0\n");
        reply("!Track A short circuit");
        verifyDialogs();
        // The box was open while both lines already stood in the memo.
        QCOMPARE(lastLines(duringBox, 2), (QStringList {"ES:3:0:0:0:0:0:0:Y:0", "!Track A short circuit"}));
        // The controller's last line before it stops sending.
        fixture->clock.advance(6000);
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok,
            MsgResult::Ok, [&] { duringBox = memo(); });
        // The last status reaches the memo before the tick that opens the box about the silence.
        fixture->controller->send("ES:3:0:0:0:0:0:0:Y:1\n");
        fixture->controller->stopSending();
        tick();
        verifyDialogs();
        QCOMPARE(lastLines(duringBox, 1), QStringList {"ES:3:0:0:0:0:0:0:Y:1"});
        // Held back by nothing once the box has closed.
        QCOMPARE(memo(), CommDiagForm->Lines());
    }

    // After the controller stopped sending, what is written still goes out
    // and is logged as it is; once it closed, a write that fails, and every
    // one after it, is logged as not sent, its text kept.
    void aWriteThatFailsAfterTheControllerStoppedAnsweringIsLoggedAsNotSent()
    {
        openAndSettle();
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok);
        // The controller no longer sends, but it still reads. Writes reach it and are logged as
        // usual.
        fixture->controller->stopSending();
        tick();
        verifyDialogs();
        QTest::mouseClick(ui().btnEmergencyStop, Qt::LeftButton);
        tick();
        // The emergency stop's two writes were sent, and they are logged plainly.
        QCOMPARE(lastLines(memo(), 2), (QStringList {"!", "!"}));
        QVERIFY(fixture->recorder.unsent.isEmpty());
        // The controller's end closes, and nobody reads any more.
        fixture->controller->hangUp();
        fixture->controller = nullptr;
        // At most five emergency stops, until two writes have failed. The wait of one millisecond
        // lets the event loop notice the closed connection.
        for (int n = 0; n < 5 && fixture->recorder.unsent.size() < 2; ++n) {
            QTest::mouseClick(ui().btnEmergencyStop, Qt::LeftButton);
            tick();
            QTest::qWait(1);
        }
        verifyDialogs();
        QVERIFY(WindowFixture::link().ConnectionLost);
        QCOMPARE(fixture->recorder.unsent.constLast(), "!");
        // A text that was not sent is logged with the unsent mark after it.
        const QString notSent = QStringLiteral("!") + QLatin1String(TCommDiagForm::UnsentMark);
        QCOMPARE(lastLines(memo(), 2), (QStringList {notSent, notSent}));
        // Every failed write of '!' has a marked line in the memo.
        QCOMPARE(memo().count(notSent), fixture->recorder.unsent.count("!"));
    }

    void afterAnErrorBoxNoneComesForFiveSecondsWhateverItSays()
    {
        openAndSettle();
        // An error line with a counter in it, every 750 ms for a minute: a
        // box for the first, then the first line at least 5 s after the
        // last box closed.
        const int lines = 80;
        const int everyMs = 750;
        qint64 closedAt = -1;
        int boxes = 0;
        int notShown = 0; // since the last box; its text counts them
        for (int n = 1; n <= lines; ++n) {
            const qint64 now = fixture->clock.elapsed;
            // A box is expected for the first line, and again once 5000 ms have passed since the
            // last box closed.
            if (closedAt < 0 || now - closedAt >= 5000) {
                // A box that ends a quiet period counts the lines held back during it, in its
                // text.
                const QString more = notShown > 0
                    ? QStringLiteral(" (and %1 more since the last box)").arg(notShown)
                    : QString();
                fixture->dialogs.expectMessage(MsgKind::Error,
                    QStringLiteral("Controller error: !E%1 at %2 ms").arg(n).arg(now) + more, MsgButtons::Ok);
                closedAt = now;
                ++boxes;
                notShown = 0;
            } else {
                ++notShown;
            }
            reply("!E" + QByteArray::number(n) + " at " + QByteArray::number(now) + " ms");
            verifyDialogs();
            fixture->clock.advance(everyMs);
        }
        // Checks the model of the expected boxes against the trace above.
        QCOMPARE(boxes, 12);
        QCOMPARE(notShown, 2);
        // Two in one tick: one box, counting the two the quiet kept back.
        fixture->clock.advance(5000);
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("Controller error: !Bad command (and 2 more since the last box)"), MsgButtons::Ok);
        // Both lines are read in the same reading. Only the first gets a box, and it counts the
        // two lines held back before it.
        fixture->controller->send("!Bad command\n");
        reply("!Unknown");
        verifyDialogs();
        // Every line is in the communications log all the same.
        int logged = 0;
        for (const QByteArray &line : fixture->recorder.lines)
            logged += line.startsWith('!') ? 1 : 0;
        // The 80 numbered error lines plus the two at the end.
        QCOMPARE(logged, lines + 2);
    }

    void aFaultInTheQuietAfterABoxIsShownWhenTheQuietEnds()
    {
        openAndSettle();
        // The operator closes the first box after a second.
        bool stoppedInFirst = false;
        // The callback moves the clock on by a second while the box is open. The quiet therefore
        // starts from the later, closing time.
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("Controller error: !Track A short circuit"), MsgButtons::Ok, MsgResult::Ok, [&] {
                stoppedInFirst = !TrackForm->Timer.isActive();
                fixture->clock.advance(1000);
            });
        reply("!Track A short circuit");
        verifyDialogs();
        QVERIFY(stoppedInFirst);
        const qint64 closedAt = fixture->clock.elapsed;
        // Two seconds later a second, different fault: no box yet.
        fixture->clock.advance(2000);
        // The fault comes two seconds into the quiet, so it is held without a box.
        reply("!Booster B overheated");
        verifyDialogs();
        // Nothing more comes; the ticks go on, and the box comes with the
        // first tick five seconds after the first box closed.
        while (fixture->clock.elapsed + 50 < closedAt + 5000) {
            fixture->clock.advance(50);
            tick();
            verifyDialogs();
        }
        // Opened from the tick, with the timer stopped: nothing inside it
        // can open another box.
        bool stoppedInSecond = false;
        qint64 shownAt = -1;
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("Controller error: !Booster B overheated"), MsgButtons::Ok, MsgResult::Ok, [&] {
                stoppedInSecond = !TrackForm->Timer.isActive();
                shownAt = fixture->clock.elapsed;
            });
        fixture->clock.advance(50);
        tick();
        verifyDialogs();
        QVERIFY(stoppedInSecond);
        QVERIFY(TrackForm->Timer.isActive());
        // The held box opened at the very tick where the five seconds after the first box ended.
        QCOMPARE(shownAt, closedAt + 5000);
        // Shown once: later ticks show nothing more.
        fixture->clock.advance(10000);
        tick(3);
        verifyDialogs();
    }

    void aFaultHeldInTheQuietGoesWithItsWindowAndItsConnection_data()
    {
        // The four rows combine a reconnect, or a close and show again, with a second fault that
        // comes before or after it.
        QTest::addColumn<bool>("reconnect"); // else the window closes and opens again
        QTest::addColumn<bool>("faultAfter"); // the second fault comes after that, still in the quiet
        QTest::newRow("closed and opened again: the fault held before is not shown") << false << false;
        QTest::newRow("connected again: the fault held before is not shown") << true << false;
        QTest::newRow("closed and opened again: a fault in the quiet after it is shown") << false << true;
        QTest::newRow("connected again: a fault in the quiet after it is shown") << true << true;
    }

    void aFaultHeldInTheQuietGoesWithItsWindowAndItsConnection()
    {
        QFETCH(bool, reconnect);
        QFETCH(bool, faultAfter);
        openAndSettle();
        fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Controller error: !Track A short circuit"),
            MsgButtons::Ok, MsgResult::Ok, [&] { fixture->clock.advance(1000); });
        reply("!Track A short circuit");
        verifyDialogs();
        const qint64 closedAt = fixture->clock.elapsed;
        const auto secondFault = [&] {
            // The second fault always comes two seconds after the first box closed, whenever this
            // is called.
            fixture->clock.advance(closedAt + 2000 - fixture->clock.elapsed);
            reply("!Booster B overheated");
            verifyDialogs();
            // The communications log has it, whatever becomes of its box.
            QVERIFY(fixture->recorder.lines.contains("!Booster B overheated"));
        };
        if (!faultAfter)
            secondFault();
        fixture->clock.advance(500);
        // A new connection, or a new showing, drops a fault held from before.
        if (reconnect) {
            QVERIFY(fixture->connectController(Transport::Tcp));
        } else {
            TrackWindowTest::closeUnsaved();
            showAgain();
        }
        if (faultAfter) {
            secondFault();
            // A fault held after the new connection or showing still gets its box once the quiet
            // ends.
            fixture->dialogs.expectMessage(
                MsgKind::Error, QStringLiteral("Controller error: !Booster B overheated"), MsgButtons::Ok);
        }
        // Ticks well past the quiet: a box only for the fault of this
        // showing and this connection, once.
        for (int n = 0; n < 200; ++n) {
            fixture->clock.advance(50);
            tick();
        }
        verifyDialogs();
    }

    void aLostConnectionIsReportedOnceAndNothingIsWrittenUntilTheNextConnect_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("serial") << Transport::Serial;
        QTest::newRow("tcp") << Transport::Tcp;
    }

    void aLostConnectionIsReportedOnceAndNothingIsWrittenUntilTheNextConnect()
    {
        QFETCH(Transport, transport);
        open(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings, transport);
        tick();
        panelReady();
        sent();
        fixture->controller->hangUp();
        fixture->controller = nullptr; // nobody answers any more
        // The wording differs between TCP and the serial link, so only its pattern is matched.
        fixture->dialogs.expectMessageLike(MsgKind::Warning, lostConnectionWarning(transport), MsgButtons::Ok);
        // The operator goes on: speed changes and the status queries.
        for (int n = 1; n <= 30; ++n) {
            // The bar steps through 1, 2, 3 and 0, so the ticks keep having speeds to send.
            ui().tbarSpeed->setValue(n % 4);
            // These are ticks 2 to 31 since the show, so the status poll comes due on ticks 10, 20
            // and 30.
            tick();
            QTest::qWait(1);
        }
        verifyDialogs();
        // What the window sent is still logged.
        const Writes logged = sent();
        // Writes made after the loss are still recorded.
        QVERIFY(logged.count("?TS\n") >= 2);
        QVERIFY(logged.contains("S3\n"));

        // The operator connects again in the configuration window.
        QVERIFY(fixture->connectController(transport));
        ui().tbarSpeed->setValue(5);
        tick();
        QVERIFY(fixture->wireSinceLast().contains("S5\n"));
    }

    // The window stands open and nobody touches anything while the
    // controller's end goes: the ticks read, and every tenth polls the
    // track status. The operator is told once.
    void oneLossOfTheLinkGivesOneBoxWhileNobodyTouchesAnything_data() { addFarEndRows(); }

    void oneLossOfTheLinkGivesOneBoxWhileNobodyTouchesAnything()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        QFETCH(bool, stillReads);
        open(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings, transport);
        tick();
        panelReady();
        sent();
        fixture->wireSinceLast();
        // A pointer to the far end is kept, because goes may need to close it later.
        ScriptedController *far = fixture->controller;
        far->goes(goes);
        if (!stillReads)
            fixture->controller = nullptr; // nobody takes in what is written
        // A far end that stops sending and closes later still reads until it closes, at tick 25.
        if (goes == FarEndGoes::StopsSendingThenCloses)
            fixture->controller = far;
        fixture->dialogs.expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok);
        for (int n = 1; n <= 60; ++n) {
            if (n == 25 && goes == FarEndGoes::StopsSendingThenCloses) {
                far->hangUp();
                fixture->controller = nullptr;
            }
            tick();
            QTest::qWait(1);
        }
        verifyDialogs();
        // Sixty ticks of silence or of a closed link give exactly one box.
        QCOMPARE(fixture->dialogs.boxes().size(), 1);
        // The operator stops everything: still no second box, and a
        // controller that still reads gets the stops.
        QTest::mouseClick(ui().btnEmergencyStop, Qt::LeftButton);
        tick(3);
        QTest::qWait(1);
        tick(3);
        verifyDialogs();
        QCOMPARE(fixture->dialogs.boxes().size(), 1);
        // The link counts as lost only when the far end no longer reads.
        QCOMPARE(WindowFixture::link().ConnectionLost, !stillReads);
        if (stillReads) {
            const QByteArray wire = fixture->wireSinceLast();
            // Of the 66 ticks since the loss, the status polls keep coming, and the emergency stop
            // still reaches a far end that reads.
            QVERIFY2(wire.count("?TS\n") >= 6 && wire.contains("!!"), wire.constData());
        }
    }

    void unknownLinesAreIgnored()
    {
        openAndSettle();
        // Lines that match no known reply leave the window unchanged and write nothing.
        reply("CV1=3");
        reply("OK");
        reply("Vorlok V2.1");
        tick();
        QCOMPARE(sent(), Writes {});
    }

    // --- Keys ---------------------------------------------------------------------------

    void theSpaceBarDoesTheChosenOption_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<Writes>("writes");
        // Each row gives the space-bar option's menu item and the writes of the tick after a
        // press. Power off goes as one write of both outputs, and the stop of the engine goes as a
        // single write.
        QTest::newRow("nothing") << "pumoSpaceBarNothing" << Writes {};
        QTest::newRow("power off") << "pumoSpaceBarPowerOff" << Writes {"PA0\nPB0\n"};
        QTest::newRow("stop engine") << "pumoSpaceBarStopEngine" << Writes {"00"};
        QTest::newRow("emergency stop") << "pumoSpaceBarEStopAll" << Writes {"!", "!"};
        QTest::newRow("stop all") << "pumoSpaceBarStopAll" << Writes {"H", "H"};
    }

    void theSpaceBarDoesTheChosenOption()
    {
        QFETCH(QString, option);
        QFETCH(Writes, writes);
        openAndSettle();
        TrackForm->findChild<QAction *>(option)->trigger();
        QVERIFY(TrackForm->findChild<QAction *>(option)->isChecked());
        int clicks = 0;
        // Counts clicks of the focused button. Space must not reach it as a click.
        connect(ui().btnAddEngine, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        ui().btnAddEngine->setFocus();
        // Aimed at a focused button: the window takes it, the button never does.
        QTest::keyClick(ui().btnAddEngine, Qt::Key_Space);
        QCOMPARE(clicks, 0);
        tick();
        QCOMPARE(sent(), writes);
        // The engine windows' callback does the same.
        TrackForm->SpaceBarAction();
        tick();
        QCOMPARE(sent(), writes);
    }

    void spaceWithShiftIsLeftAlone()
    {
        openAndSettle();
        ui().pumoSpaceBarStopAll->trigger();
        // Shift with space is not taken by the window, so even the stop-all option writes nothing.
        QTest::keyClick(ui().tbarSpeed, Qt::Key_Space, Qt::ShiftModifier);
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void functionKeysToggleTheirFunctions()
    {
        openAndSettle();
        // Also while the panels are disabled.
        QVERIFY(!ui().pnF5->isEnabled());
        // The keys work from any focused child, and even while the panels are disabled. F5 becomes
        // tag 37 (5 + 32), and F12 becomes tag 44.
        QTest::keyClick(ui().tbarSpeed, Qt::Key_F5);
        QTest::keyClick(ui().btnZoomIn, Qt::Key_F12);
        QCOMPARE(TTrackForm::Tag(ui().pnF5), 37);
        QCOMPARE(TTrackForm::Tag(ui().pnF12), 44);
        tick();
        QCOMPARE(sent(), (Writes {"F5=1\n", "F12=1\n"}));
        QTest::keyClick(ui().tbarSpeed, Qt::Key_F5);
        QTest::keyClick(ui().tbarSpeed, Qt::Key_F1);
        tick();
        QCOMPARE(sent(), (Writes {"F5=0\n", "F1=1\n"}));
        // With a modifier: left alone.
        QTest::keyClick(ui().tbarSpeed, Qt::Key_F5, Qt::ControlModifier);
        tick();
        QCOMPARE(sent(), Writes {});
        QCOMPARE(TTrackForm::Tag(ui().pnF5), 5);
    }

    void altShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Writes>("writes");
        QTest::newRow("Alt+A") << int(Qt::Key_A) << Writes {"H", "H"};
        QTest::newRow("Alt+E") << int(Qt::Key_E) << Writes {"!", "!"};
        QTest::newRow("Alt+R") << int(Qt::Key_R) << Writes {"X", "X"};
    }

    void altShortcuts()
    {
        QFETCH(int, key);
        QFETCH(Writes, writes);
        openAndSettle();
        // Alt with the letter works from any focused child. A is stop all, E is emergency stop and
        // R is reset.
        QTest::keyClick(ui().btnLoadSettings, Qt::Key(key), Qt::AltModifier);
        tick();
        QCOMPARE(sent(), writes);
        // Without Alt, a letter is nothing to the window.
        QTest::keyClick(ui().tbarSpeed, Qt::Key(key));
        tick();
        QCOMPARE(sent(), Writes {});
    }

    // --- Menu items -------------------------------------------------------------------------

    void theAccessorySetupStaysOnlyUntilOtherCommandsAreQueued()
    {
        openAndSettle();
        // Accessory texts queued on their own keep the setup item enabled. Any other queued text,
        // PQ here, disables it until the next show.
        QVERIFY(ui().pumoDCCConceptsSetup->isEnabled());
        TrackForm->QueueTrackCommand("AC7=1\nAC7=0\n");
        QVERIFY(ui().pumoDCCConceptsSetup->isEnabled());
        TrackForm->QueueTrackCommand("PQ000000\n");
        QVERIFY(!ui().pumoDCCConceptsSetup->isEnabled());
        tick();
        TrackForm->Close();
        showAgain();
        QVERIFY(ui().pumoDCCConceptsSetup->isEnabled());
    }

    void theCommunicationsWindowFromTheMenu()
    {
        openAndSettle();
        ui().pumoShowCommsDiag->trigger();
        QVERIFY(CommDiagForm->isVisible());
        // A second trigger while the communications window is open only gives an information box.
        fixture->dialogs.expectMessage(MsgKind::Information,
            QStringLiteral("Controller communcation window already open."), MsgButtons::Ok);
        ui().pumoShowCommsDiag->trigger();
        TrackForm->Close();
        // Closing the work window closes the communications window too.
        QVERIFY(!CommDiagForm->isVisible());
    }

    // --- Engine windows ----------------------------------------------------------------------

    void anEngineWindowIsMadeWiredAndListed()
    {
        openAndSettle();
        TEngineForm *window = engineWindow(7, QStringLiteral("Shunter"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Shunter"));
        QCOMPARE(window->engineAddress(), TEngineAddress(7));
        // The highest address follows the default settings, which are short addresses up to 127.
        QCOMPARE(window->MaxEngineAddress, TEngineAddress(127));
        QCOMPARE(window->parentWidget(), TrackForm.existing());
        QCOMPARE(TrackForm->EngineWindows, QList<TEngineForm *> {window});
        // Its show queries its engine through the queue.
        tick();
        // The selection and the query go out as one write.
        QCOMPARE(sent(), Writes {"E7\nQ"});
        // Its changes mark the layout; its space bar is the window's.
        QVERIFY(!TrackForm->Modified);
        // Any change in an engine window marks the layout as modified.
        window->OnModified(nullptr);
        QVERIFY(TrackForm->Modified);
        TrackForm->Modified = false;
        ui().pumoSpaceBarStopAll->trigger();
        // Space on the engine window does the main window's chosen option.
        QTest::keyClick(window, Qt::Key_Space);
        tick();
        QCOMPARE(sent(), (Writes {"H", "H"}));
    }

    void engineStatusReachesTheWindowsOfItsEngine()
    {
        openAndSettle();
        TEngineForm *seven = engineWindow(7, QStringLiteral("Seven"));
        TEngineForm *alsoSeven = engineWindow(7, QStringLiteral("Seven again"));
        tick();
        TEngineForm *eight = engineWindow(8, QStringLiteral("Eight"));
        tick();
        // The two queries for engine 7 fill both slots. The second needs no selection, because
        // engine 7 was just selected. Engine 8's window is then created, and its query goes on the
        // next tick.
        QCOMPARE(sent(), (Writes {"E7\nQ", "Q", "E8\nQ"}));
        reply("ES:7:10:0:0:0:0:0:Y:0");
        // The engine windows' bars hold the negated speed: 10 shows as -10, and -5 further down
        // shows as 5. Both windows of engine 7 follow the status, while engine 8's window stays at
        // 0.
        QCOMPARE(seven->form()->tbSpeed->value(), -10);
        QCOMPARE(alsoSeven->form()->tbSpeed->value(), -10);
        QVERIFY(seven->form()->sbStop->isEnabled());
        QCOMPARE(eight->form()->tbSpeed->value(), 0);
        // The panel shows engine 3 and keeps it.
        QCOMPARE(ui().tbarSpeed->value(), 0);
        QVERIFY(!ui().pnF3->isEnabled());
    }

    void stopAllAndResetReachTheEngineWindows()
    {
        openAndSettle();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        reply("ES:7:-5:0:0:0:0:0:Y:0");
        QCOMPARE(window->form()->tbSpeed->value(), 5);
        QVERIFY(window->form()->sbStop->isEnabled());
        // The stop-all zeroes each engine window's bar and disables its stop at once, without a
        // tick.
        TrackForm->RequestStopAll(true);
        QCOMPARE(window->form()->tbSpeed->value(), 0);
        QVERIFY(!window->form()->sbStop->isEnabled());

        QAbstractButton *f0 = window->functionButtons().front()->FuncButton;
        QTest::mouseClick(f0, Qt::LeftButton);
        // A click on F0 turns the button to the window's on colour.
        QCOMPARE(f0->palette().color(QPalette::Button), QColor(TEngineForm::FunctionOnColour));
        // The status gives the window a moving speed again, so the reset has a speed to clear.
        reply("ES:7:-5:0:0:0:0:0:Y:0");
        TrackForm->RequestDCCReset();
        QCOMPARE(f0->palette().color(QPalette::Button), QColor(TEngineForm::FunctionOffColour));
        QCOMPARE(window->form()->tbSpeed->value(), 0);
        QVERIFY(!window->form()->sbStop->isEnabled());
    }

    void parkingNestsAndRestoresTheRealPositions()
    {
        openAndSettle();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->setTimerEnabled(true);
        window->move(300, 200);
        // Parking moves the window to (-width, -height), keeps its real place in SavedLeft and
        // SavedTop, and stops its timer.
        TrackForm->ParkEngineWindows();
        QCOMPARE(window->pos(), QPoint(-window->width(), -window->height()));
        QCOMPARE(window->SavedLeft, 300);
        QCOMPARE(window->SavedTop, 200);
        QVERIFY(!window->timerEnabled());
        // A dialog inside a parked state: the saved place stays the real one.
        TrackForm->ParkEngineWindows();
        QCOMPARE(window->SavedLeft, 300);
        TrackForm->RestoreEngineWindows();
        QCOMPARE(window->pos(), QPoint(-window->width(), -window->height()));
        QVERIFY(!window->timerEnabled());
        TrackForm->RestoreEngineWindows();
        QCOMPARE(window->pos(), QPoint(300, 200));
        // The last restore also starts the window's timer again.
        QVERIFY(window->timerEnabled());
        QVERIFY(!TrackForm->EngineWindowsParked());
        // A restore without a park moves nothing.
        window->move(310, 210);
        TrackForm->RestoreEngineWindows();
        QCOMPARE(window->pos(), QPoint(310, 210));
        // The timer is switched off again, so the window sends nothing for the rest of the test.
        window->setTimerEnabled(false);
    }

    void closingClosesEveryEngineWindow()
    {
        openAndSettle();
        QList<QPointer<TEngineForm>> windows;
        // A tick after each window lets its show's query leave the slots before the next window
        // queues its own.
        for (int address : {5, 6, 7}) {
            windows << QPointer<TEngineForm>(engineWindow(TEngineAddress(address), QString::number(address)));
            tick();
        }
        sent();
        TrackForm->Close();
        QVERIFY(TrackForm->EngineWindows.isEmpty());
        // Runs the pending deferred deletes, so the guarded pointers show whether the windows are
        // really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &window : windows)
            QVERIFY(window.isNull());
        // Nothing is sent on closing: a running engine keeps running.
        QCOMPARE(sent(), Writes {});
        // The next show has nothing to restore.
        showAgain();
        QVERIFY(!TrackForm->EngineWindowsParked());
    }

    void theSaveQuestionSeesWhereTheEngineWindowsStood()
    {
        openAndSettle();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(250, 150);
        TrackForm->Modified = true;
        // The windows are parked while the question is open. The save parks again and restores
        // once, which leaves them parked at their first saved place.
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save settings before closing ?"),
            MsgButtons::YesNo, MsgResult::No, [window] {
                QCOMPARE(window->pos(), QPoint(-window->width(), -window->height()));
                // The save parks again around its own dialog.
                TrackForm->ParkEngineWindows();
                QCOMPARE(window->SavedLeft, 250);
                QCOMPARE(window->SavedTop, 150);
                TrackForm->RestoreEngineWindows();
                QCOMPARE(window->pos(), QPoint(-window->width(), -window->height()));
            });
        TrackForm->Close();
        QVERIFY(TrackForm->EngineWindows.isEmpty());
    }

    void anUnknownWindowReportingItsClose()
    {
        openAndSettle();
        // A window that was never listed reports its close. The result is an error box, and the
        // list stays empty.
        TEngineForm stray(TrackForm.get());
        fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Error in software."), MsgButtons::Ok);
        TrackForm->RemoveEngineWindow(&stray);
        QVERIFY(TrackForm->EngineWindows.isEmpty());
    }

    void theHiddenNewEngineWindowItems_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("made");
        QTest::newRow("address 5") << true << "5" << true;
        QTest::newRow("highest address") << true << "10239" << true;
        QTest::newRow("address 0") << true << "0" << false;
        QTest::newRow("address 10240") << true << "10240" << false;
        QTest::newRow("not a number") << true << "abc" << false;
        QTest::newRow("cancelled") << false << "5" << false;
    }

    void theHiddenNewEngineWindowItems()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, answer);
        QFETCH(bool, made);
        openAndSettle();
        // The window is made only for addresses 1 to 10239, per these rows. Address 0, address
        // 10240 and text that is not a number give an error box; a cancel gives nothing at all.
        fixture->dialogs.expectInput(
            QStringLiteral("Engine Address"), QStringLiteral("Enter Engine Address 1..127 :"), confirm, answer);
        if (confirm && !made)
            fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Invalid engine address."), MsgButtons::Ok);
        TrackForm->pumoNewEngineWindowClick();
        QCOMPARE(TrackForm->EngineWindows.size(), made ? 1 : 0);
        QCOMPARE(TrackForm->Modified, made);
        if (made) {
            QCOMPARE(TrackForm->EngineWindows.front()->engineAddress(), TEngineAddress(answer.toInt()));
            QCOMPARE(TrackForm->EngineWindows.front()->windowTitle(), answer);
            // The new window's timer is switched off, so it stays quiet for the rest of the test.
            TrackForm->EngineWindows.front()->setTimerEnabled(false);
        }

        // From an engine button's menu: its address and caption.
        auto *button = new QPushButton(QStringLiteral("Loco"), ui().sbEngBtnsContents);
        TTrackForm::SetTag(button, 12);
        TrackForm->EngineButtons.append(button);
        TrackForm->PopupComponent = button;
        TrackForm->pumoNewEngFormClick();
        TEngineForm *fromButton = TrackForm->EngineWindows.back();
        fromButton->setTimerEnabled(false);
        QCOMPARE(fromButton->engineAddress(), TEngineAddress(12));
        QCOMPARE(fromButton->windowTitle(), QStringLiteral("Loco"));
        QVERIFY(TrackForm->Modified);
        TrackForm->Modified = false;
        // The list is emptied, so the close in cleanup does not find this button.
        TrackForm->EngineButtons.clear();
    }

    // --- Close --------------------------------------------------------------------------------

    void closingStopsTheTick()
    {
        openAndSettle();
        // The text is left in its slot and the bar at 3 when the window closes.
        TrackForm->QueueTrackCommand("PA1\n");
        ui().tbarSpeed->setValue(3);
        TrackForm->Close();
        QVERIFY(!TrackForm->isVisible());
        QVERIFY(!TrackForm->Timer.isActive());
        QCOMPARE(sent(), Writes {});
        // Left in the slot and on the bar: sent on the first tick of the next show.
        showAgain();
        tick();
        // The show sends M1 twice, and the first tick then selects and queries engine 3. After
        // that come the slot's text and the bar's direction and speed.
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q", "PA1\n", ">", ">", "S3\n"}));
    }

    void theSaveQuestionOnClosing_data()
    {
        // The question is asked only when the layout is modified and holds something, such as an
        // engine button.
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("holdsSomething");
        QTest::addColumn<bool>("asked");
        QTest::newRow("changed layout") << true << true << true;
        QTest::newRow("changed but empty") << true << false << false;
        QTest::newRow("unchanged") << false << true << false;
    }

    void theSaveQuestionOnClosing()
    {
        QFETCH(bool, modified);
        QFETCH(bool, holdsSomething);
        QFETCH(bool, asked);
        openAndSettle();
        QPushButton button(QStringLiteral("Engine"));
        // The button lives on the stack. It is taken off the list after the close, so the list
        // holds no dangling pointer.
        if (holdsSomething)
            TrackForm->EngineButtons.append(&button);
        TrackForm->Modified = modified;
        if (asked)
            fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save settings before closing ?"),
                MsgButtons::YesNo, MsgResult::Yes, [] { QVERIFY(!TrackForm->Timer.isActive()); });
        // Yes runs the save with its own dialog; cancelled here.
        if (asked)
            fixture->dialogs.expectSaveFile(QString());
        TrackForm->Close();
        TrackForm->EngineButtons.clear();
        QVERIFY(!TrackForm->isVisible());
        QVERIFY(!TrackForm->TimerEnabled());
        // Whatever the answer, the window ends hidden, with its timer stopped and disabled.
        QVERIFY(!TrackForm->Timer.isActive());
    }

    void showingAgainStartsOver()
    {
        openAndSettle();
        TrackForm->Modified = true;
        ui().tbarSpeed->setValue(6);
        tick();
        QCOMPARE(sent(), (Writes {">", ">", "S6\n"}));
        QCOMPARE(TrackForm->Tick.LastDirection, '>');
        TrackForm->Close();
        showAgain();
        // The show clears Modified, forgets the direction and deselects the engine.
        QVERIFY(!TrackForm->Modified);
        QCOMPARE(TrackForm->Tick.LastDirection, TrackTick::NoDirection);
        QCOMPARE(TrackForm->Tick.SelectedEngine, TEngineAddress(0));
        // The last speed is kept as well, so the first tick sends no speed, only the show's mode
        // pair and the selection and query.
        QCOMPARE(ui().tbarSpeed->value(), 6); // the bar and the last speed are kept
        tick();
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
    }
};

} // namespace

// Creates the application object and runs every private slot as a test, with the init and cleanup
// slots around each one.
QTEST_MAIN(TestTrackForm)
#include "test_track_form.moc"
