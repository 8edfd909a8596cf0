// The operating window and its engine windows on a real X server: keys
// typed and the pointer moved by the server (XTest), the toolkit's xcb
// platform delivering them as it does a user's keyboard and mouse, and every
// write checked at the link against a scripted controller over loopback.

#include "eng_form.h"
#include "real_display.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "window_fixture.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using TrackWindowTest::Writes;

// Long enough for a key held by a person: the server repeats it.
constexpr int Repeats = 3;

class TestTrackRealDisplay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }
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

    // Held down until it repeats, as a person holding the key.
    void hold(int key, int modifiers = 0)
    {
        QVERIFY2(input->hold(key, Repeats, modifiers), "the key never repeated");
        QVERIFY2(input->settle(), "the window never got the key");
    }

    void pointTo(const QWidget *widget, QPoint local)
    {
        input->moveTo(widget, local);
        QVERIFY2(input->settle(), "the window never got the pointer");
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
        TrackWindowTest::closeUnsaved();
        TrackWindowTest::verifyDialogsAnswered(*fixture);
        input.reset();
        fixture.reset();
    }

    // --- Keys of the operating window ---------------------------------------------------------

    void aFunctionKeyTogglesOncePerPress()
    {
        openWithEngine("ES:3:0:4:0:0:0:0:Y:0"); // F3 on
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
        type(Qt::Key_F3);
        tick(3);
        QCOMPARE(sent(), Writes {"F3=0\n"});
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 3);
        hold(Qt::Key_F3);
        tick(3);
        QCOMPARE(sent(), Writes {"F3=1\n"});
        QCOMPARE(TTrackForm::Tag(ui().pnF3), 35);
    }

    void theSpaceBarAndAltKeysActOncePerPress_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Writes>("writes");
        QTest::newRow("Space, Stop Engine") << "pumoSpaceBarStopEngine" << int(Qt::Key_Space) << 0 << Writes {"00"};
        QTest::newRow("Space, Stop All Engines")
            << "pumoSpaceBarStopAll" << int(Qt::Key_Space) << 0 << Writes {"H", "H"};
        QTest::newRow("Alt+A") << "pumoSpaceBarNothing" << int(Qt::Key_A) << int(Qt::AltModifier) << Writes {"H", "H"};
        QTest::newRow("Alt+E") << "pumoSpaceBarNothing" << int(Qt::Key_E) << int(Qt::AltModifier) << Writes {"!", "!"};
        QTest::newRow("Alt+R") << "pumoSpaceBarNothing" << int(Qt::Key_R) << int(Qt::AltModifier) << Writes {"X", "X"};
    }

    void theSpaceBarAndAltKeysActOncePerPress()
    {
        QFETCH(QString, option);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Writes, writes);
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        TrackForm->findChild<QAction *>(option)->trigger();
        // Aimed at a focused button: the window takes the key, the button never does.
        int clicks = 0;
        connect(ui().btnAddEngine, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        ui().btnAddEngine->setFocus();
        type(key, modifiers);
        tick(3);
        QCOMPARE(sent(), writes);
        hold(key, modifiers);
        tick(3);
        QCOMPARE(sent(), writes);
        QCOMPARE(clicks, 0);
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

    void anEngineWindowTakesTheSpaceBarOncePerPress()
    {
        openWithEngine();
        if (QTest::currentTestFailed())
            return;
        ui().pumoSpaceBarStopAll->trigger();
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
        type(Qt::Key_Space);
        tick();
        QCOMPARE(sent(), (Writes {"H", "H"}));
        QCOMPARE(spaceBars, 1);
        hold(Qt::Key_Space);
        tick();
        QCOMPARE(sent(), (Writes {"H", "H"}));
        QCOMPARE(spaceBars, 2);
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
        type(Qt::Key_Escape);
        QTRY_VERIFY(!window->popupMenu()->isVisible());
        QCOMPARE(window->selectedButton(), first);
        QVERIFY(window->isVisible());
        tick();
        QCOMPARE(sent(), Writes {});
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestTrackRealDisplay)

#include "test_track_real_display.moc"
