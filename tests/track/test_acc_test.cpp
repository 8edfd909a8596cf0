// The accessory test window against a scripted controller over loopback TCP:
// the exact writes of each test in order, the wait slices on the fake clock
// between them, Cancel (button and Escape) in the middle of a run, the close
// guard while a run goes, and the operating window's timer held while the
// window is open.

#include "acc_test.h"
#include "blocked_call_breaker.h"
#include "track_form.h"
#include "ui_acc_test.h"
#include "ui_track_form.h"
#include "window_fixture.h"
#include "windows.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cerrno>

using Common::MsgKind;
using Common::MsgButtons;

namespace {

using Writes = QByteArrayList;

// Each slot gets a fresh WindowFixture from init. A run happens entirely inside the Start click,
// so the test only gets control back at the run's waits. connectAndShow hooks the fake clock so
// that every wait serves the scripted controller, records how many writes came before it, and
// hands the 1-based wait number to duringSleep, where a test can act in the middle of a run.
class TestAccessoryTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and destroyed at the end of cleanup, only after the expected dialogs have
    // been checked.
    std::unique_ptr<WindowFixture> fixture;
    // Per sleep, the number of writes made before it.
    QList<int> writesAtSleep;
    // Runs at the given sleep (counted from 1) of a run.
    std::function<void(int)> duringSleep;

    // Reaches the generated form of the global AccessoryTestForm, so it is only valid while that
    // window exists.
    Ui::TAccessoryTestForm &ui() { return *AccessoryTestForm->form(); }

    void connectAndShow(Transport transport = Transport::Tcp)
    {
        // A failed QVERIFY here returns only from this helper; the calling test goes on.
        QVERIFY(fixture->connectController(transport));
        // Dropped so the waits later compared belong to the run the test starts, not to
        // connecting.
        fixture->clock.sleeps.clear();
        fixture->clock.onSleep = [this](int) {
            // The controller is served before the count is taken, so the writes counted at this
            // wait have been handled on the far end.
            fixture->serve();
            // After the append, the list's size is this wait's number, which is why duringSleep
            // receives writesAtSleep.size().
            writesAtSleep.append(int(fixture->recorder.sends.size()));
            if (duringSleep)
                duringSleep(int(writesAtSleep.size()));
        };
        AccessoryTestForm->show();
        QVERIFY(AccessoryTestForm->isVisible());
    }

    void setInputs(int first, int last, int delay, bool allValues)
    {
        // Addresses and delay go through the spin boxes, as an operator would enter them before
        // pressing Start.
        ui().seStartAddr->setValue(first);
        ui().seEndAddr->setValue(last);
        ui().seDelayTime->setValue(delay);
        (allValues ? ui().rbAllValues : ui().rbOnOff)->setChecked(true);
    }

    // How many slices were waited after each write (the first write, "!!!",
    // is followed by none).
    QList<int> slicesPerWrite() const
    {
        // One entry per write. A wait seen after w writes counts against write w at index w - 1.
        // For example, after "!!!" and "AC5=0\n" the next five waits all count against index 1.
        QList<int> slices(fixture->recorder.sends.size(), 0);
        for (const int writes : writesAtSleep)
            ++slices[writes - 1];
        return slices;
    }

    void verifyIdle()
    {
        // Idle means Start and Close can be pressed, Cancel cannot, and the window reports no run.
        QVERIFY(ui().bbStart->isEnabled());
        QVERIFY(ui().bbClose->isEnabled());
        QVERIFY(!ui().bbCancel->isEnabled());
        QVERIFY(!AccessoryTestForm->Running());
    }

    void verifyDialogs()
    {
        QString report;
        // dialogsAnswered fills report with what went unmatched, so a failure shows which box was
        // missing or unexpected.
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }

private slots:
    void init()
    {
        // Cleared before the new fixture is built, so no hook from an earlier test can fire on the
        // new clock.
        writesAtSleep.clear();
        duringSleep = {};
        fixture = std::make_unique<WindowFixture>();
    }

    void cleanup()
    {
        // Dropped first so that closing the windows cannot trigger a leftover hook.
        duringSleep = {};
        if (AccessoryTestForm && AccessoryTestForm->isVisible())
            AccessoryTestForm->Close();
        if (TrackForm && TrackForm->isVisible())
            TrackForm->Close();
        // Checked after the closes, so any box raised while closing is held to the script as well.
        verifyDialogs();
        fixture.reset();
    }

