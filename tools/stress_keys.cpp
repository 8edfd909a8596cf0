// A stress run of the keys, by hand: the operating window and three engine
// windows on a virtual X server of their own, with the toolkit's
// accessibility bridge on (as a screen reader turns it on) and busy
// processes beside them, keys held and tapped through the server (XTest) at
// its own repeat pace, every command checked at the link. It prints how
// many of the sequences acted other than once per press:
//   - holds of the space bar right after the keyboard moved to the next
//     engine window ("Stop All Engines": one action a hold);
//   - a hold of F1, F7, Alt+A or Alt+E in the operating window, then, once
//     the wire is quiet, a tap of the same key (two actions).
// Environment: BRAKMOR_STRESS_HOLDS and BRAKMOR_STRESS_TAPS (200 each),
// BRAKMOR_STRESS_LOAD (busy processes, 12), BRAKMOR_STRESS_BRIDGE=0 for a
// run without the bridge. Exit status 0 when every sequence acted right, 2
// when one did not, 1 when it could not run.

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
#include <QPointer>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TrackWindowTest::Writes;

constexpr int TickMs = 50;
// As an operator: held 1.2 s, the wire quiet after 0.8 s, a tap 60 ms down.
constexpr int HoldMs = 1200;
constexpr int QuietMs = 800;
constexpr int TapMs = 60;

int setting(const char *name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= 0 ? number : fallback;
}

// Busy processes, each a child of this one that ends with it.
class Load
{
public:
    explicit Load(int count)
    {
        const pid_t parent = getpid();
        for (int n = 0; n < count; ++n) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(1);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                children.push_back(pid);
        }
    }
    ~Load()
    {
        for (pid_t pid : children)
            kill(pid, SIGKILL);
        for (pid_t pid : children)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> children;
};

class StressKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }

    // Every command since the last call, the status queries left out: the
    // window's own timer is held and the window ticks until its queue is empty.
    Writes drain()
    {
        if (!input->settle())
            std::printf("the window never got the keys\n");
        TrackForm->Timer.setInterval(24 * 3600 * 1000);
        tick(3);
        Writes commands;
        for (const QByteArray &write : TrackWindowTest::takeWrites(*fixture)) {
            if (write != "?TS\n")
                commands.append(write);
        }
        TrackForm->Timer.setInterval(TickMs);
        return commands;
    }

    void down(int key, int modifiers)
    {
        for (int modifier : modifierKeys(modifiers))
            input->press(modifier);
        input->press(key);
    }

    void up(int key, int modifiers)
    {
        input->release(key);
        for (int modifier : modifierKeys(modifiers))
            input->release(modifier);
    }

    TEngineForm *engineWindow(TEngineAddress address, QPoint at)
    {
        TEngineForm *window = TrackForm->CreateEngineWindow(address, QString::number(address));
        window->setTimerEnabled(false);
        window->move(at);
        if (!ActivateForKeys(window))
            return nullptr;
        // Its query out, so that the next window's finds a free slot.
        tick();
        TrackWindowTest::takeWrites(*fixture);
        return window;
    }

