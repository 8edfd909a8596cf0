/*
 * Checks the windows the program makes on demand: after CreateWindows only the main window exists,
 * each of the twelve others comes into being on its first reach and stays the same object, and
 * DestroyWindows takes everything down without making anything new. Each test runs between init,
 * which sets up a fake clock, a fake process runner and scripted dialogs before CreateWindows, and
 * cleanup, which destroys the windows and fails the test if a scripted dialog went unanswered. The
 * Window records from windowsMadeOnDemand let a test ask whether a window exists without making
 * it, and existingWindows turns those answers into a list of names. The font and communications
 * tests drive the real forms with clicks and zero timers.
 */
#include "acc_test.h"
#include "brakmor_pkt.h"
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "eng_event.h"
#include "fake_clock.h"
#include "fake_runner.h"
#include "multi_cv.h"
#include "os_utils.h"
#include "point_event.h"
#include "scripted_controller.h"
#include "scripted_dialogs.h"
#include "sm_unit.h"
#include "time_table.h"
#include "timeform.h"
#include "track_form.h"
#include "ui_brakmor_start.h"
#include "ui_commport.h"
#include "vol_unit.h"
#include "windows.h"

#include <QApplication>
#include <QChildEvent>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using Common::LazyWindow;

namespace {

// Reply the scripted controller gives to the version query; the connect test expects it verbatim
// in the communications log after "?VER".
const QByteArray Version = "Vorlok V2.1-PI06-";
// Reply to the settings query "?CST", likewise expected verbatim in the log right after it.
const QByteArray Settings = "CST:0:28:S:0:3:0:0:2000:3200:0";

// One of the twelve windows made when first reached: whether it exists
// (without making it) and a reach through its variable.
struct Window
{
    // Serves as the data row name, as the entry in existingWindows lists, and as the key the font
    // test matches its window column against.
    const char *name;
    // Tests the LazyWindow's bool conversion only, so asking never makes the window.
    std::function<bool()> exists;
    // Calls get(), which makes the window if it does not exist yet.
    std::function<TForm *()> reach;
};

// The lambdas capture the LazyWindow by reference, so they work only while that global lives;
// reach converts the form pointer to TForm * so that all twelve form types fit one record type.
template<typename Form>
Window window(const char *name, LazyWindow<Form> &variable)
{
    return {name, [&variable] { return bool(variable); }, [&variable]() -> TForm * { return variable.get(); }};
}

// This order is the order existingWindows reports names in, and the made-once data treats index 0
// as the configuration window, so reordering changes both.
QList<Window> windowsMadeOnDemand()
{
    return {window("configuration", ComPortForm), window("service mode", ServiceModeForm),
        window("operating", TrackForm), window("timetable", TimeTableForm),
        window("point event", PointEventForm), window("engine event", EngineEventForm),
        window("time editor", TimeEditForm), window("communications", CommDiagForm),
        window("volume", VolumeForm), window("multi-CV", MultiCVForm),
        window("control packet", BrakmorPacketForm), window("accessory test", AccessoryTestForm)};
}

// Calls exists on each record and never reach, so listing the windows makes none of them.
QStringList existingWindows()
{
    QStringList names;
    for (const Window &each : windowsMadeOnDemand()) {
        if (each.exists())
            names.append(QString::fromLatin1(each.name));
    }
    return names;
}

// Counts the widgets given to a parent while it watches.
class ChildCounter final : public QObject
{
public:
    // Counts only ChildAdded events whose child is a widget; returning false lets every event go
    // on to the watched object, so counting changes nothing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++added;
        return false;
    }
    int added = 0;
};

class TestWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<FakeRunner> runner;
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Valid only while MainForm exists, between CreateWindows and DestroyWindows.
    Ui::TMainForm &ui() { return *MainForm->form(); }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        runner = std::make_unique<FakeRunner>();
        runner->pingAnswers();
        runner->sttyWorks();
        dialogs = std::make_unique<ScriptedDialogs>();
        // Emptying the arguments before CreateWindows gives every test the same command line.
        SetCommandLineArguments({});
        CreateWindows();
    }

    // MainForm is checked because the exit test has already destroyed the windows.
    void cleanup()
    {
        if (MainForm)
            DestroyWindows();
        QString report;
        const bool answered = dialogs->allAnswered();
        report = dialogs->report();
        dialogs.reset();
        runner.reset();
        clock.reset();
        // The verdict and report are read before the fakes go, and the check comes last because a
        // failing QVERIFY2 returns, which would otherwise skip releasing the fakes.
        QVERIFY2(answered, qPrintable(report));
    }

    // Each face a window names is drawn in a face of the program's font
    // package, whatever else the machine has; and so is a widget that names
    // none. The family asked for stays the one named.
    void eachNamedFaceIsDrawnInAFaceOfTheProgram_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("widget");
        // The family the widget's font asks for; "drawn" is the family QFontInfo reports once that
        // request is matched against the fonts present.
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("main window's buttons")
            << "main" << "btnConfiguration" << "Liberation Sans" << "Liberation Sans";
        QTest::newRow("operating window's button panel (Segoe UI)")
            << "operating" << "btnAddEngine" << "Segoe UI" << "Liberation Sans";
        QTest::newRow("function panels (Mitra Mono)")
            << "operating" << "pnF5" << "Mitra Mono" << "Liberation Sans Narrow";
        QTest::newRow("direction tiles (Mitra Mono)")
            << "operating" << "pnEngStop" << "Mitra Mono" << "Liberation Sans Narrow";
        QTest::newRow("operating window itself") << "operating" << "" << "Liberation Sans" << "Liberation Sans";
        QTest::newRow("communications log (Courier New)")
            << "communications" << "memDiag" << "Courier New" << "Liberation Mono";
        QTest::newRow("control packet window (Arial)")
            << "control packet" << "Label1" << "Arial" << "Liberation Sans";
        QTest::newRow("time editor (Arial)") << "time editor" << "lbTime" << "Arial" << "Liberation Sans";
        QTest::newRow("volume window (no face named)")
            << "volume" << "" << "Liberation Sans" << "Liberation Sans";
    }

    // "main" matches no on-demand record and so stays MainForm; any other name is made by its
    // reach, which the check needs.
    void eachNamedFaceIsDrawnInAFaceOfTheProgram()
    {
        QFETCH(QString, window);
        QFETCH(QString, widget);
        QFETCH(QString, named);
        QFETCH(QString, drawn);
        QWidget *form = window == QLatin1String("main") ? MainForm : nullptr;
        for (const Window &each : windowsMadeOnDemand())
            if (window == QLatin1String(each.name))
                form = each.reach();
        QVERIFY(form);
        // An empty widget column checks the window's own font.
        QWidget *target = widget.isEmpty() ? form : form->findChild<QWidget *>(widget);
        QVERIFY(target);
        QCOMPARE(target->font().family(), named);
        QCOMPARE(QFontInfo(target->font()).family(), drawn);
    }

    void startMakesTheMainWindowAlone()
    {
        QVERIFY(MainForm);
        QCOMPARE(existingWindows(), QStringList());
        // The communications window has no parent, so had it been made it would show up here as a
        // second top-level widget.
        QCOMPARE(QApplication::topLevelWidgets(), QWidgetList {MainForm});
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        // Showing and exposing the main window must not make any other window either.
        QCOMPARE(existingWindows(), QStringList());
    }

    void eachWindowIsMadeOnItsFirstReachOnce_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("made");
        const QList<Window> windows = windowsMadeOnDemand();
        for (int i = 0; i < windows.size(); ++i) {
            QStringList made {QString::fromLatin1(windows.at(i).name)};
            // The link exists from the configuration window on, and so must
            // the log of its traffic.
            if (i == 0)
                made.append(QStringLiteral("communications"));
            // The made column lists what must exist after reaching only this window; the
            // configuration row also expects the communications window.
            QTest::newRow(windows.at(i).name) << i << made;
        }
    }

    void eachWindowIsMadeOnItsFirstReachOnce()
    {
        QFETCH(int, index);
        QFETCH(QStringList, made);
        const Window each = windowsMadeOnDemand().at(index);
        QVERIFY(!each.exists());
        TForm *first = each.reach();
        QVERIFY(first);
        QCOMPARE(existingWindows(), made);
        // A second reach must return the same object, not a new window.
        QCOMPARE(each.reach(), first);
        // Reaching a window makes it but does not show it.
        QVERIFY(!first->isVisible());
        // Owned by the main window, except the communications window, which
        // no modal window may block.
        const bool owned = QByteArray(each.name) != "communications";
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(first->parentWidget(), owned ? static_cast<QWidget *>(MainForm) : nullptr);
    }

    void theCommunicationsWindowLogsTheFirstConnect()
    {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        std::unique_ptr<ScriptedController> controller;
        QStringList madeWhenShown;
        QStringList logAfterConnect;
        // The click on btnConfiguration returns only once the configuration window closes, so the
        // work inside it is queued with a zero timer that runs while that window is open.
        QTimer::singleShot(0, [&] {
            madeWhenShown = existingWindows();
            controller = ScriptedController::tcp(ComPortForm->link());
            if (!controller) {
                // Closing the window lets the click return, and the QVERIFY on controller then
                // fails the test.
                ComPortForm->Close();
                return;
            }
            controller->setResponder(ScriptedController::answering(Version, Settings));
            // Each sleep on the fake clock lets the controller serve the link, which is how the
            // program's waits for answers receive them.
            clock->onSleep = [&](int) { controller->serve(ComPortForm->link()); };
            ComPortForm->form()->edIPAddress->setText(controller->address());
            QTest::mouseClick(ComPortForm->form()->btnWifiConnect, Qt::LeftButton);
            logAfterConnect = CommDiagForm->Lines();
            QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton);
        });
        QTest::mouseClick(ui().btnConfiguration, Qt::LeftButton);
        // Cleared before the test ends, because the lambda refers to locals of this method by
        // reference.
        clock->onSleep = {};
        QVERIFY(controller);

        QCOMPARE(madeWhenShown, (QStringList {"configuration", "communications"}));
        // The log holds the title line, two "M0" lines, then each query followed by the
        // controller's reply.
        QCOMPARE(logAfterConnect,
            (QStringList {"Vorlok DIAGNOSTICS", "M0", "M0", "?VER", QString::fromLatin1(Version), "?CST",
                QString::fromLatin1(Settings)}));
        QVERIFY(ui().btnOperational->isEnabled());
        // Connecting and closing the configuration window made no further window.
        QCOMPARE(existingWindows(), (QStringList {"configuration", "communications"}));
    }

    void theCommunicationsWindowOpenedFirstShowsNoQueryItems()
    {
        // Opened before the configuration window was ever used: no ADC and
        // no debug mode, as at start, and the configuration window is not
        // made for the asking.
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        // Double-clicking Image2 opens the communications window directly.
        QTest::mouseDClick(ui().Image2, Qt::LeftButton);
        QVERIFY(CommDiagForm->isVisible());
        QCOMPARE(CommDiagForm->Lines(), QStringList {"Vorlok DIAGNOSTICS"});
        for (QAction *query : {CommDiagForm->pumoSendLPBQuery, CommDiagForm->pumoSendCSTQuery,
                 CommDiagForm->pumoSendADCQuery, CommDiagForm->pumoSendAmpQuery})
            QVERIFY(!query->isVisible());
        // Opening the log did not make the configuration window.
        QCOMPARE(existingWindows(), QStringList {"communications"});
    }

    void exitClosesWhatShowsAndMakesNothing()
    {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        QTest::mouseDClick(ui().Image2, Qt::LeftButton);
        QVERIFY(CommDiagForm->isVisible());
        // Counts finished signals, so closing the showing log must happen exactly once during
        // teardown.
        QSignalSpy closed(CommDiagForm.get(), &QDialog::finished);
        ChildCounter children;
        // Any widget added to the main window during DestroyWindows would mean a window was made
        // on the way out.
        MainForm->installEventFilter(&children);
        DestroyWindows();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(children.added, 0);
        // DestroyWindows also empties MainForm, which cleanup relies on.
        QVERIFY(!MainForm);
        QCOMPARE(existingWindows(), QStringList());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

} // namespace

// QTEST_MAIN gives the tests the QApplication that widgets need.
QTEST_MAIN(TestWindows)
#include "test_windows.moc"
