// The operating window, its engine windows and the accessory test on a real
// X server: keys typed, held and pressed twice, and the pointer moved and
// pressed by the server (XTest), the toolkit's xcb platform delivering them
// as it does a user's keyboard and mouse (with the accessibility bridge on in
// the second run), and every write checked at the link against a scripted
// controller over loopback. While a key is held the window's own timer runs,
// so whatever a repeat would ask for reaches the controller.

#include "acc_test.h"
#include "eng_form.h"
#include "real_display.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_acc_test.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "window_fixture.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using TrackWindowTest::Writes;

// The window's tick while a key is held or pressed, as a user's runs.
constexpr int TickMs = 50;

// How a key is pressed in a case: held (XTestInput::HoldMs), twice in
// quick succession, or tapped (down for TapMs).
enum class Press { Held, Twice, Tapped };

// A quick tap of a finger, and the pause before it after a hold.
constexpr int TapMs = 60;
constexpr int QuietMs = 800;

void addKeyColumns()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<Writes>("first");
    QTest::addColumn<Writes>("second");
}

// The space bar under each option, in the operating window and (through the
// operating window's action) in an engine window.
void addSpaceRows()
{
    const auto row = [](const char *name, const char *option, const Writes &writes) {
        QTest::newRow(name) << QString::fromLatin1(option) << int(Qt::Key_Space) << 0 << writes << writes;
    };
    row("Space, Do Nothing", "pumoSpaceBarNothing", {});
    row("Space, Power Tracks Off", "pumoSpaceBarPowerOff", {"PA0\nPB0\n"});
    row("Space, Stop Engine", "pumoSpaceBarStopEngine", {"00"});
    row("Space, E-Stop All Engines", "pumoSpaceBarEStopAll", {"!", "!"});
    row("Space, Stop All Engines", "pumoSpaceBarStopAll", {"H", "H"});
}

// The writes of one press of each key the operating window takes, with the
// space-bar option it needs; F-keys toggle, so a second press writes the
// other state.
void addKeyRows()
{
    for (int n = 1; n <= 12; ++n) {
        const QByteArray function = "F" + QByteArray::number(n);
        QTest::newRow(function.constData()) << "pumoSpaceBarNothing" << int(Qt::Key_F1 + n - 1) << 0
                                            << Writes {function + "=1\n"} << Writes {function + "=0\n"};
    }
    QTest::newRow("Alt+A") << "pumoSpaceBarNothing" << int(Qt::Key_A) << int(Qt::AltModifier)
                           << Writes {"H", "H"} << Writes {"H", "H"};
    QTest::newRow("Alt+E") << "pumoSpaceBarNothing" << int(Qt::Key_E) << int(Qt::AltModifier)
                           << Writes {"!", "!"} << Writes {"!", "!"};
    QTest::newRow("Alt+R") << "pumoSpaceBarNothing" << int(Qt::Key_R) << int(Qt::AltModifier)
                           << Writes {"X", "X"} << Writes {"X", "X"};
    addSpaceRows();
}

