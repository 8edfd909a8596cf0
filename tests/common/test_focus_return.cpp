// Every button that disables itself while its operation runs, in the windows
// as the program makes them, against a scripted controller over loopback
// TCP: after the operation the button has the keyboard focus again, and the
// space bar then starts that operation again and no other, as the bytes on
// the wire show. The decoder on the programming track answers every read
// ("CVn=" and its value) and every write ("OK").

#include "acc_test.h"
#include "brakmor_start.h"
#include "focus_return.h"
#include "loopback_address.h"
#include "sm_unit.h"
#include "time_table.h"
#include "timetable_events.h"
#include "ui_acc_test.h"
#include "ui_brakmor_start.h"
#include "ui_sm_unit.h"
#include "ui_time_table.h"
#include "window_fixture.h"
#include "windows.h"

#include "commport.h"
#include "eng_event.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <map>
#include <memory>
#include <set>

using Common::MsgButtons;
using Common::MsgKind;
using Timetable::TimetableEvent;

namespace {

using Writes = QByteArrayList;

enum class Window { ServiceMode, AccessoryTest, Timetable };

} // namespace

Q_DECLARE_METATYPE(Window)

namespace {

class TestFocusReturn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::map<int, int> cvs; // what the decoder holds
    std::set<int> silent; // CVs whose read the decoder never answers
    qint64 nextTick = 0;
    bool inSleep = false;

    QByteArray respond(const QByteArray &command)
    {
        if (command == "?VER")
            return QByteArray(WindowFixture::DefaultVersion) + '\n';
        if (command == "?CST")
            return QByteArray(WindowFixture::DefaultSettings) + '\n';
        if (command == "?TS")
            return "TS:AB 0250\n";
        if (command.startsWith("RV")) {
            const int cv = command.mid(2).toInt();
            if (silent.count(cv))
                return {};
            return "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cvs[cv]) + '\n';
        }
        if (command.startsWith("WV"))
            return "OK\n";
        return {};
    }

    // The writes since the last call, mode and status queries left out.
    Writes writes()
    {
        fixture->serve();
        Writes result;
        for (const QByteArray &text : std::as_const(fixture->recorder.sends)) {
            if (text != "?TS\n" && text != "M1\n" && text != "M2\n")
                result.append(text);
        }
        fixture->recorder.clear();
        return result;
    }

    // Lets the window's timers run for a while of fake time.
    void pump(int ms)
    {
        const qint64 end = fixture->clock.elapsed + ms;
        while (fixture->clock.elapsed < end) {
            QCoreApplication::processEvents();
            fixture->clock.sleep(5);
        }
    }

    static QWidget *window(Window which)
    {
        switch (which) {
        case Window::ServiceMode:
            return ServiceModeForm.get();
        case Window::AccessoryTest:
            return AccessoryTestForm.get();
        case Window::Timetable:
            return TimeTableForm.get();
        }
        return nullptr;
    }

    void open(Window which)
    {
        QVERIFY(fixture->connectController(
            Transport::Tcp, [this](const QByteArray &command) { return respond(command); }));
        switch (which) {
        case Window::ServiceMode:
            // Each pass of a wait is one tick.
            ServiceModeForm->Timer->setInterval(0);
            ServiceModeForm->form()->edCVValue->setText(QStringLiteral("3"));
            ServiceModeForm->show();
            break;
        case Window::AccessoryTest: {
            Ui::TAccessoryTestForm &ui = *AccessoryTestForm->form();
            ui.seStartAddr->setValue(1);
            ui.seEndAddr->setValue(1);
            ui.seDelayTime->setValue(100);
            ui.rbOnOff->setChecked(true);
            AccessoryTestForm->show();
            break;
        }
        case Window::Timetable:
            EngineEventForm->MaxEngineAddress = ComPortForm->MaxEngineAddress;
            EngineEventForm->FillEngineList();
            TimeTableForm->SetEvents(
                {{QStringLiteral("0.00"), DecoderPoints, QStringLiteral("9"), QStringLiteral("1"), {}}});
            TimeTableForm->show();
            break;
        }
        QWidget *shown = window(which);
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        pump(100);
        writes();
    }

