// The timetable window on a real X server: its space bar held and pressed
// twice, and its power button double-clicked, through the server (XTest),
// with the accessibility bridge on in the second run; checked at the link
// against a scripted controller over loopback, with the window's own timer
// flushing the queue.

#include "commport.h"
#include "real_display.h"
#include "time_table.h"
#include "timetable_window.h"
#include "ui_time_table.h"
#include "window_fixture.h"
#include "windows.h"

#include <QAction>
#include <QTest>

#include <algorithm>
#include <memory>

using Link::ControllerLink;

namespace {

class TestTimeTableRealDisplay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;

    static Ui::TTimeTableForm &ui() { return *TimeTableForm->form(); }

    // The commands written since the last call, once the window's timer has
    // flushed every queued one and sent its power command; mode and status
    // queries left out.
    QByteArrayList flushed()
    {
        const ControllerLink &link = ComPortForm->link();
        const bool empty = QTest::qWaitFor([&link] {
            return std::none_of(link.SlotBusy.begin(), link.SlotBusy.end(), [](bool busy) { return busy; })
                && !TimeTableForm->PowerCommandPending;
        });
        if (!empty)
            qWarning("the queue was never flushed");
        QByteArrayList commands;
        for (const QByteArray &text : std::as_const(fixture->recorder.sends)) {
            if (text != "?TS\n" && text != "M1\n")
                commands.append(text);
        }
        fixture->recorder.clear();
        return commands;
    }

private slots:
    void initTestCase() { QVERIFY2(XTestInput().open(), "no XTest on the virtual display"); }

    void init()
    {
        openTimetable(fixture);
        input = std::make_unique<XTestInput>();
        QVERIFY(ActivateForKeys(TimeTableForm.get()));
    }

    void cleanup()
    {
        input.reset();
        closeTimetable(fixture);
    }

    // The space bar acts once however long it is held (at the server's own
    // repeat pace), and twice when pressed twice quickly.
    void theSpaceBarActsOncePerPress_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArrayList>("writes");
        QTest::newRow("Do Nothing") << "Do Nothing" << QByteArrayList {};
        QTest::newRow("E-Stop All") << "E-Stop All" << QByteArrayList {"!", "!"};
        QTest::newRow("Power Tracks Off") << "Power Tracks Off" << QByteArrayList {"PA0\n", "PB0\n"};
    }

    void theSpaceBarActsOncePerPress()
    {
        QFETCH(QString, option);
        QFETCH(QByteArrayList, writes);
        option == "Do Nothing" ? TimeTableForm->pumoDoNothing->trigger()
            : option == "E-Stop All" ? TimeTableForm->pumoEStop->trigger()
                                     : TimeTableForm->pumoTrackPowerOff->trigger();
        ui().sgTable->setFocus();
        QVERIFY(input->settle());
        flushed();
        QVERIFY2(input->hold(Qt::Key_Space, 1), "the key never repeated");
        QVERIFY(input->settle());
        QCOMPARE(flushed(), writes);
        input->pressTwice(Qt::Key_Space);
        QVERIFY(input->settle());
        QCOMPARE(flushed(), writes + writes);
    }

    // With a mouse button held the space bar is no space bar.
    void theSpaceBarWithAMouseButtonHeldDoesNothing()
    {
        TimeTableForm->pumoEStop->trigger();
        ui().sgTable->setFocus();
        input->moveTo(ui().sgTable->viewport());
        QVERIFY(input->settle());
        flushed();
        input->buttonPress(1);
        input->click(Qt::Key_Space);
        // The button stays down until the window has had the key.
        QVERIFY(input->settle());
        input->buttonRelease(1);
        QVERIFY(input->settle());
        QCOMPARE(flushed(), QByteArrayList {});
    }

    // The power button acts on each press of a double click, as on two
    // presses: the window's timer sends the first press's command before
    // the second press comes.
    void eachPressOfADoubleClickOnThePowerButtonActs()
    {
        fixture->controller->send("TS:AB:0\n");
        fixture->serve();
        QTRY_VERIFY(ui().btnPowerOnOff->isVisible());
        input->moveTo(ui().btnPowerOnOff);
        QVERIFY(input->settle());
        flushed();
        QVERIFY2(input->doubleClick(1, [this] { QCOMPARE(flushed(), QByteArrayList {"PA0\nPB0\n"}); }),
            "no double click");
        QVERIFY(input->settle());
        QCOMPARE(flushed(), QByteArrayList {"PA0\nPB0\n"});
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestTimeTableRealDisplay)

#include "test_time_table_real_display.moc"
