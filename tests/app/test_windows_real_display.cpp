// Where the program's windows open on a real X server without a window
// manager, where the toolkit has no frame to go by.

#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "real_display.h"
#include "ui_brakmor_start.h"
#include "window_fixture.h"
#include "windows.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Runs each test on a real X display with synthetic input from XTest, starting every test with the
// main window shown and exposed.
class TestWindowsRealDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;

private slots:
    // A failure here stops the whole case before any test, so no test runs without synthetic
    // input.
    void initTestCase() { QVERIFY2(XTestInput().open(), "no XTest on the virtual display"); }

    void init()
    {
        // The fixture is made before the input and released after it, in cleanup's reverse order.
        fixture = std::make_unique<WindowFixture>();
        input = std::make_unique<XTestInput>();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }

    void cleanup()
    {
        input.reset();
        fixture.reset();
    }

    // Each time it is opened, the configuration window stands centred on
    // the main window, wherever that stands; Escape closes it again.
    void configurationWindowOpensCentredOnTheMainWindow()
    {
        const QRect screen = MainForm->screen()->availableGeometry();
        // Two places check that the configuration window follows the main window rather than
        // keeping one fixed position.
        const QList<QPoint> places {screen.topLeft() + QPoint(300, 250), screen.topLeft() + QPoint(40, 60)};
        for (const QPoint &place : places) {
            MainForm->move(place);
            // QTRY_COMPARE retries because the X server carries out the move asynchronously.
            QTRY_COMPARE(MainForm->frameGeometry().topLeft(), place);
            // Starts far off so that a timer that never saw the window exposed fails the offset
            // check.
            QPoint offset(1000, 1000);
            bool activated = false;
            QTimer::singleShot(0, this, [&] {
                if (!QTest::qWaitForWindowExposed(ComPortForm.existing()))
                    return;
                offset = ComPortForm->frameGeometry().center() - MainForm->frameGeometry().center();
                // Activation gives the window the keyboard, so the synthetic Escape reaches it;
                // activated stays false if that fails.
                activated = ActivateForKeys(ComPortForm.existing());
                input->click(Qt::Key_Escape);
            });
            // Should the window not close, the test still ends.
            QTimer::singleShot(10000, this, [] {
                if (ComPortForm->isVisible())
                    ComPortForm->Close();
            });
            QTest::mouseClick(MainForm->form()->btnConfiguration, Qt::LeftButton);
            QVERIFY(activated);
            QVERIFY(!ComPortForm->isVisible());
            // Within the rounding of halving odd sizes.
            QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                qPrintable(QStringLiteral("at %1,%2: %3,%4 off the centre")
                               .arg(place.x())
                               .arg(place.y())
                               .arg(offset.x())
                               .arg(offset.y())));
        }
    }

    // Opened from the main window with engine windows beside it, the log
    // covers none of them.
    void communicationsWindowCoversNoWindowOfTheProgram()
    {
        const QRect screen = MainForm->screen()->availableGeometry();
        const QPoint place = screen.topLeft() + QPoint(10, 20);
        MainForm->move(place);
        QTRY_COMPARE(MainForm->frameGeometry().topLeft(), place);
        const QRect owner = MainForm->frameGeometry();
        std::vector<std::unique_ptr<QWidget>> engines;
        // Both engine windows stand right of the main window: the first 4 pixels after its right
        // edge, the second 208 pixels after it, which is the first one's 4 plus 200 of width plus
        // another 4 of gap.
        for (const QRect &engine : {QRect(owner.right() + 4, owner.top(), 200, 300),
                 QRect(owner.right() + 208, owner.top(), 200, 300)}) {
            auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
            window->setGeometry(engine);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            engines.push_back(std::move(window));
        }
        input->moveTo(MainForm->form()->Image2);
        QVERIFY(input->doubleClick(1));
        QTRY_VERIFY(CommDiagForm->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm.get()));
        const QRect log = CommDiagForm->frameGeometry();
        // The log must lie wholly on the available screen area, not merely avoid the other
        // windows.
        QVERIFY(screen.contains(log));
        QVERIFY(!log.intersects(owner));
        for (const auto &engine : engines)
            QVERIFY2(!log.intersects(engine->frameGeometry()),
                qPrintable(QStringLiteral("the log at %1,%2 covers an engine window")
                               .arg(log.left())
                               .arg(log.top())));
        // Hidden so the next test starts with the log not showing.
        CommDiagForm->hide();
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestWindowsRealDisplay)

#include "test_windows_real_display.moc"
