// The timetable window on a real X server: its space bar typed and held
// through the server (XTest), checked at the link against a scripted
// controller over loopback, with the window's own timer flushing the queue.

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
    // flushed every queued one; mode and status queries left out.
    QByteArrayList flushed()
    {
        const ControllerLink &link = ComPortForm->link();
        const bool empty = QTest::qWaitFor(
            [&link] { return std::none_of(link.SlotBusy.begin(), link.SlotBusy.end(), [](bool busy) { return busy; }); });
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

    void theSpaceBarActsOncePerPress()
    {
        TimeTableForm->pumoEStop->trigger();
        ui().sgTable->setFocus();
        input->click(Qt::Key_Space);
        QVERIFY(input->settle());
        QCOMPARE(flushed(), (QByteArrayList {"!", "!"}));
        // Held down, as a person may: still one emergency stop.
        QVERIFY(input->hold(Qt::Key_Space, 3));
        QVERIFY(input->settle());
        QCOMPARE(flushed(), (QByteArrayList {"!", "!"}));
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestTimeTableRealDisplay)

#include "test_time_table_real_display.moc"