    // Pins the defaults an operator sees on opening: addresses 1 to 512, a 100 ms delay and the
    // on/off test.
    void theWindowAsDesigned()
    {
        QCOMPARE(AccessoryTestForm->windowTitle(), QStringLiteral("Accessory Test"));
        QCOMPARE(AccessoryTestForm->size(), QSize(360, 196));
        QCOMPARE(ui().Label1->text(), QStringLiteral("Start Address:"));
        QCOMPARE(ui().Label2->text(), QStringLiteral("End Address:"));
        QCOMPARE(ui().Label3->text(), QStringLiteral("Delay Time (ms):"));
        QCOMPARE(ui().seStartAddr->minimum(), 1);
        QCOMPARE(ui().seStartAddr->maximum(), 512);
        QCOMPARE(ui().seStartAddr->value(), 1);
        QCOMPARE(ui().seEndAddr->minimum(), 1);
        QCOMPARE(ui().seEndAddr->maximum(), 512);
        QCOMPARE(ui().seEndAddr->value(), 512);
        QCOMPARE(ui().seDelayTime->minimum(), 100);
        QCOMPARE(ui().seDelayTime->maximum(), 5000);
        QCOMPARE(ui().seDelayTime->value(), 100);
        QCOMPARE(ui().rgTestType->title(), QStringLiteral(" Type Of Test . . . "));
        QCOMPARE(ui().rbOnOff->text(), QStringLiteral("On Off (Values 0/1) for each address"));
        QCOMPARE(ui().rbAllValues->text(), QStringLiteral("All Accessory Values 0..7 for each address"));
        QVERIFY(ui().rbOnOff->isChecked());
        QCOMPARE(ui().bbStart->text(), QStringLiteral("&Start"));
        QCOMPARE(ui().bbCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(ui().bbClose->text(), QStringLiteral("&Close"));
        verifyIdle();
        QVERIFY(!(AccessoryTestForm->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(AccessoryTestForm->windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    void runSendsEachAddressAndValueInOrder_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("allValues");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<int>("slices");

        // On/off gives two values per address, 0 then 1, each followed by the delay. Every run
        // opens with "!!!", which has no wait after it.
        QTest::newRow("on/off 5 to 6") << 5 << 6 << 100 << false
                                       << Writes {"!!!", "AC5=0\n", "AC5=1\n", "AC6=0\n", "AC6=1\n"} << 5;
        QTest::newRow("all values of 1") << 1 << 1 << 100 << true
                                         << Writes {"!!!", "AC1=0\n", "AC1=1\n", "AC1=2\n", "AC1=3\n", "AC1=4\n",
                                                "AC1=5\n", "AC1=6\n", "AC1=7\n"}
                                         << 5;
        // When the start address is above the end address, only "!!!" is sent and nothing is
        // waited.
        QTest::newRow("start above end") << 9 << 8 << 100 << false << Writes {"!!!"} << 0;
        // These counts fit a slice of 20 ms with a partial slice rounded up: 100 ms gives 5
        // slices, 110 ms gives 6, and 5000 ms gives 250.
        QTest::newRow("110 ms is 6 slices") << 512 << 512 << 110 << false << Writes {"!!!", "AC512=0\n", "AC512=1\n"}
                                            << 6;
        QTest::newRow("5000 ms is 250 slices") << 3 << 3 << 5000 << false << Writes {"!!!", "AC3=0\n", "AC3=1\n"}
                                               << 250;
    }

    void runSendsEachAddressAndValueInOrder()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, delay);
        QFETCH(bool, allValues);
        QFETCH(Writes, writes);
        QFETCH(int, slices);

        connectAndShow();
        setInputs(first, last, delay, allValues);
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);

        // The run is over when the click returns, so the full list of writes can be compared at
        // once.
        QCOMPARE(fixture->recorder.sends, writes);
        // What the controller received must equal the recorded writes joined together, so nothing
        // was split, lost or added on the wire.
        QCOMPARE(fixture->wireSinceLast(), writes.join());
        QList<int> expected(writes.size(), slices);
        // Only the opening "!!!" goes without a delay after it.
        expected[0] = 0;
        QCOMPARE(slicesPerWrite(), expected);
        for (const int sleep : fixture->clock.sleeps)
            QCOMPARE(sleep, TAccessoryTestForm::SliceMs);
        verifyIdle();
        QVERIFY(AccessoryTestForm->isVisible());
    }

    void whileRunningOnlyCancelIsEnabled()
    {
        connectAndShow();
        setInputs(1, 1, 100, false);
        bool checked = false;
        // The hook fires on every wait, ten of them for one address, so the flag keeps the checks
        // to the first wait and shows afterwards that they ran.
        duringSleep = [&](int) {
            if (checked)
                return;
            checked = true;
            QVERIFY(AccessoryTestForm->Running());
            QVERIFY(!ui().bbStart->isEnabled());
            QVERIFY(!ui().bbClose->isEnabled());
            QVERIFY(ui().bbCancel->isEnabled());
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        QVERIFY(checked);
        verifyIdle();
    }

    void cancelEndsTheRunWithinOneSlice_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }

    // Waits 1 to 5 follow "AC5=0\n". Cancelling at wait 2 must stop the run before another write
    // and before any further wait, which leaves exactly two waits.
    void cancelEndsTheRunWithinOneSlice()
    {
        QFETCH(bool, escape);
        connectAndShow();
        setInputs(5, 6, 100, false);
        // During the second slice after "AC5=0".
        duringSleep = [&](int sleep) {
            if (sleep != 2)
                return;
            if (escape)
                QTest::keyClick(ui().seDelayTime, Qt::Key_Escape);
            else
                QTest::mouseClick(ui().bbCancel, Qt::LeftButton);
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);

        QCOMPARE(fixture->recorder.sends, (Writes {"!!!", "AC5=0\n"}));
        QCOMPARE(fixture->clock.sleeps.size(), 2);
        verifyIdle();
        // Escape cancelled the run only; the window stays.
        QVERIFY(AccessoryTestForm->isVisible());
    }

    void aControllerThatStopsReadingCannotHoldTheRun()
    {
        // Serial with a controller that stops reading, so writes back up until the transport
        // reports a timeout.
        connectAndShow(Transport::Serial);
        fixture->controller->stallReading();
        fixture->controller = nullptr; // it answers nothing any more
        // A write that blocked would hold the run (and this test) for good:
        // the breaker ends such a wait, so the checks below fail instead.
        const BlockedCallBreaker breaker;
        // The text carries the numeric errno for ETIMEDOUT, followed by its description in
        // brackets.
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Serial connection error: %1 (Connection timed out)").arg(ETIMEDOUT),
            MsgButtons::Ok);
        setInputs(5, 6, 100, false);
        duringSleep = [&](int sleep) {
            // If the run reached a second wait, Cancel would end it there.
            if (sleep == 2)
                QTest::mouseClick(ui().bbCancel, Qt::LeftButton);
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        // The first write found the loss, and the test ended with it.
        QCOMPARE(fixture->recorder.sends, (Writes {"!!!"}));
        // The write that met the loss shows up both in the sends and in the unsent.
        QCOMPARE(fixture->recorder.unsent, (Writes {"!!!"}));
        verifyIdle();
    }

    // The controller's end goes during a long test: one box, nothing more
    // is sent after the write that found the loss, and the test has ended.
    // A controller that stops sending but still reads takes every command.
    void aLostLinkEndsTheTest_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<FarEndGoes>("goes");
        QTest::newRow("tcp: the controller closes its socket") << Transport::Tcp << FarEndGoes::Closes;
        QTest::newRow("tcp: the connection is reset") << Transport::Tcp << FarEndGoes::Resets;
        QTest::newRow("tcp: it stops sending and keeps reading") << Transport::Tcp << FarEndGoes::StopsSending;
        QTest::newRow("serial: the pseudo-terminal is closed") << Transport::Serial << FarEndGoes::Closes;
    }