class TestTrackRealDisplay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }
    // What went out but the status queries.
    Writes commandsSent()
    {
        Writes commands;
        for (const QByteArray &write : sent()) {
            if (write != "?TS\n")
                commands.append(write);
        }
        return commands;
    }
    void reply(const QByteArray &line) { TrackWindowTest::replyLine(*fixture, line); }

    // Shown and active as the main window leaves it, engine 3 selected and
    // reported with the given status.
    void openWithEngine(const QByteArray &status = "ES:3:0:0:0:0:0:0:Y:0")
    {
        TrackWindowTest::openWindow(*fixture);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ActivateForKeys(TrackForm.get()));
        tick();
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
        reply(status);
        QVERIFY(ui().pnF3->isEnabled());
    }

    // An engine window as a layout makes it, active, its query sent. Its own
    // timer is left to the test.
    TEngineForm *activeEngineWindow(TEngineAddress address)
    {
        TEngineForm *window = TrackForm->CreateEngineWindow(address, QString::number(address));
        window->setTimerEnabled(false);
        window->move(TrackForm->frameGeometry().topRight() + QPoint(20, 0));
        if (!ActivateForKeys(window))
            return nullptr;
        tick();
        sent();
        return window;
    }

    // Typed as a person types it; returns once the window has taken it.
    void type(int key, int modifiers = 0)
    {
        input->click(key, modifiers);
        QVERIFY2(input->settle(), "the window never got the key");
    }

    void pointTo(const QWidget *widget, QPoint local)
    {
        input->moveTo(widget, local);
        QVERIFY2(input->settle(), "the window never got the pointer");
    }

    // The commands a key case makes reach the controller: the key is held
    // or pressed twice with the window's own timer running, then the timer is
    // held and the window ticks until its queue is empty. Status queries are
    // left out.
    void press(Press how, int key, int modifiers, Writes &commands)
    {
        TrackForm->Timer.setInterval(TickMs);
        if (how == Press::Held) {
            QVERIFY2(input->hold(key, 1, modifiers), "the key never repeated");
        } else if (how == Press::Twice) {
            input->pressTwice(key, modifiers);
        } else {
            // As an operator taps again once the wire has gone quiet.
            QTest::qWait(QuietMs);
            const QList<int> held = modifierKeys(modifiers);
            for (int modifier : held)
                input->press(modifier);
            input->press(key);
            QTest::qWait(TapMs);
            input->release(key);
            for (auto it = held.crbegin(); it != held.crend(); ++it)
                input->release(*it);
        }
        QVERIFY2(input->settle(), "the window never got the key");
        TrackForm->Timer.setInterval(24 * 3600 * 1000);
        tick(3);
        commands.clear();
        for (const QByteArray &write : sent()) {
            if (write != "?TS\n")
                commands.append(write);
        }
    }

    // A point of widget where no child of it is, to press the mouse on.
    static QPoint freePoint(const QWidget *widget)
    {
        for (int y = widget->height() - 3; y > 0; y -= 4) {
            for (int x = 3; x < widget->width(); x += 4) {
                if (!widget->childAt(x, y))
                    return {x, y};
            }
        }
        return {};
    }

