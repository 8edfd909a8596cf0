// After a box closes, the keyboard is back on the window that opened it: the
// program's own boxes (the toolkit's message, input, file and colour boxes,
// not the tests' scripted ones), a window it shows modally (the volume
// window) and an engine window's popup menu, opened from an engine
// window or from the operating window beside it, closed by the keys a person
// uses, on a real X server. The next space bar must reach that window: the
// wire shows the stop it sends, and the engine window's own space-bar call is
// counted. Run without a window manager, where nobody but the program hands
// the keyboard back, and (argument --window-manager) under openbox, which
// hands it to a window of its own choosing.

#include "dialogs.h"
#include "eng_form.h"
#include "form.h"
#include "real_display.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "window_fixture.h"
#include "windows.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

// Xlib last: its macros (None, Bool, ...) would break Qt's headers.
#include <X11/Xlib.h>

using Common::MsgButtons;
using Common::MsgKind;

namespace {

using TrackWindowTest::Writes;

// The argument that runs the tests under a window manager.
constexpr const char *WindowManagerArgument = "--window-manager";
bool underWindowManager = false;

// How often the test looks for a box to answer, and for how long.
constexpr int PollMs = 20;
constexpr int BoxTimeoutMs = 10000;
// How long the keyboard stays on one window before the test types on.
constexpr int QuietMs = 300;

// Where the keyboard was when the box opened, and what opens it there.
enum class Opener { EngineWindow, OperatingWindow };
enum class Box {
    WindowTitle, // the engine window's "Change Window Title"
    EngineAddress, // its "Change Engine Address", a wrong address, then the error box
    ErrorBox, // a message box of the program
    FileDialog, // its open dialog
    ColourDialog, // its colour dialog
    VolumeWindow, // the operating window's volume window, a window of its own shown modally
    PopupMenu, // the engine window's popup menu, by the right mouse button
};

// The keys typed into each box in turn, the box closing with the last.
using BoxKeys = QList<QList<int>>;

// A window manager has taken the screen once it owns the selection that says
// so (WM_S0, for the screen 0 of the virtual display).
bool windowManagerRuns()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool owned = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != 0;
    XCloseDisplay(display);
    return owned;
}

} // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Box)