    // The space bar as the keyboard gives it: to the window that has the
    // keys, which hands it to its focused control.
    static void space(QWidget *window) { QTest::keyClick(window->windowHandle(), Qt::Key_Space); }

private slots:
    void init()
    {
        silent.clear();
        cvs = {{1, 3}, {7, 12}, {8, 145}, {17, 195}, {18, 232}, {29, 34}};
        fixture = std::make_unique<WindowFixture>();
        // The timetable's 50 ms tick flushes its queue; on the fake clock it
        // comes with the sleeps, as time passes.
        fixture->clock.onSleep = [this](int) {
            if (inSleep)
                return;
            inSleep = true;
            fixture->serve();
            while (fixture->clock.elapsed >= nextTick) {
                nextTick += 50;
                if (TimeTableForm.existing() && TimeTableForm->Timer->isActive()) {
                    TimeTableForm->TimerTimer();
                    fixture->clock.wake();
                }
                fixture->serve();
            }
            inSleep = false;
        };
        nextTick = 0;
    }

    void cleanup()
    {
        if (TimeTableForm.existing())
            TimeTableForm->Modified = false;
        for (QWidget *shown : std::initializer_list<QWidget *> {
                 ServiceModeForm.existing(), AccessoryTestForm.existing(), TimeTableForm.existing()}) {
            if (shown && shown->isVisible())
                static_cast<TForm *>(shown)->Close();
        }
        QString report;
        const bool answered = fixture->dialogsAnswered(&report);
        fixture.reset();
        QVERIFY2(answered, qPrintable(report));
    }

    void theSpaceBarRepeatsTheOperationJustDone_data()
    {
        QTest::addColumn<Window>("which");
        QTest::addColumn<QString>("button");
        // Each press of the button, by the pointer and then by the space bar.
        QTest::addColumn<Writes>("pressed");
        // What the space bar sends after that.
        QTest::addColumn<Writes>("again");

        const auto service = [](const char *name, const char *button, const Writes &writes) {
            QTest::newRow(name) << Window::ServiceMode << QString::fromLatin1(button) << writes << writes;
        };
        service("CV Read", "btnCVRead", {"RV1\n"});
        service("CV Write", "btnCVWrite", {"WV1=3\n"});
        service("CV29 Read", "btnReadCV29", {"RV29\n"});
        service("CV29 Write", "btnWriteCV29", {"WV29=0\n"});
        service("Long Address Read", "btnReadLongAddr", {"RV17\n", "RV18\n"});
        service("Long Address Write", "btnWriteLongAddr", {"WV17=192\n", "WV18=1\n"});
        service("Maker Read", "btnReadMaker", {"RV8\n", "RV7\n"});
        service("Generic Reset", "btnGenReset", {"WV8=8\n"});
        service("ACK Pulse Offset", "btnSetAPO", {"APO=40\n"});
        Writes speedTableRead;
        Writes speedTableWrite;
        for (int cv = 67; cv <= 94; ++cv) {
            speedTableRead.append("RV" + QByteArray::number(cv) + '\n');
            speedTableWrite.append("WV" + QByteArray::number(cv) + "=0\n");
        }
        service("Speed Table Read", "btnReadSpeedTable", speedTableRead);
        service("Speed Table Write", "btnWriteSpeedTable", speedTableWrite);
        QTest::newRow("Accessory Test Start")
            << Window::AccessoryTest << "bbStart" << Writes {"!!!", "AC1=0\n", "AC1=1\n"}
            << Writes {"!!!", "AC1=0\n", "AC1=1\n"};
        // The timetable's space bar is its own ("Do Nothing" here), never
        // the focused button's.
        QTest::newRow("Timetable Start")
            << Window::Timetable << "btnStart" << Writes {"AC9=1\n", "!", "!"} << Writes {};
    }