private slots:
    void initTestCase() { QVERIFY2(XTestInput().open(), "no XTest on the virtual display"); }

    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        input = std::make_unique<XTestInput>();
        // The pointer starts where no window is.
        input->moveTo(QPoint(0, 0));
    }

    void cleanup()
    {
        if (AccessoryTestForm && AccessoryTestForm->isVisible())
            AccessoryTestForm->Close();
        TrackWindowTest::closeUnsaved();
        TrackWindowTest::verifyDialogsAnswered(*fixture);
        input.reset();
        fixture.reset();
    }

    // --- Keys of the operating window ---------------------------------------------------------

    // Each key the window takes acts once however long it is held (at the
    // server's own repeat pace), and twice when pressed twice quickly; aimed
    // at a focused button, the button never gets it.
    void theOperatingWindowsKeysActOncePerPress_data()
    {
        addKeyColumns();
        addKeyRows();
    }

    void theOperatingWindowsKeysActOncePerPress()
    {
        QFETCH(QString, option);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, first);
        QFETCH(Writes, second);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TrackForm->findChild<QAction *>(option)->trigger();
        int clicks = 0;
        connect(ui().btnAddEngine, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        ui().btnAddEngine->setFocus();
        Writes commands;
        press(Press::Held, key, modifiers, commands);
        QCOMPARE(commands, first);
        press(Press::Twice, key, modifiers, commands);
        QCOMPARE(commands, second + first);
        QCOMPARE(clicks, 0);
    }

    // A key tapped once the wire is quiet after a hold acts again, in the
    // operating window and in an engine window.
    void aKeyTappedRightAfterAHoldActs_data()
    {
        addKeyColumns();
        QTest::addColumn<bool>("engineWindow");
        QTest::newRow("F1") << "pumoSpaceBarNothing" << int(Qt::Key_F1) << 0 << Writes {"F1=1\n"}
                            << Writes {"F1=0\n"} << false;
        QTest::newRow("F7") << "pumoSpaceBarNothing" << int(Qt::Key_F7) << 0 << Writes {"F7=1\n"}
                            << Writes {"F7=0\n"} << false;
        QTest::newRow("Alt+A") << "pumoSpaceBarNothing" << int(Qt::Key_A) << int(Qt::AltModifier)
                               << Writes {"H", "H"} << Writes {"H", "H"} << false;
        QTest::newRow("Alt+E") << "pumoSpaceBarNothing" << int(Qt::Key_E) << int(Qt::AltModifier)
                               << Writes {"!", "!"} << Writes {"!", "!"} << false;
        QTest::newRow("Space, Stop Engine") << "pumoSpaceBarStopEngine" << int(Qt::Key_Space) << 0
                                            << Writes {"00"} << Writes {"00"} << false;
        QTest::newRow("engine window, Space, Stop Engine") << "pumoSpaceBarStopEngine" << int(Qt::Key_Space) << 0
                                                           << Writes {"00"} << Writes {"00"} << true;
    }

    void aKeyTappedRightAfterAHoldActs()
    {
        QFETCH(QString, option);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, first);
        QFETCH(Writes, second);
        QFETCH(bool, engineWindow);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TrackForm->findChild<QAction *>(option)->trigger();
        if (engineWindow) {
            QPointer<TEngineForm> window = activeEngineWindow(7);
            QVERIFY(window);
            window->form()->tbSpeed->setFocus();
        } else {
            ui().tbarSpeed->setFocus();
        }
        for (int round = 0; round < 2; ++round) {
            Writes commands;
            press(Press::Held, key, modifiers, commands);
            QCOMPARE(commands, first);
            press(Press::Tapped, key, modifiers, commands);
            QCOMPARE(commands, second);
        }
    }

    // The F-keys and the Alt letters act as the key comes up, not while it
    // is down; a key that went down in the operating window and comes up in
    // an engine window does nothing.
    void theFKeysAndAltLettersActAsTheyComeUp_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Writes>("writes");
        // Engine 3 selected again first: the engine window selected its own.
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << Writes {"E3\n", "F5=1\n"};
        QTest::newRow("F12") << int(Qt::Key_F12) << 0 << Writes {"E3\n", "F12=1\n"};
        QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << Writes {"X", "X"};
    }

    void theFKeysAndAltLettersActAsTheyComeUp()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, writes);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        ui().pumoSpaceBarNothing->trigger();
        const QPointer<TEngineForm> window = activeEngineWindow(7);
        QVERIFY(window);
        const QList<int> held = modifierKeys(modifiers);
        const auto down = [&] {
            for (int modifier : held)
                input->press(modifier);
            input->press(key);
        };
        const auto up = [&] {
            input->release(key);
            for (auto it = held.crbegin(); it != held.crend(); ++it)
                input->release(*it);
        };
        // Down: nothing yet, repeating or not.
        QVERIFY(ActivateForKeys(TrackForm.get()));
        ui().tbarSpeed->setFocus();
        down();
        QVERIFY2(input->settle(), "the window never got the key");
        tick(3);
        QCOMPARE(commandsSent(), Writes {});
        up();
        QVERIFY2(input->settle(), "the window never got the key");
        tick(3);
        QCOMPARE(commandsSent(), writes);

        // Down here, the keyboard to the engine window, up there.
        ui().tbarSpeed->setFocus();
        down();
        QVERIFY2(input->settle(), "the window never got the key");
        QVERIFY(ActivateForKeys(window));
        window->form()->tbSpeed->setFocus();
        up();
        QVERIFY2(input->settle(), "the window never got the key");
        tick(3);
        QCOMPARE(commandsSent(), Writes {});
        QVERIFY(ActivateForKeys(TrackForm.get()));
        // The key is not left waiting: the next press acts again.
        ui().tbarSpeed->setFocus();
        type(key, modifiers);
        tick(3);
        QVERIFY(!commandsSent().isEmpty());
    }

    // A server that repeats a held key after 100 ms: still one action per
    // hold, and one per press of two quick ones.
    void aKeyRepeatingAfter100msActsOncePerPress_data()
    {
        addKeyColumns();
        QTest::addColumn<bool>("engineWindow");
        QTest::newRow("F3") << "pumoSpaceBarNothing" << int(Qt::Key_F3) << 0 << Writes {"F3=1\n"}
                            << Writes {"F3=0\n"} << false;
        QTest::newRow("Space, Stop All Engines") << "pumoSpaceBarStopAll" << int(Qt::Key_Space) << 0
                                                 << Writes {"H", "H"} << Writes {"H", "H"} << false;
        QTest::newRow("engine window, Space, Stop Engine") << "pumoSpaceBarStopEngine" << int(Qt::Key_Space) << 0
                                                           << Writes {"00"} << Writes {"00"} << true;
    }

    void aKeyRepeatingAfter100msActsOncePerPress()
    {
        QFETCH(QString, option);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, first);
        QFETCH(Writes, second);
        QFETCH(bool, engineWindow);
        QVERIFY(input->setRepeat(100, 40));
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TrackForm->findChild<QAction *>(option)->trigger();
        if (engineWindow) {
            QPointer<TEngineForm> window = activeEngineWindow(7);
            QVERIFY(window);
            window->form()->tbSpeed->setFocus();
        } else {
            ui().tbarSpeed->setFocus();
        }
        Writes commands;
        press(Press::Held, key, modifiers, commands);
        QCOMPARE(commands, first);
        press(Press::Twice, key, modifiers, commands);
        QCOMPARE(commands, second + first);
    }

    // With a mouse button held the space bar is no space bar to the windows.
    void theSpaceBarWithAMouseButtonHeldDoesNothing()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        ui().pumoSpaceBarEStopAll->trigger();
        const QPointer<TEngineForm> window = activeEngineWindow(7);
        QVERIFY(window);
        for (QWidget *area :
            {static_cast<QWidget *>(window->form()->Panel1), static_cast<QWidget *>(ui().pnButtons)}) {
            QVERIFY(ActivateForKeys(area->window()));
            ui().tbarSpeed->setFocus();
            window->form()->tbSpeed->setFocus();
            pointTo(area, freePoint(area));
            input->buttonPress(1);
            type(Qt::Key_Space);
            input->buttonRelease(1);
            QVERIFY(input->settle());
            tick(3);
            QCOMPARE(sent(), Writes {});
        }
    }

    // A space bar with a mouse button held does nothing, and leaves nothing
    // behind: each press after it, with the button up, acts (with the bridge
    // on, the press with the button held is announced to the window but
    // never handed on as a space bar).
    void eachSpaceBarActsAfterOneWithAMouseButtonHeld()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        ui().pumoSpaceBarStopEngine->trigger();
        const QPointer<TEngineForm> window = activeEngineWindow(7);
        QVERIFY(window);
        for (QWidget *area :
            {static_cast<QWidget *>(window->form()->Panel1), static_cast<QWidget *>(ui().pnButtons)}) {
            QVERIFY(ActivateForKeys(area->window()));
            ui().tbarSpeed->setFocus();
            window->form()->tbSpeed->setFocus();
            pointTo(area, freePoint(area));
            TrackForm->Timer.setInterval(TickMs);
            input->buttonPress(1);
            type(Qt::Key_Space);
            input->buttonRelease(1);
            QVERIFY(input->settle());
            for (int press = 0; press < 3; ++press) {
                QTest::qWait(300);
                input->click(Qt::Key_Space);
            }
            QVERIFY(input->settle());
            TrackForm->Timer.setInterval(24 * 3600 * 1000);
            tick(3);
            Writes commands;
            for (const QByteArray &write : sent()) {
                if (write != "?TS\n")
                    commands.append(write);
            }
            QCOMPARE(commands, (Writes {"00", "00", "00"}));
        }
    }

    // "Emergency Stop" and "STOP" act on each press of a double click, as on
    // two presses: the window ticks between the two.
    void eachPressOfADoubleClickActs_data() { TrackWindowTest::addPressActingControls(); }

    void eachPressOfADoubleClickActs()
    {
        QFETCH(QString, control);
        QFETCH(Writes, writes);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        auto *widget = TrackForm->findChild<QWidget *>(control);
        pointTo(widget, widget->rect().center());
        QVERIFY2(input->doubleClick(1,
                     [this, &writes] {
                         tick();
                         QCOMPARE(sent(), writes);
                     }),
            "no double click");
        QVERIFY(input->settle());
        tick();
        QCOMPARE(sent(), writes);
    }

    // --- The engine address control ----------------------------------------------------------

    void typedDigitsSendNothingToAnotherEngine()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        // The control has the focus as the window opens.
        QCOMPARE(QApplication::focusWidget(), ui().udEngAddress);
        type(Qt::Key_7);
        type(Qt::Key_Return);
        tick(3);
        QCOMPARE(sent(), Writes {});
        QCOMPARE(ui().udEngAddress->value(), 3);
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("3"));
        // Its arrow keys still step it.
        type(Qt::Key_Up);
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("4"));
        tick();
        QCOMPARE(sent(), (Writes {"E4\n", "Q"}));
    }

    // --- Engine windows ----------------------------------------------------------------------

    // An engine window's space bar does the operating window's space-bar
    // action, once per press.
    void anEngineWindowsSpaceBarActsOncePerPress_data()
    {
        addKeyColumns();
        addSpaceRows();
    }

    void anEngineWindowsSpaceBarActsOncePerPress()
    {
        QFETCH(QString, option);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, first);
        QFETCH(Writes, second);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TrackForm->findChild<QAction *>(option)->trigger();
        const QPointer<TEngineForm> window = activeEngineWindow(7);
        QVERIFY(window);
        // Requests between two ticks are sent once: the calls themselves are counted.
        int spaceBars = 0;
        const TEngFormSpaceBar spaceBarAction = window->OnSpaceBar;
        window->OnSpaceBar = [&spaceBars, spaceBarAction](TEngineForm *sender) {
            ++spaceBars;
            spaceBarAction(sender);
        };
        window->form()->tbSpeed->setFocus();
        Writes commands;
        press(Press::Held, key, modifiers, commands);
        QCOMPARE(commands, first);
        QCOMPARE(spaceBars, 1);
        press(Press::Twice, key, modifiers, commands);
        QCOMPARE(commands, second + first);
        QCOMPARE(spaceBars, 3);
        QCOMPARE(window->form()->tbSpeed->value(), 0);
    }

    // A space bar held right after the keyboard moved from one engine window
    // to another acts once, in the window that has the keyboard.
    void aSpaceBarHeldRightAfterTheKeyboardMovedActsOnce()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        ui().pumoSpaceBarStopAll->trigger();
        const QPointer<TEngineForm> first = activeEngineWindow(7);
        QVERIFY(first);
        const QPointer<TEngineForm> second = activeEngineWindow(8);
        QVERIFY(second);
        second->move(first->frameGeometry().bottomLeft() + QPoint(0, 20));
        QList<int> spaceBars {0, 0};
        for (int n = 0; n < 2; ++n) {
            TEngineForm *window = n == 0 ? first.data() : second.data();
            const TEngFormSpaceBar action = window->OnSpaceBar;
            window->OnSpaceBar = [&spaceBars, n, action](TEngineForm *sender) {
                ++spaceBars[n];
                action(sender);
            };
        }
        // Back and forth, each time held at once in the window just given the keys.
        for (int round = 0; round < 4; ++round) {
            TEngineForm *from = round % 2 == 0 ? first.data() : second.data();
            TEngineForm *to = round % 2 == 0 ? second.data() : first.data();
            QVERIFY(ActivateForKeys(from));
            from->form()->tbSpeed->setFocus();
            QVERIFY(ActivateForKeys(to));
            to->form()->tbSpeed->setFocus();
            const QList<int> before = spaceBars;
            Writes commands;
            press(Press::Held, Qt::Key_Space, 0, commands);
            QCOMPARE(commands, (Writes {"H", "H"}));
            const int index = to == first.data() ? 0 : 1;
            QCOMPARE(spaceBars[index], before[index] + 1);
            QCOMPARE(spaceBars[1 - index], before[1 - index]);
        }
    }

    void anEngineWindowStaysOpenOnEscapeAndEnter()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        const QPointer<TEngineForm> window = activeEngineWindow(7);
        QVERIFY(window);
        window->form()->tbSpeed->setFocus();
        // Neither closes it: it stays in the layout.
        type(Qt::Key_Escape);
        type(Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(TrackForm->EngineWindows, QList<TEngineForm *> {window});
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void thePointerOnTheFreeAreaSelectsNoFunctionButton()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TEngineForm *window = activeEngineWindow(7);
        QVERIFY(window);
        QToolButton *first = window->functionButtons().at(0)->FuncButton;
        QToolButton *second = window->AddFunctionButton(0, -1);
        QWidget *column = window->form()->sbFuncButtonsContents;
        QAction *remove = window->findChild<QAction *>(QStringLiteral("pumoRemoveFunctionButton"));
        QAction *functions = window->popupMenu()->findChild<QMenu *>(QStringLiteral("pumoFuncBtnValues"))->menuAction();
        const QPoint freeArea(column->width() / 2, column->height() - 6);
        QVERIFY(!column->childAt(freeArea));

        pointTo(second, second->rect().center());
        QCOMPARE(window->selectedButton(), second);
        QVERIFY(functions->isEnabled());
        // Back from the button to the free area: no button is selected.
        pointTo(column, freeArea);
        QCOMPARE(window->selectedButton(), nullptr);
        QVERIFY(!functions->isEnabled());
        remove->trigger();
        QVERIFY(first->isVisible());
        QVERIFY(second->isVisible());

        // Over a button, its menu opens with that button selected, and stays so.
        pointTo(first, first->rect().center());
        input->buttonClick(3);
        QTRY_VERIFY(window->popupMenu()->isVisible());
        QCOMPARE(window->selectedButton(), first);
        QVERIFY(functions->isEnabled());
        const WId menuWindow = window->popupMenu()->winId();
        input->click(Qt::Key_Escape);
        QTRY_VERIFY(!window->popupMenu()->isVisible());
        QVERIFY2(input->waitUntilGone(menuWindow), "the closed menu stayed on the screen");
        QVERIFY2(input->settle(), "the window never got the key");
        QCOMPARE(window->selectedButton(), first);
        QVERIFY(window->isVisible());
        tick();
        QCOMPARE(sent(), Writes {});
    }

    // --- The accessory test ----------------------------------------------------------------------

    // Escape held, or pressed twice quickly, during a run cancels the run
    // once; the window stays open and a new run can start.
    void theAccessoryTestsEscapeCancelsOnce_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("held") << true;
        QTest::newRow("pressed twice") << false;
    }

    void theAccessoryTestsEscapeCancelsOnce()
    {
        QFETCH(bool, held);
        QVERIFY(fixture->connectController(Transport::Tcp));
        // The run's waits take real time here, as the operator's do.
        fixture->clock.onSleep = [this](int ms) {
            fixture->serve();
            QThread::msleep(ulong(ms));
        };
        AccessoryTestForm->show();
        QVERIFY(ActivateForKeys(AccessoryTestForm.get()));
        Ui::TAccessoryTestForm &form = *AccessoryTestForm->form();
        form.seStartAddr->setValue(1);
        form.seEndAddr->setValue(512);
        form.seDelayTime->setValue(100);
        form.rbOnOff->setChecked(true);
        form.bbStart->setFocus();
        sent();
        // The keys come while the run goes, inside its wait.
        bool cancelled = false;
        QTimer::singleShot(0, this, [this, held, &cancelled] {
            if (held)
                input->hold(Qt::Key_Escape, 1);
            else
                input->pressTwice(Qt::Key_Escape);
            cancelled = input->settle() && !AccessoryTestForm->Running();
        });
        form.bbStart->click();
        QVERIFY(cancelled);
        const Writes run = sent();
        QVERIFY(!run.isEmpty());
        QCOMPARE(run.first(), QByteArray("!!!"));
        QVERIFY(run.size() < 1 + 2 * 512);
        QVERIFY(AccessoryTestForm->isVisible());
        QVERIFY(form.bbStart->isEnabled());
        QVERIFY(form.bbClose->isEnabled());
        // Nothing more goes out, and the window is not left in a run.
        QVERIFY(input->settle());
        QCOMPARE(sent(), Writes {});
        fixture->clock.onSleep = [this](int) { fixture->serve(); };
        AccessoryTestForm->Close();
    }

    void theAccessoryTestsStartGetsTheKeysBackAfterItsRun()
    {
        QVERIFY(fixture->connectController(Transport::Tcp));
        Ui::TAccessoryTestForm &test = *AccessoryTestForm->form();
        test.seStartAddr->setValue(1);
        test.seEndAddr->setValue(1);
        test.seDelayTime->setValue(100);
        test.rbOnOff->setChecked(true);
        AccessoryTestForm->show();
        QVERIFY(ActivateForKeys(AccessoryTestForm.get()));
        test.bbStart->setFocus();
        sent();
        // Start disables itself while its test runs: afterwards the space bar
        // starts the test again.
        QList<QWidget *> focusAfter;
        for (int press = 0; press < 2; ++press) {
            type(Qt::Key_Space);
            QCOMPARE(sent(), (Writes {"!!!", "AC1=0\n", "AC1=1\n"}));
            focusAfter.append(QApplication::focusWidget());
        }
        QCOMPARE(focusAfter, (QList<QWidget *> {test.bbStart, test.bbStart}));
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestTrackRealDisplay)

#include "test_track_real_display.moc"