namespace {

class TestBoxFocusRealDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;
    QProcess windowManager;

    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }

    // A window manager may move the keyboard more than once as a box goes
    // (to a window of its choice, then where the program asks): the test
    // types on once the keyboard has stayed where it is for a while.
    static void keyboardSettles()
    {
        int quiet = 0;
        const QMetaObject::Connection moved
            = connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [&quiet] { quiet = 0; });
        for (int waited = 0; quiet < QuietMs && waited < BoxTimeoutMs; waited += PollMs, quiet += PollMs)
            QTest::qWait(PollMs);
        disconnect(moved);
    }

    static bool isBox(const QWidget *window)
    {
        // Every dialog but the windows a box is opened from.
        return qobject_cast<const QDialog *>(window) && window != TrackForm.existing()
            && !qobject_cast<const TEngineForm *>(window);
    }

    // Types each box's keys once that box is open and has the keyboard, one
    // box after the other, each from its own event loop (a wait here would
    // keep the box before it from ending). answered counts the boxes done;
    // a box that never comes, or never goes, is closed unanswered after a
    // while, so the test ends.
    void answerBoxes(BoxKeys boxes, int &answered, QPointer<QWidget> previous = {}, int polls = 0)
    {
        if (boxes.isEmpty())
            return;
        QTimer::singleShot(PollMs, this, [this, boxes, &answered, previous, polls]() mutable {
            QWidget *box = QApplication::activeWindow();
            if (!isBox(box) || box == previous) {
                if (polls * PollMs < BoxTimeoutMs) {
                    answerBoxes(boxes, answered, previous, polls + 1);
                    return;
                }
                for (QWidget *shown : QApplication::topLevelWidgets()) {
                    if (isBox(shown) && shown->isVisible())
                        shown->close();
                }
                return;
            }
            for (int key : boxes.takeFirst())
                input->click(key);
            ++answered;
            answerBoxes(boxes, answered, box);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(XTestInput().open(), "no XTest on the virtual display");
        if (!underWindowManager)
            return;
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(windowManager.waitForStarted(), "openbox is not installed (scripts/test-packages)");
        QVERIFY2(QTest::qWaitFor(windowManagerRuns, 10000), "openbox did not take the screen");
        // And it is ready once it shows a new window and gives it the
        // keyboard on a click; a window mapped while it still starts up may
        // stay unmapped, so the probe is shown again until it shows.
        QWidget probe;
        probe.setGeometry(100, 100, 200, 100);
        bool exposed = false;
        for (int tries = 0; tries < 10 && !exposed; ++tries) {
            probe.hide();
            probe.show();
            exposed = QTest::qWaitForWindowExposed(&probe, 1000);
        }
        QVERIFY2(exposed, "openbox shows no window");
        XTestInput click;
        click.moveTo(&probe);
        click.buttonClick(1);
        QVERIFY2(QTest::qWaitForWindowActive(&probe), "openbox gives no window the keyboard");
    }

    void cleanupTestCase()
    {
        if (windowManager.state() == QProcess::NotRunning)
            return;
        windowManager.terminate();
        if (!windowManager.waitForFinished(5000)) {
            windowManager.kill();
            windowManager.waitForFinished();
        }
    }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        input = std::make_unique<XTestInput>();
        // The pointer starts where no window is.
        input->moveTo(QPoint(0, 0));
    }

    void cleanup()
    {
        Common::Dialogs::setInstance(&fixture->dialogs);
        TrackWindowTest::closeUnsaved();
        TrackWindowTest::verifyDialogsAnswered(*fixture);
        input.reset();
        fixture.reset();
    }

    void theKeyboardIsBackOnTheWindowThatOpenedTheBox_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<Box>("box");
        QTest::addColumn<BoxKeys>("keys");

        const auto engine = Opener::EngineWindow;
        QTest::newRow("title box, Return") << engine << Box::WindowTitle << BoxKeys {{Qt::Key_Return}};
        QTest::newRow("title box, Escape") << engine << Box::WindowTitle << BoxKeys {{Qt::Key_Escape}};
        QTest::newRow("address box, then its error box by space")
            << engine << Box::EngineAddress << BoxKeys {{Qt::Key_X, Qt::Key_Return}, {Qt::Key_Space}};
        QTest::newRow("address box, then its error box by Return")
            << engine << Box::EngineAddress << BoxKeys {{Qt::Key_X, Qt::Key_Return}, {Qt::Key_Return}};
        QTest::newRow("error box, space") << engine << Box::ErrorBox << BoxKeys {{Qt::Key_Space}};
        QTest::newRow("error box, Return") << engine << Box::ErrorBox << BoxKeys {{Qt::Key_Return}};
        QTest::newRow("file dialog, Escape") << engine << Box::FileDialog << BoxKeys {{Qt::Key_Escape}};
        QTest::newRow("colour dialog, Escape") << engine << Box::ColourDialog << BoxKeys {{Qt::Key_Escape}};
        QTest::newRow("popup menu, Escape") << engine << Box::PopupMenu << BoxKeys {{Qt::Key_Escape}};
        // The neighbour: the operating window's box leaves the keyboard on
        // the operating window, though an engine window stands beside it.
        const auto operating = Opener::OperatingWindow;
        QTest::newRow("operating window, error box, space")
            << operating << Box::ErrorBox << BoxKeys {{Qt::Key_Space}};
        QTest::newRow("operating window, error box, Return")
            << operating << Box::ErrorBox << BoxKeys {{Qt::Key_Return}};
        QTest::newRow("operating window, volume window, Escape")
            << operating << Box::VolumeWindow << BoxKeys {{Qt::Key_Escape}};
    }

    void theKeyboardIsBackOnTheWindowThatOpenedTheBox()
    {
        QFETCH(Opener, opener);
        QFETCH(Box, box);
        QFETCH(BoxKeys, keys);

        TrackWindowTest::openWindow(*fixture);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ActivateForKeys(TrackForm.get()));
        tick();
        TrackForm->form()->pumoSpaceBarStopAll->trigger();
        const QPointer<TEngineForm> engine = TrackForm->CreateEngineWindow(7, QStringLiteral("7"));
        engine->setTimerEnabled(false);
        engine->move(TrackForm->frameGeometry().topRight() + QPoint(20, 0));
        QVERIFY(ActivateForKeys(engine));
        engine->form()->tbSpeed->setFocus();
        int engineSpaceBars = 0;
        const TEngFormSpaceBar action = engine->OnSpaceBar;
        engine->OnSpaceBar = [&engineSpaceBars, action](TEngineForm *sender) {
            ++engineSpaceBars;
            action(sender);
        };
        QWidget *const window = opener == Opener::EngineWindow ? static_cast<QWidget *>(engine.data())
                                                               : static_cast<QWidget *>(TrackForm.get());
        QVERIFY(ActivateForKeys(window));
        tick();
        sent();

        // The program's own boxes, as the operator sees them.
        Common::Dialogs::setInstance(nullptr);
        int answered = 0;
        if (box == Box::PopupMenu) {
            input->moveTo(engine, QPoint(engine->width() / 2, engine->height() - 10));
            input->buttonClick(3);
            QTRY_VERIFY(engine->popupMenu()->isVisible());
            const WId menu = engine->popupMenu()->winId();
            for (int key : keys.constFirst())
                input->click(key);
            QTRY_VERIFY(!engine->popupMenu()->isVisible());
            QVERIFY(input->waitUntilGone(menu));
            answered = 1;
        } else {
            answerBoxes(keys, answered);
            if (box == Box::WindowTitle)
                engine->form()->pumoChangeWindowTitle->trigger();
            else if (box == Box::EngineAddress)
                engine->form()->pumoChangeEngineAddress->trigger();
            else if (box == Box::ErrorBox)
                MessageDlg(QStringLiteral("Something went wrong."), MsgKind::Error, MsgButtons::Ok);
            else if (box == Box::VolumeWindow)
                TrackForm->form()->pumoSetVolume->trigger();
            else if (box == Box::FileDialog)
                QCOMPARE(OpenFileName(
                             {QStringLiteral("Open"), QStringLiteral("All Files (*)"), {}, QDir::tempPath()}),
                    QString());
            else {
                QColor colour(Qt::red);
                QVERIFY(!SelectColor(QStringLiteral("Colour"), colour));
            }
        }
        QCOMPARE(answered, keys.size());
        Common::Dialogs::setInstance(&fixture->dialogs);

        keyboardSettles();
        input->click(Qt::Key_Space);
        QVERIFY2(input->settle(), "no window of the program has the keyboard");
        QTRY_COMPARE(QApplication::activeWindow(), window);
        tick(3);
        // The stop, without status queries and engine selects (the
        // operating window selects its panel's engine again after the
        // volume window).
        Writes commands;
        for (const QByteArray &write : sent()) {
            if (write != "?TS\n" && !(write.startsWith('E') && write.endsWith('\n')))
                commands.append(write);
        }
        QCOMPARE(commands, (Writes {"H", "H"}));
        QCOMPARE(engineSpaceBars, opener == Opener::EngineWindow ? 1 : 0);
        QVERIFY(engine);
        QCOMPARE(engine->engineAddress(), TEngineAddress(7));
    }
};

} // namespace

int main(int argc, char **argv)
{
    for (int n = 1; n < argc; ++n) {
        if (std::strcmp(argv[n], WindowManagerArgument) == 0) {
            underWindowManager = true;
            for (int m = n; m + 1 < argc; ++m)
                argv[m] = argv[m + 1];
            argv[--argc] = nullptr;
            break;
        }
    }
    return RunOnVirtualDisplay(argc, argv, []() -> QObject * { return new TestBoxFocusRealDisplay; });
}

#include "test_box_focus_real_display.moc"