    void theSpaceBarRepeatsTheOperationJustDone()
    {
        QFETCH(Window, which);
        QFETCH(QString, button);
        QFETCH(Writes, pressed);
        QFETCH(Writes, again);
        open(which);
        if (QTest::currentTestFailed())
            return;
        QWidget *shown = window(which);
        auto *target = shown->findChild<QPushButton *>(button);
        QVERIFY(target);
        if (button == QLatin1String("btnSetAPO")) {
            for (int answer = 0; answer < (again.isEmpty() ? 2 : 3); ++answer)
                fixture->dialogs.expectInput(QStringLiteral("Set APO"),
                    QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), true,
                    QStringLiteral("40"));
        }

        QTest::mouseClick(target, Qt::LeftButton);
        pump(100);
        QCOMPARE(writes(), pressed);
        QVERIFY(target->isEnabled());
        const QWidget *focusAfterPress = shown->focusWidget();

        space(shown);
        pump(100);
        QCOMPARE(writes(), again);
        QCOMPARE(focusAfterPress, target);
        QCOMPARE(shown->focusWidget(), target);
        if (again.isEmpty())
            return;
        space(shown);
        pump(100);
        QCOMPARE(writes(), again);
        QCOMPARE(shown->focusWidget(), target);
    }

    void aKeyDuringTheOperationPressesNoOtherButton()
    {
        open(Window::ServiceMode);
        if (QTest::currentTestFailed())
            return;
        silent.insert(1);
        Ui::TServiceModeForm &ui = *ServiceModeForm->form();
        QWidget *focusDuringRead = nullptr;
        // While the read waits for the decoder, the operator presses the
        // space bar again.
        QTimer::singleShot(0, this, [&] {
            focusDuringRead = ServiceModeForm->focusWidget();
            space(ServiceModeForm.get());
        });
        QTest::mouseClick(ui.btnCVRead, Qt::LeftButton);
        QCOMPARE(writes(), Writes {"RV1\n"});
        // The keys went to the window, where they press no control.
        QCOMPARE(focusDuringRead, static_cast<QWidget *>(ServiceModeForm.get()));
        QCOMPARE(ServiceModeForm->focusWidget(), ui.btnCVRead);
    }

    void aControlChosenDuringTheOperationKeepsTheFocus()
    {
        open(Window::ServiceMode);
        if (QTest::currentTestFailed())
            return;
        silent.insert(1);
        Ui::TServiceModeForm &ui = *ServiceModeForm->form();
        // While the read waits, the operator clicks into the value field.
        QTimer::singleShot(0, this, [&] { QTest::mouseClick(ui.edCVValue, Qt::LeftButton); });
        QTest::mouseClick(ui.btnCVRead, Qt::LeftButton);
        QCOMPARE(writes(), Writes {"RV1\n"});
        QCOMPARE(ServiceModeForm->focusWidget(), ui.edCVValue);
        QTest::keyClick(ServiceModeForm->windowHandle(), Qt::Key_9);
        QCOMPARE(ui.edCVValue->text(), QStringLiteral("9"));
        QCOMPARE(writes(), Writes {});
    }

    void aPanelGreyedOutAroundItsButtonGivesTheFocusBack()
    {
        // "Check Updates" greys out the main window's buttons while it asks
        // the update server (here a loopback address where nothing listens).
        const RefusingLoopbackAddress nowhere(80);
        qputenv("BRAKMOR_UPDATE_HOST", nowhere.address().toLatin1());
        Ui::TMainForm &ui = *MainForm->form();
        MainForm->show();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        for (int press = 0; press < 2; ++press)
            fixture->dialogs.expectMessage(
                MsgKind::Information, QStringLiteral("Failed to get update information."), MsgButtons::Ok);
        QTest::mouseClick(ui.btnCheckUpdates, Qt::LeftButton);
        QCOMPARE(MainForm->focusWidget(), ui.btnCheckUpdates);
        space(MainForm);
        QCOMPARE(MainForm->focusWidget(), ui.btnCheckUpdates);
        MainForm->hide();
    }
};

} // namespace

QTEST_MAIN(TestFocusReturn)

#include "test_focus_return.moc"
