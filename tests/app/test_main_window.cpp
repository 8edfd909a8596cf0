/*
 * Drives the program's main window through Qt Test, one fresh WindowFixture per case, with the
 * window shown and exposed before each case runs. Windows that run modally are handled by queuing
 * a zero-delay timer before the click that opens them, so the timer acts from inside their event
 * loop and lets the click return. Commands reaching the scripted controller are read through
 * sentSinceLast, which empties the received list on each call. The cases check the layout, the
 * button table, font inheritance, when the work buttons are enabled, the mode and current commands
 * sent around work windows, centring, the diagnostics window and exit.
 */
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "sm_unit.h"
#include "time_table.h"
#include "track_form.h"
#include "ui_brakmor_start.h"
#include "ui_commport.h"
#include "window_fixture.h"
#include "windows.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Made in init and dropped in cleanup, so no case sees another's fixture.
    std::unique_ptr<WindowFixture> fixture;

    // The generated widgets of the global main window; usable only while MainForm exists.
    Ui::TMainForm &ui() { return *MainForm->form(); }

    // Connects the configuration window to a scripted controller over TCP,
    // as an operator would on the WIFI page.
    void connectTo(const QByteArray &settings)
    {
        // A failing QVERIFY returns from this helper only; the calling case goes on to its next
        // step.
        QVERIFY(fixture->connectController(
            Transport::Tcp, ScriptedController::answering("Vorlok V2.0-PI06-", settings), false));
    }

    // Runs the configuration window modally and leaves it with the given button.
    void configure(bool ok)
    {
        // Queued before the click because the click only returns once the configuration window has
        // closed. The timer fires inside that window's loop and presses OK or Cancel, which ends
        // it.
        QTimer::singleShot(0, [ok] {
            QTest::mouseClick(ok ? ComPortForm->form()->bbOK : ComPortForm->form()->bbCancel, Qt::LeftButton);
        });
        QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
    }

    // Clicks a work button and closes the work window it opens.
    QString openAndClose(QPushButton *button, TForm *window)
    {
        bool shown = false;
        QString caption;
        // Visibility and caption are taken at the moment the timer fires, with the window open,
        // and then it is closed so the click can return.
        QTimer::singleShot(0, [window, &shown, &caption] {
            shown = window->isVisible();
            caption = window->windowTitle();
            window->Close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // An empty result when the window was not visible, so the caller's caption comparison
        // fails.
        return shown ? caption : QString();
    }

    // The commands that reached the controller since the last call.
    QList<QByteArray> sentSinceLast()
    {
        // Served first so that pending traffic reaches the controller before it is read; clearing
        // afterwards makes the next call start from nothing.
        fixture->serve();
        const QList<QByteArray> commands = fixture->controller->commands();
        fixture->controller->clearReceived();
        return commands;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        MainForm->show();
        // Waiting for exposure makes geometry, grabs and first-paint work valid for the case.
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }

    void cleanup() { fixture.reset(); }

    void startsWithOnlyTheMainWindowAndTheWorkButtonsGreyed()
    {
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Vorlok 2.2"));
        QCOMPARE(MainForm->size(), QSize(439, 323));
        QVERIFY(!(MainForm->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(MainForm->windowFlags() & Qt::WindowMaximizeButtonHint));
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != MainForm)
                QVERIFY2(!window->isVisible(), qPrintable(window->windowTitle()));
        }
        // The button panel fills the bottom 65 pixels: top at 323 - 65 = 258, across the full 439
        // width.
        QCOMPARE(ui().pnButtons->geometry(), QRect(0, 323 - 65, 439, 65));
        QCOMPARE(ui().Image2->geometry(), QRect(374, 6, 51, 51));
        QVERIFY(!ui().Image1->toolTip().isEmpty());
    }

    // The pictures' text would start the font system before the window is
    // shown; they are drawn for the window's first paint instead, at the
    // size of the places they fill.
    void picturesAreDrawnForTheFirstPaintNotBeforeTheWindowIsShown()
    {
        // A separate window, never shown yet, so its pixmaps can be checked before any paint.
        TMainForm window;
        QVERIFY(window.form()->Image1->pixmap().isNull());
        QVERIFY(window.form()->Image2->pixmap().isNull());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY because the pixmap appears only after the first paint. 439x258 is the window less
        // the 65-pixel panel.
        QTRY_COMPARE(window.form()->Image1->pixmap().size(), QSize(439, 258));
        QCOMPARE(window.form()->Image2->pixmap().size(), QSize(51, 51));
    }

    // The buttons stand in a grid with columns at x 13, 122 and 230 and rows at y 10 and 34, each
    // 99x22. Before a connection, only configuration, updates and exit are enabled.
    void buttonsMatchTheirTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("configuration")
            << "btnConfiguration"
            << "Configuration"
            << "Select Serial Port or WIFI for Vorlok Connection & Options" << QPoint(13, 10) << true;
        QTest::newRow("track") << "btnOperational"
                               << "Track Control"
                               << "Run trains and control points" << QPoint(122, 10) << false;
        QTest::newRow("service") << "btnServiceMode"
                                 << "Service Mode"
                                 << "Program decoder CV values" << QPoint(13, 34) << false;
        QTest::newRow("timetable") << "btnTimeTable"
                                   << "Time Table"
                                   << "Run Trains Using Time Table" << QPoint(122, 34) << false;
        QTest::newRow("updates") << "btnCheckUpdates"
                                 << "Check Updates"
                                 << "Check Internet For Software Updates" << QPoint(230, 10) << true;
        QTest::newRow("exit") << "btnExit"
                              << "Exit Vorlok"
                              << "Exit DCC Controller Software" << QPoint(230, 34) << true;
    }

    void buttonsMatchTheirTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        QFETCH(QPoint, place);
        QFETCH(bool, enabled);
        // Looked up by object name, so the name column must match the form's objectName.
        auto *button = MainForm->findChild<QPushButton *>(name);
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), ui().pnButtons);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), tip);
        QCOMPARE(button->geometry(), QRect(place, QSize(99, 22)));
        QCOMPARE(button->isEnabled(), enabled);
    }

    // The window's font reaches the buttons on its black panel, as it
    // reaches every other widget of the window: set at creation, and when
    // it changes.
    void theButtonsAreInTheWindowsFont()
    {
        const auto buttons = ui().pnButtons->findChildren<QPushButton *>();
        // All six buttons of the table; the loops below would pass vacuously if the panel held
        // none.
        QCOMPARE(buttons.size(), 6);
        QCOMPARE(MainForm->font().family(), QStringLiteral("Liberation Sans"));
        for (const QPushButton *button : buttons)
            QCOMPARE(button->font(), MainForm->font());
        QFont other(QStringLiteral("Liberation Mono"));
        other.setPixelSize(17);
        // A family and a 17-pixel size unlike the starting font, so inheritance on change can be
        // told from the creation-time setting.
        MainForm->setFont(other);
        for (const QPushButton *button : buttons) {
            QCOMPARE(button->font().family(), QStringLiteral("Liberation Mono"));
            QCOMPARE(button->font().pixelSize(), 17);
        }
        // The panel stays black behind them.
        QCOMPARE(MainForm->grab().toImage().pixelColor(ui().pnButtons->geometry().topLeft() + QPoint(2, 2)),
            QColor(Qt::black));
    }

    void okEnablesTheWorkButtonsAndCancelKeepsThem()
    {
        // Cancel with no connection leaves the work buttons disabled.
        configure(false);
        QVERIFY(!ui().btnOperational->isEnabled());

        QTimer::singleShot(0, [this] {
            // Connects from inside the modal configuration window, then OK closes it.
            connectTo("CST:0:28:S:0:3:0:0:2000:3200:0");
            QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton);
        });
        QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
        QVERIFY(ComPortForm->Ready);
        for (QPushButton *button : {ui().btnServiceMode, ui().btnOperational, ui().btnTimeTable})
            QVERIFY(button->isEnabled());

        // A later Cancel does not take back what the earlier OK enabled.
        configure(false);
        for (QPushButton *button : {ui().btnServiceMode, ui().btnOperational, ui().btnTimeTable})
            QVERIFY(button->isEnabled());
    }

    void workWindowsAreFollowedByTwoIdleModeSends()
    {
        QTimer::singleShot(0, [this] {
            connectTo("CST:0:28:S:0:3:0:0:2000:3200:0");
            QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton);
        });
        QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
        // Drops the connection traffic so that only the work windows' commands are compared.
        sentSinceLast();

        // Each work window names the controller in its caption; each is
        // followed by the idle mode twice. The operating window puts the
        // controller in its own mode when it shows (its tick had no time to
        // run here).
        const QList<QByteArray> idle {"M0", "M0"};
        QCOMPARE(openAndClose(ui().btnOperational, TrackForm.get()),
            QStringLiteral("Track Control - Vorlok V2.0-PI06-"));
        // The first M1 pair is sent as the window shows; the M0 pair is sent after it closes.
        QCOMPARE(sentSinceLast(), (QList<QByteArray> {"M1", "M1", "M0", "M0"}));
        QCOMPARE(openAndClose(ui().btnTimeTable, TimeTableForm.get()),
            QStringLiteral("Time Table - Vorlok V2.0-PI06-"));
        // The timetable window selects the operating mode itself when shown.
        QCOMPARE(sentSinceLast(), (QList<QByteArray> {"M1", "M1", "M0", "M0"}));
        // Two sends, not one text holding both.
        const QStringList log = CommDiagForm->Lines();
        // The diagnostics log keeps one line per send; the last two must each be a bare M0.
        QCOMPARE(log.mid(log.size() - 2), (QStringList {"M0", "M0"}));
    }

    void serviceModeSendsItsOverloadCurrentAround_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QList<QByteArray>>("before");
        QTest::addColumn<QList<QByteArray>>("after");
        // The window itself puts the controller into service mode and
        // chooses output A when it shows; the overload currents are the
        // main window's alone.
        QTest::newRow("with a current sensor")
            << QByteArray("CST:0:28:S:0:3:0:0:2000:3200:0")
            << QList<QByteArray> {"OLC=500", "M2", "M2", "PA1", "PB0"}
            << QList<QByteArray> {"M0", "M0", "OLC=2000"};
        // The rows differ only in the ninth settings field, 2000 against 0. With 2000, OLC=500 is
        // sent before the window and OLC=2000 after it; with 0, no OLC is sent.
        QTest::newRow("without a current sensor")
            << QByteArray("CST:0:28:S:0:3:0:0:0:3200:0") << QList<QByteArray> {"M2", "M2", "PA1", "PB0"}
            << QList<QByteArray> {"M0", "M0"};
    }

    void serviceModeSendsItsOverloadCurrentAround()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QList<QByteArray>, before);
        QFETCH(QList<QByteArray>, after);
        QTimer::singleShot(0, [this, settings] {
            connectTo(settings);
            QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton);
        });
        QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
        sentSinceLast();

        QList<QByteArray> beforeShown;
        // Reads what was sent by the time the service window is up, then closes it so the click
        // returns.
        QTimer::singleShot(0, [this, &beforeShown] {
            beforeShown = sentSinceLast();
            ServiceModeForm->Close();
        });
        QTest::mouseClick(ui().btnServiceMode, Qt::LeftButton);
        QCOMPARE(beforeShown, before);
        QCOMPARE(sentSinceLast(), after);
    }

    void firstShowsCentredOnTheScreen()
    {
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        // Within the rounding of halving odd sizes.
        QVERIFY((MainForm->geometry().center() - screen.center()).manhattanLength() <= 4);
    }

    // The configuration window opens centred on the main window, wherever
    // that stands, each time it is opened.
    void configurationWindowOpensCentredOnTheMainWindow()
    {
        const QRect screen = MainForm->screen()->availableGeometry();
        // Two different places, to show that centring follows the main window each time and not
        // only on the first opening.
        const QList<QPoint> places {screen.topLeft() + QPoint(200, 150), screen.topLeft() + QPoint(20, 30)};
        for (const QPoint &place : places) {
            MainForm->move(place);
            // QTRY because the move reaches the frame geometry asynchronously.
            QTRY_COMPARE(MainForm->frameGeometry().topLeft(), place);
            // Starts far off so that a timer that never ran fails the check.
            QPoint offset(1000, 1000);
            QTimer::singleShot(0, [&offset] {
                offset = ComPortForm->frameGeometry().center() - MainForm->frameGeometry().center();
                ComPortForm->form()->bbCancel->click();
            });
            QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
            // Within the rounding of halving odd sizes.
            QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                qPrintable(QStringLiteral("at %1,%2: %3,%4 off the centre")
                               .arg(place.x())
                               .arg(place.y())
                               .arg(offset.x())
                               .arg(offset.y())));
        }
    }

    void doubleClickOnTheSmallPictureShowsOneCommunicationsWindow()
    {
        // Any dialog box raised here would go unanswered and show up in allAnswered.
        const ScriptedDialogs &dialogs = fixture->dialogs; // no box expected
        QTest::mouseDClick(ui().Image2, Qt::LeftButton);
        QVERIFY(CommDiagForm->isVisible());
        // A second double-click must not open a second window; the count below checks that.
        QTest::mouseDClick(ui().Image2, Qt::LeftButton);
        QVERIFY(CommDiagForm->isVisible());
        int shown = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            shown += qobject_cast<TCommDiagForm *>(window) && window->isVisible();
        QCOMPARE(shown, 1);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    void exitAsksNothingAndSendsNothing()
    {
        const ScriptedDialogs &dialogs = fixture->dialogs;
        CommDiagForm->Show();
        // A snapshot of the link's byte count, so any byte sent during exit shows up as a
        // difference.
        const auto written = ComPortForm->link().BytesWritten;
        QTest::mouseClick(ui().btnExit, Qt::LeftButton);
        QVERIFY(!MainForm->isVisible());
        QCOMPARE(ComPortForm->link().BytesWritten, written);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }
};

} // namespace

// Creates the QApplication the windows need and runs every private slot as a case.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