private slots:
    void run()
    {
        const int holds = setting("BRAKMOR_STRESS_HOLDS", 200);
        const int taps = setting("BRAKMOR_STRESS_TAPS", 200);
        const int busy = setting("BRAKMOR_STRESS_LOAD", 12);
        fixture = std::make_unique<WindowFixture>();
        input = std::make_unique<XTestInput>();
        QVERIFY(input->open());
        input->moveTo(QPoint(0, 0));
        TrackWindowTest::openWindow(*fixture);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ActivateForKeys(TrackForm.get()));
        tick();
        TrackWindowTest::replyLine(*fixture, "ES:3:0:0:0:0:0:0:Y:0");
        ui().pumoSpaceBarStopAll->trigger();
        QList<QPointer<TEngineForm>> windows;
        QList<int> spaceBars;
        const QPoint right = TrackForm->frameGeometry().topRight() + QPoint(20, 0);
        for (int n = 0; n < 3; ++n) {
            TEngineForm *window = engineWindow(TEngineAddress(7 + n), right + QPoint(0, 220 * n));
            QVERIFY(window);
            windows.append(window);
            spaceBars.append(0);
            const TEngFormSpaceBar action = window->OnSpaceBar;
            window->OnSpaceBar = [&spaceBars, n, action](TEngineForm *sender) {
                ++spaceBars[n];
                action(sender);
            };
        }
        TrackForm->Timer.setInterval(TickMs);
        drain();

        std::printf("accessibility bridge %s, %d busy processes, holds of %d ms at the server's repeat pace\n",
            AccessibilityBridge::current() ? "on" : "off", busy, HoldMs);
        std::fflush(stdout);
        const Load load(busy);

        // Holds right after the keyboard moved.
        int wrongHolds = 0;
        for (int round = 0; round < holds; ++round) {
            const int to = round % 3;
            if (!ActivateForKeys(windows[to])) {
                std::printf("hold %d: the engine window never got the keyboard\n", round);
                ++wrongHolds;
                continue;
            }
            windows[to]->form()->tbSpeed->setFocus();
            const QList<int> before = spaceBars;
            QTest::qWait(100);
            down(Qt::Key_Space, 0);
            QTest::qWait(HoldMs);
            up(Qt::Key_Space, 0);
            const Writes sent = drain();
            QList<int> acted;
            for (int n = 0; n < 3; ++n)
                acted.append(spaceBars[n] - before[n]);
            const bool right = acted[to] == 1 && acted[(to + 1) % 3] == 0 && acted[(to + 2) % 3] == 0
                && sent == Writes {"H", "H"};
            if (!right) {
                ++wrongHolds;
                std::printf("hold %d in engine window %d: acted %d times (%d writes)\n", round, to, int(acted[to]),
                    int(sent.size()));
            }
        }
        std::printf("holds after the keyboard moved: %d of %d wrong\n", wrongHolds, holds);
        std::fflush(stdout);

        // A hold, then a tap once the wire is quiet.
        struct Key
        {
            const char *name;
            int key;
            int modifiers;
            QByteArray write; // each action's first write
            int writesPerAction;
        };
        const Key keys[] = {{"F1", Qt::Key_F1, 0, "F1=", 1}, {"F7", Qt::Key_F7, 0, "F7=", 1},
            {"Alt+A", Qt::Key_A, Qt::AltModifier, "H", 2}, {"Alt+E", Qt::Key_E, Qt::AltModifier, "!", 2}};
        QVERIFY(ActivateForKeys(TrackForm.get()));
        ui().tbarSpeed->setFocus();
        int wrongTaps = 0;
        for (int round = 0; round < taps; ++round) {
            const Key &key = keys[round % 4];
            if (!TrackForm->isActiveWindow() && !ActivateForKeys(TrackForm.get())) {
                std::printf("tap %d: the operating window never got the keyboard\n", round);
                ++wrongTaps;
                continue;
            }
            QTest::qWait(100);
            down(key.key, key.modifiers);
            QTest::qWait(HoldMs);
            up(key.key, key.modifiers);
            QTest::qWait(QuietMs);
            down(key.key, key.modifiers);
            QTest::qWait(TapMs);
            up(key.key, key.modifiers);
            int actions = 0;
            for (const QByteArray &write : drain()) {
                if (write.startsWith(key.write))
                    ++actions;
            }
            actions /= key.writesPerAction;
            if (actions != 2) {
                ++wrongTaps;
                std::printf("hold and tap %d of %s: acted %d times\n", round, key.name, actions);
            }
        }
        std::printf("holds then taps: %d of %d wrong\n", wrongTaps, taps);
        std::fflush(stdout);
        TrackForm->Timer.setInterval(24 * 3600 * 1000);
        TrackWindowTest::closeUnsaved();
        if (wrongHolds + wrongTaps > 0)
            QFAIL("a sequence acted other than once per press");
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> arguments(argv, argv + argc);
    char bridge[] = "--accessibility-bridge";
    if (qgetenv("BRAKMOR_STRESS_BRIDGE") != "0")
        arguments.push_back(bridge);
    arguments.push_back(nullptr);
    // A run takes longer than the test library gives a test function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    int count = int(arguments.size()) - 1;
    const int result = RunOnVirtualDisplay(count, arguments.data(), []() -> QObject * { return new StressKeys; });
    return result == 0 ? 0 : 2;
}

#include "stress_keys.moc"