    // Wait 2 * 5 = 10 is the last slice after "AC1=1\n", so the link goes just before "AC2=0\n"
    // would be written.
    void aLostLinkEndsTheTest()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        connectAndShow(transport);
        const bool stillReads = goes == FarEndGoes::StopsSending;
        if (!stillReads)
            fixture->dialogs.expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok);
        setInputs(1, 20, 100, false);
        duringSleep = [&](int sleep) {
            if (sleep == 2 * 5) {
                fixture->controller->goes(goes);
                if (!stillReads)
                    fixture->controller = nullptr;
            }
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        verifyIdle();
        verifyDialogs();
        if (stillReads) {
            // One "!!!" plus two values for each of the 20 addresses makes 41 writes, all of which
            // must reach the wire.
            QCOMPARE(fixture->recorder.sends.size(), 1 + 20 * 2);
            QCOMPARE(fixture->wireSinceLast(), fixture->recorder.sends.join());
            return;
        }
        QCOMPARE(fixture->dialogs.boxes().size(), 1);
        // The loss is found by one of the first writes after the close.
        QVERIFY2(fixture->recorder.sends.size() <= 5, fixture->recorder.sends.join(' ').constData());
        QCOMPARE(fixture->recorder.unsent.size(), 1);
    }

    // Escape only acts on a running test, so while idle it leaves the window open and sends
    // nothing. Return in an input starts the run like the Start button.
    void escapeWhileIdleDoesNothingAndEnterStarts()
    {
        connectAndShow();
        setInputs(7, 7, 100, false);
        QTest::keyClick(ui().seStartAddr, Qt::Key_Escape);
        QVERIFY(AccessoryTestForm->isVisible());
        QVERIFY(fixture->recorder.sends.isEmpty());

        QTest::keyClick(ui().seDelayTime, Qt::Key_Return);
        QCOMPARE(fixture->recorder.sends, (Writes {"!!!", "AC7=0\n", "AC7=1\n"}));
        verifyIdle();
    }

    // At wait 1, right after "AC5=0\n", the inputs are changed. The run keeps the values read when
    // Start was pressed: four writes after "!!!" with 5 slices each, giving 20 waits.
    void inputsChangedDuringARunDoNotAffectIt()
    {
        connectAndShow();
        setInputs(5, 6, 100, false);
        duringSleep = [&](int sleep) {
            if (sleep == 1) {
                ui().seEndAddr->setValue(5);
                ui().seDelayTime->setValue(200);
                ui().rbAllValues->setChecked(true);
            }
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        QCOMPARE(fixture->recorder.sends, (Writes {"!!!", "AC5=0\n", "AC5=1\n", "AC6=0\n", "AC6=1\n"}));
        QCOMPARE(fixture->clock.sleeps.size(), 4 * 5);
    }

    // At wait 1 every way of closing is tried, including the title bar, Close, reject, accept,
    // shutdown and the Close button, and the window must stay open through all of them.
    void noWayOfClosingWorksWhileATestRuns()
    {
        connectAndShow();
        setInputs(5, 5, 100, false);
        duringSleep = [&](int sleep) {
            if (sleep != 1)
                return;
            AccessoryTestForm->close(); // the title bar's close
            QVERIFY(AccessoryTestForm->isVisible());
            AccessoryTestForm->Close();
            AccessoryTestForm->reject();
            AccessoryTestForm->accept();
            AccessoryTestForm->CloseForShutdown();
            QVERIFY(AccessoryTestForm->isVisible());
            QTest::mouseClick(ui().bbClose, Qt::LeftButton);
            QVERIFY(AccessoryTestForm->isVisible());
        };
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        QCOMPARE(fixture->recorder.sends, (Writes {"!!!", "AC5=0\n", "AC5=1\n"}));
        QVERIFY(AccessoryTestForm->isVisible());
        verifyIdle();

        // After the run the title bar's close works again.
        AccessoryTestForm->close();
        QVERIFY(!AccessoryTestForm->isVisible());
    }

    // Clearing the spin box's text editor leaves the end address without a number. Start then
    // shows "Setup error." and sends nothing, not even "!!!".
    void anInputWithoutANumberIsASetupError()
    {
        connectAndShow();
        setInputs(5, 6, 100, false);
        auto *edit = ui().seEndAddr->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->clear();
        fixture->dialogs.expectMessage(MsgKind::Error, QStringLiteral("Setup error."), MsgButtons::Ok);
        QTest::mouseClick(ui().bbStart, Qt::LeftButton);
        QVERIFY(fixture->recorder.sends.isEmpty());
        verifyIdle();
    }

    void operatingWindowTimerStopsWhileTheWindowIsOpen()
    {
        QVERIFY(fixture->connectController(Transport::Tcp));
        // A day-long interval keeps the timer running without letting it fire during the test, so
        // "active" can be checked with nothing being sent.
        TrackForm->Timer.setInterval(24 * 3600 * 1000);
        TrackForm->show();
        QVERIFY(TrackForm->Timer.isActive());
        fixture->recorder.clear();

        bool seen = false;
        // Queued before the menu action is triggered, so it runs inside the accessory window's
        // modal event loop, while the window is open.
        QTimer::singleShot(0, AccessoryTestForm.get(), [&] {
            seen = true;
            QVERIFY(AccessoryTestForm->isVisible());
            QVERIFY(AccessoryTestForm->isModal());
            // The window is opened as a child of the operating window.
            QCOMPARE(AccessoryTestForm->parentWidget(), TrackForm.existing());
            QVERIFY(!TrackForm->Timer.isActive());
            setInputs(2, 2, 100, false);
            QTest::mouseClick(ui().bbStart, Qt::LeftButton);
            QVERIFY(!TrackForm->Timer.isActive());
            QTest::mouseClick(ui().bbClose, Qt::LeftButton);
        });
        // Returns only after the lambda has pressed Close and the modal window has ended.
        TrackForm->form()->pumuAccessoryTests->trigger();
        QVERIFY(seen);
        QVERIFY(!AccessoryTestForm->isVisible());
        // Closing the accessory window restarts the operating window's timer.
        QVERIFY(TrackForm->Timer.isActive());
        // The test's writes only; the operating window sent and read nothing meanwhile.
        QCOMPARE(fixture->recorder.sends, (Writes {"!!!", "AC2=0\n", "AC2=1\n"}));
        // lines stays empty, so nothing was read from the controller while the window was open.
        QVERIFY(fixture->recorder.lines.isEmpty());
        // Its inputs keep their values for the next opening.
        QCOMPARE(ui().seStartAddr->value(), 2);
    }
};

} // namespace

// Builds the test application and runs every private slot, with init before and cleanup after each
// one.
QTEST_MAIN(TestAccessoryTest)
#include "test_acc_test.moc"
