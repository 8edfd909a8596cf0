// Train safety of the operating window: the panel on three engines and two
// engine windows against a scripted controller that keeps each engine's
// speed and functions as the commands leave them. Every speed, direction,
// function and volume command must reach the engine it was meant for, and
// every stop request must reach the wire within one tick, or at once while
// no tick runs (a tool window is open). Engine windows are driven through
// the window system, so modality applies to them as it does for a user.

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "controller_replies.h"
#include "eng_form.h"
#include "track_board.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "vol_unit.h"
#include "window_fixture.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <map>
#include <memory>

using Common::ModalResult;
using Link::FunctionBitMask;
using Link::FunctionGroups;
using Track::BroadcastAction;

namespace {

// The controller's side: what each engine does, as the commands in their
// order leave it. "Q" answers with the selected engine's status as it is at
// that moment, so a status asked for before a command shows the engine
// without it.
struct ModelController
{
    struct Engine
    {
        int speed = 0;
        bool reverse = false;
        std::array<std::uint8_t, 4> groups {};
        int volume = 0;
    };
    int selected = 0;
    std::map<int, Engine> engines;

    QByteArray answer(const QByteArray &command)
    {
        if (command == "?VER")
            return QByteArray(WindowFixture::DefaultVersion) + '\n';
        if (command == "?CST")
            return QByteArray(WindowFixture::DefaultSettings) + '\n';
        if (command == "!" || command == "H" || command == "X") {
            for (auto &[address, engine] : engines) {
                engine.speed = 0;
                if (command == "X")
                    engine.groups = {};
            }
            return {};
        }
        if (command.startsWith('E')) {
            selected = command.mid(1).toInt();
            return {};
        }
        if (selected == 0)
            return {};
        Engine &engine = engines[selected];
        if (command == ">" || command == "<")
            engine.reverse = command == "<";
        else if (command == "0")
            engine.speed = 0;
        else if (command.startsWith('S'))
            engine.speed = command.mid(1).toInt();
        else if (command.startsWith("FV="))
            engine.volume = command.mid(3).toInt();
        else if (command.startsWith('F') && command.contains('='))
            switchFunction(engine, command.mid(1, command.indexOf('=') - 1).toInt(), command.endsWith("=1"));
        else if (command == "Q")
            return status(selected, engine);
        return {};
    }

    static void switchFunction(Engine &engine, int function, bool on)
    {
        for (std::size_t group = 0; group < FunctionGroups.size(); ++group) {
            if (function < FunctionGroups[group].first || function > FunctionGroups[group].last)
                continue;
            const std::uint8_t bit = FunctionBitMask[std::size_t(function)];
            engine.groups[group] = on ? engine.groups[group] | bit : engine.groups[group] & ~bit;
        }
    }

    static QByteArray status(int address, const Engine &engine)
    {
        QByteArray line = "ES:" + QByteArray::number(address) + ':'
            + QByteArray::number(engine.reverse ? -engine.speed : engine.speed);
        for (const std::uint8_t group : engine.groups)
            line += ':' + QByteArray::number(group);
        return line + ':' + QByteArray::number(engine.volume) + ":Y:0\n";
    }
};

// One command on the wire, split as the controller splits the byte stream,
// with the engine the controller had selected when it arrived (0 for none)
// and the write it came in.
struct WireCommand
{
    int engine = 0;
    QByteArray text;
    qsizetype write = 0;
};

bool singleCharacter(char c)
{
    return QByteArrayView("Z><!HX0QJY+-").contains(c);
}

QList<WireCommand> wireCommands(const QByteArrayList &writes)
{
    QList<WireCommand> commands;
    int selected = 0;
    QByteArray pending;
    qsizetype pendingWrite = 0;
    for (qsizetype w = 0; w < writes.size(); ++w) {
        for (const char c : writes[w]) {
            if (pending.isEmpty())
                pendingWrite = w;
            if (pending.isEmpty() && singleCharacter(c)) {
                commands.append({selected, QByteArray(1, c), w});
                continue;
            }
            if (c != '\n') {
                pending += c;
                continue;
            }
            if (pending.startsWith('E') && pending.size() > 1)
                selected = pending.mid(1).toInt();
            else
                commands.append({selected, pending, pendingWrite});
            pending.clear();
        }
    }
    return commands;
}

// Broadcasts and track power name no engine.
bool forAllEngines(const QByteArray &text)
{
    return text == "!" || text == "H" || text == "X" || text.startsWith("PA") || text.startsWith("PB");
}

// Speed, direction, function and volume commands name no engine either:
// they act on the one selected.
bool forTheSelectedEngine(const QByteArray &text)
{
    return text == ">" || text == "<" || text == "0" || (text.startsWith('S') && text.size() > 1)
        || (text.startsWith('F') && text.contains('='));
}

// "3: >> S5 00 | 7: F1=1 | all: !!": per engine what its speed, direction,
// function and volume commands were, in order ("?" for those that came
// before any selection), then what went to all engines. A pair of single
// characters shows as one word.
QString summary(const QList<WireCommand> &commands)
{
    std::map<int, QStringList> perEngine;
    QStringList all;
    const auto append = [](QStringList &words, const QByteArray &text) {
        if (text.size() == 1 && !words.isEmpty() && words.last() == QLatin1String(text))
            words.last() += QLatin1String(text);
        else
            words.append(QString::fromLatin1(text));
    };
    for (const WireCommand &command : commands) {
        if (forAllEngines(command.text))
            append(all, command.text);
        else if (forTheSelectedEngine(command.text))
            append(perEngine[command.engine], command.text);
    }
    QStringList parts;
    for (const auto &[engine, words] : perEngine)
        parts.append((engine == 0 ? QStringLiteral("?") : QString::number(engine)) + QStringLiteral(": ")
            + words.join(QLatin1Char(' ')));
    if (!all.isEmpty())
        parts.append(QStringLiteral("all: ") + all.join(QLatin1Char(' ')));
    return parts.join(QStringLiteral(" | "));
}

QPoint centreIn(QWidget *control)
{
    return control->mapTo(control->window(), control->rect().center());
}

// A press and release, and a key, as the window system delivers them: a
// window that a modal window blocks gets neither.
void clickThroughWindowSystem(QWidget *control)
{
    QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, {}, centreIn(control));
}

void pressThroughWindowSystem(QWidget *control)
{
    QTest::mousePress(control->window()->windowHandle(), Qt::LeftButton, {}, centreIn(control));
    QTest::mouseRelease(control->window()->windowHandle(), Qt::LeftButton, {}, centreIn(control));
}

void keyThroughWindowSystem(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

class TestTrackSafety : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::shared_ptr<ModelController> model;
    std::map<int, TEngineForm *> engineWindows; // by address
    std::map<int, QPushButton *> engineButtons; // by address
    // A tick for a caller that waits for a slot, as the window's timer
    // would run one; the tests' own ticks are the steps "tick".
    QTimer waitBreaker;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }

    void tick() { TrackWindowTest::tickWindow(*fixture); }

    // The window shown with engine 3 ready in the panel, engine buttons for
    // 3, 4 and 5, and engine windows for 7 (buttons F1, F2) and 8 (F5, F6),
    // each window's status in. The windows' own timers are left to the steps.
    void openLayout()
    {
        model = std::make_shared<ModelController>();
        TrackWindowTest::openWindow(*fixture, Transport::Tcp,
            [model = model](const QByteArray &command) { return model->answer(command); });
        if (QTest::currentTestFailed())
            return;
        VolumeForm->Timer.setInterval(24 * 3600 * 1000);
        for (int address : {3, 4, 5})
            engineButtons[address] = TrackForm->CreateEngineButton(QString::number(address), address);
        TrackForm->ArrangeEngineButtons();
        const std::map<int, QStringList> functions {{7, {QStringLiteral("F1"), QStringLiteral("F2")}},
            {8, {QStringLiteral("F5"), QStringLiteral("F6")}}};
        int left = 20;
        for (const auto &[address, captions] : functions) {
            TEngineForm *window
                = TrackForm->CreateEngineWindow(TEngineAddress(address), QString::number(address));
            window->setTimerEnabled(false);
            window->move(left, 20);
            left += 200;
            window->functionButtons().front()->FuncButton->setText(captions[0]);
            window->AddFunctionButton(0, -1)->setText(captions[1]);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            engineWindows[address] = window;
            tick();
        }
        // Selection and query of engine 3, then the three statuses read.
        for (int n = 0; n < 3; ++n)
            tick();
        QVERIFY(ui().tbarSpeed->isEnabled());
        QVERIFY(!TrackForm->Tick.SlotsFull());
        waitBreaker.setInterval(0);
        connect(&waitBreaker, &QTimer::timeout, this, [this] {
            if (TrackForm->Tick.WaitingCount() > 0 && TrackForm->Timer.isActive()
                && !TrackForm->Tick.InTick())
                tick();
        });
        waitBreaker.start();
    }

    QToolButton *functionButton(int address, const QString &caption)
    {
        for (const auto &info : engineWindows.at(address)->functionButtons())
            if (info->FuncButton->text() == caption)
                return info->FuncButton;
        return nullptr;
    }

    // The commands of the writes from mark on, each with the engine the
    // controller had selected for it after everything written before.
    QList<WireCommand> commandsSince(qsizetype mark) const
    {
        QList<WireCommand> since;
        for (const WireCommand &command : wireCommands(fixture->recorder.sends))
            if (command.write >= mark)
                since.append(command);
        return since;
    }

    // What a stop request must have put on the wire since mark.
    void verifyStopSent(qsizetype mark, int engine, const QByteArray &text, const QString &step)
    {
        const QList<WireCommand> since = commandsSince(mark);
        // Two writes of one character, or one text of two.
        int found = 0;
        for (const WireCommand &command : since)
            if (command.text == text && (engine < 0 || command.engine == engine))
                ++found;
        const int wanted = text.size() == 1 ? 2 : 1;
        QVERIFY2(found >= wanted,
            qPrintable(step + QStringLiteral(": the stop did not reach the wire in time; sent meanwhile: ")
                + summary(since)));
    }

    // A stop request: sent at once when no tick runs, else within one tick.
    void afterStop(qsizetype mark, int engine, const QByteArray &text, const QString &step)
    {
        if (TrackForm->Timer.isActive())
            tick();
        else
            fixture->serve();
        verifyStopSent(mark, engine, text, step);
    }

    // "estop", "stopall", "power" or "engine" under "Space Bar Option".
    void chooseSpaceOption(const QString &option)
    {
        const std::map<QString, QAction *> items {{QStringLiteral("estop"), ui().pumoSpaceBarEStopAll},
            {QStringLiteral("stopall"), ui().pumoSpaceBarStopAll},
            {QStringLiteral("power"), ui().pumoSpaceBarPowerOff},
            {QStringLiteral("engine"), ui().pumoSpaceBarStopEngine}};
        items.at(option)->trigger();
    }

    void spaceStopSent(qsizetype mark, const QString &step)
    {
        if (ui().pumoSpaceBarEStopAll->isChecked())
            afterStop(mark, -1, "!", step);
        else if (ui().pumoSpaceBarStopAll->isChecked())
            afterStop(mark, -1, "H", step);
        else if (ui().pumoSpaceBarPowerOff->isChecked())
            afterStop(mark, -1, "PB0", step);
        else if (ui().pumoSpaceBarStopEngine->isChecked())
            afterStop(mark, -1, "0", step);
    }

    // Shows a tool window as the operating window does (modally) and runs
    // the steps while it is open, then closes it.
    void insideToolWindow(const QString &tool, const QStringList &steps)
    {
        bool ran = false;
        TForm *window = tool == QLatin1String("vol") ? static_cast<TForm *>(VolumeForm.get())
            : tool == QLatin1String("acc")           ? static_cast<TForm *>(AccessoryTestForm.get())
                                                     : static_cast<TForm *>(BrakmorPacketForm.get());
        QTimer::singleShot(0, this, [&] {
            // Closed whatever the steps did, so a failing step cannot leave the test waiting.
            ran = window->isVisible();
            if (ran)
                run(steps);
            window->Close(tool == QLatin1String("vol") ? ModalResult::Ok : ModalResult::Cancel);
        });
        if (tool == QLatin1String("vol"))
            TrackForm->pumoSetVolumeClick();
        else if (tool == QLatin1String("acc"))
            TrackForm->board()->pumuAccessoryTestsClick();
        else
            TrackForm->board()->pumoAddDCCPacketControlClick();
        QVERIFY2(ran, qPrintable(tool));
    }

    void step(const QString &step)
    {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QString verb = parts[0];
        const int n = parts.size() > 1 ? parts[1].toInt() : 0;
        const qsizetype mark = fixture->recorder.sends.size();
        if (verb == QLatin1String("tick")) {
            QVERIFY2(TrackForm->Timer.isActive(), "no tick runs here");
            tick();
        } else if (verb == QLatin1String("choose")) {
            QTest::mouseClick(engineButtons.at(n), Qt::LeftButton);
        } else if (verb == QLatin1String("pf")) {
            QTest::keyClick(ui().tbarSpeed, Qt::Key(Qt::Key_F1 + n - 1));
        } else if (verb == QLatin1String("pspeed")) {
            ui().tbarSpeed->setValue(n);
        } else if (verb == QLatin1String("pstop")) {
            QTest::mousePress(ui().pnEngStop, Qt::LeftButton);
            afterStop(mark, ui().udEngAddress->value(), "0", step);
        } else if (verb == QLatin1String("estop")) {
            QTest::mousePress(ui().btnEmergencyStop, Qt::LeftButton);
            afterStop(mark, -1, "!", step);
        } else if (verb == QLatin1String("stopall")) {
            ui().pumoStopAll->trigger();
            afterStop(mark, -1, "H", step);
        } else if (verb == QLatin1String("reset")) {
            ui().pumoDCCReset->trigger();
            afterStop(mark, -1, "X", step);
        } else if (verb == QLatin1String("opt")) {
            chooseSpaceOption(parts[1]);
        } else if (verb == QLatin1String("vol")) {
            VolumeForm->SetVolume(n);
            VolumeForm->TimerTimer();
        } else if (verb.startsWith(QLatin1Char('w'))) {
            engineWindowStep(step, verb, parts.value(1), mark);
        } else if (verb == QLatin1String("blocked")) {
            // The operating window under a tool window takes no input.
            clickThroughWindowSystem(ui().btnEmergencyStop);
            QCOMPARE(fixture->recorder.sends.size(), mark);
            QCOMPARE(TrackForm->Tick.PendingAction, BroadcastAction::None);
        } else if (verb == QLatin1String("ready")) {
            QCOMPARE(ui().udEngAddress->value(), n);
            QVERIFY2(ui().tbarSpeed->isEnabled(), qPrintable(step));
            QVERIFY2(ui().pnF3->isEnabled(), qPrintable(step));
        } else if (verb == QLatin1String("on") || verb == QLatin1String("off")) {
            const bool on
                = TTrackForm::Tag(TrackForm->FunctionPanels[std::size_t(n)]) >= TTrackForm::FunctionOnFlag;
            QVERIFY2(on == (verb == QLatin1String("on")), qPrintable(step));
        } else if (verb == QLatin1String("bar")) {
            QCOMPARE(ui().tbarSpeed->value(), n);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // "w7f:F1" clicks a function button, "w7speed:5" moves the bar and runs
    // the window's timer, "w7stop" presses Stop, "w7space" the space bar;
    // "wt" runs both windows' timers.
    void engineWindowStep(const QString &step, const QString &verb, const QString &argument, qsizetype mark)
    {
        if (verb == QLatin1String("wt")) {
            for (const auto &[address, window] : engineWindows)
                window->Timer1Timer();
            return;
        }
        const int address = verb.mid(1, 1).toInt();
        TEngineForm *window = engineWindows.at(address);
        const QString action = verb.mid(2);
        if (action == QLatin1String("f")) {
            QToolButton *button = functionButton(address, argument);
            QVERIFY2(button, qPrintable(step));
            clickThroughWindowSystem(button);
        } else if (action == QLatin1String("speed")) {
            window->form()->tbSpeed->setValue(-argument.toInt());
            window->Timer1Timer();
        } else if (action == QLatin1String("stop")) {
            QVERIFY2(window->form()->sbStop->isEnabled(), qPrintable(step + QStringLiteral(": not running")));
            pressThroughWindowSystem(window->form()->sbStop);
            window->Timer1Timer();
            afterStop(mark, address, "0", step);
        } else if (action == QLatin1String("space")) {
            keyThroughWindowSystem(window, Qt::Key_Space);
            spaceStopSent(mark, step);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // Steps separated by spaces; "vol(", "acc(" and "pkt(" open the volume
    // window, the accessory test or the packet editor until ")".
    void run(const QStringList &steps)
    {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString &each = steps[i];
            if (each.endsWith(QLatin1Char('('))) {
                QStringList inner;
                int depth = 1;
                for (++i; i < steps.size(); ++i) {
                    depth += steps[i].endsWith(QLatin1Char('(')) ? 1
                        : steps[i] == QLatin1String(")")         ? -1
                                                                 : 0;
                    if (depth == 0)
                        break;
                    inner.append(steps[i]);
                }
                insideToolWindow(each.chopped(1), inner);
            } else {
                step(each);
            }
            if (QTest::currentTestFailed())
                return;
        }
    }

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }

    void cleanup()
    {
        waitBreaker.stop();
        waitBreaker.disconnect();
        for (TForm *tool : std::initializer_list<TForm *> {
                 VolumeForm.existing(), AccessoryTestForm.existing(), BrakmorPacketForm.existing()})
            if (tool && tool->isVisible())
                tool->Close();
        TrackWindowTest::closeUnsaved();
        if (TrackForm) {
            qDeleteAll(TrackForm->EngineButtons);
            TrackForm->EngineButtons.clear();
        }
        engineWindows.clear();
        engineButtons.clear();
        fixture.reset();
    }

    // Steps: "choose:N" an engine button, "pf:N" the key FN, "pspeed:N" the
    // panel's bar, "pstop" its STOP tile, "estop", "stopall", "reset" the
    // operating window's requests, "opt:..." the space-bar option; "w7..."
    // and "w8..." the engine windows (engineWindowStep); "vol:N" the volume
    // slider; "tick"; "vol(", "acc(", "pkt(" ... ")" a tool window open.
    // Checks: "ready:N" the panel drives engine N, "on:N"/"off:N" how
    // function N shows, "bar:N" the panel's bar, "blocked" the operating
    // window takes no input. Every stop step checks its own timing. The wire
    // column: per engine, its speed, direction, function and volume
    // commands in order (summary()).
    void everyCommandReachesItsEngine_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("wire");
        const struct
        {
            const char *name;
            const char *steps;
            const char *wire;
        } rows[] = {
            {"an engine window sends before the panel's new engine is selected",
                "choose:4 w7f:F1 tick tick tick ready:4 pf:3 tick", "4: F3=1 | 7: F1=1"},
            {"the volume goes to the panel's engine after engine-window clicks",
                "w7f:F1 tick vol( w7f:F1 w7f:F2 w8f:F5 vol:99 w7f:F1 vol:98 ) tick",
                "3: FV=99 FV=98 | 7: F1=1 F1=0 F2=1 F1=1 | 8: F5=1"},
            {"a function switched right after choosing an engine stays on",
                "choose:4 pf:3 tick on:3 tick tick ready:4 on:3 pf:3 tick tick tick off:3", "4: F3=1 F3=0"},
            {"a stop pressed while the engine's status is awaited stays a stop",
                "pspeed:5 tick choose:4 tick tick ready:4 pspeed:6 tick choose:3 pstop tick ready:3 bar:0",
                "3: >> S5 00 | 4: >> S6"},
            {"a reset right after a query leaves the functions off",
                "choose:4 pf:3 tick tick tick ready:4 on:3 choose:3 choose:4 tick reset tick tick off:3",
                "4: F3=1 | all: XX"},
            {"the panel and two engine windows in turn",
                "w7speed:5 w8f:F5 tick pspeed:2 pf:4 tick choose:5 w8speed:3 tick w7f:F2 tick tick ready:5 "
                "pspeed:-4 pf:4 tick w8f:F6 tick",
                "3: F4=1 >> S2 | 5: F4=1 << S4 | 7: >> S5 F2=1 | 8: F5=1 >> S3 F6=1"},
            {"an engine window's stop button in the volume window",
                "w7speed:5 tick vol( blocked w7stop w8speed:2 ) tick", "7: >> S5 00 | 8: >> S2"},
            {"an engine window's stop button in the accessory test",
                "w8speed:4 tick acc( blocked w8stop ) tick", "8: >> S4 00"},
            {"an engine window's stop button in the packet editor",
                "w8speed:4 tick pkt( blocked w7speed:1 tick w8stop ) tick", "7: >> S1 | 8: >> S4 00"},
            {"the space bar's emergency stop in the volume window",
                "opt:estop w7speed:5 tick vol( w8space wt ) tick", "7: >> S5 00 | all: !!"},
            {"the space bar's stop all in the accessory test",
                "opt:stopall w8speed:2 tick acc( w7space wt ) tick", "8: >> S2 00 | all: HH"},
            {"the space bar's power off in the volume window", "opt:power vol( w7space ) tick",
                "all: PA0 PB0"},
            {"the space bar's engine stop in the volume window",
                "opt:engine pspeed:3 tick vol( w8space ) tick", "3: >> S3 00"},
            {"the operating window's stops while a tool window is open",
                "w7speed:5 tick vol( stopall wt estop reset ) acc( estop ) tick",
                "7: >> S5 00 | all: HH !! XX !!"},
            {"stops with a tick running",
                "w7speed:5 w8speed:6 tick pspeed:7 tick estop wt tick w8speed:1 tick w8stop opt:power "
                "w7space",
                "3: >> S7 | 7: >> S5 00 | 8: >> S6 00 >> S1 00 | all: !! PA0 PB0"},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.steps) << QString::fromLatin1(row.wire);
    }

    void everyCommandReachesItsEngine()
    {
        QFETCH(QString, steps);
        QFETCH(QString, wire);
        openLayout();
        if (QTest::currentTestFailed())
            return;
        const qsizetype start = fixture->recorder.sends.size();
        run(steps.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(summary(commandsSince(start)), wire);
    }
};

} // namespace

QTEST_MAIN(TestTrackSafety)
#include "test_track_safety.moc"
