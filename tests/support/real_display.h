#pragma once

// What a user's desktop delivers, for the tests that must see it: a virtual
// X server of the test's own (Xvfb), the toolkit's xcb platform on it, and
// key and pointer events made by the X server itself (XTest), so that they
// reach the program as a real keyboard's and mouse's do: with the toolkit's
// shortcut questions, its own enter and leave events between a child and its
// parent, and its focus handling. Nothing here is faked inside the toolkit.
//
// Each real-display test runs twice (two CTest entries of one executable):
// plainly, with no session bus at all, and with the toolkit's accessibility
// bridge on (argument --accessibility-bridge), as a screen reader, a
// magnifier or an on-screen keyboard turns it on: a D-Bus session bus of the
// test's own, the AT-SPI bus and registry on it, and a key listener that
// registers with the registry, so the toolkit hands every key to the
// registry and re-posts it to the window only when the registry answers.

#include <QList>
#include <QPoint>
#include <QString>
#include <qwindowdefs.h>

#include <functional>
#include <memory>
#include <sys/types.h>

class QObject;
class QWidget;

// A private Xvfb: it picks a free display number itself (-displayfd), takes
// no TCP connections, and is stopped (and waited for) on destruction.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    bool running() const { return pid > 0 && !displayName.isEmpty(); }
    // ":<number>", the value for DISPLAY.
    QString name() const { return displayName; }
    // Why it is not running.
    QString error() const { return failure; }
    // The server's process, a child of this one.
    pid_t processId() const { return pid; }

private:
    pid_t pid = -1;
    QString displayName;
    QString failure;
};

// The accessibility bridge of a run that has it on: a private D-Bus session
// bus (its address in DBUS_SESSION_BUS_ADDRESS, the toolkit told to keep its
// bridge on), the AT-SPI bus launcher and registry that the bus starts on
// demand, and the key listener (brakmor-key-listener). Every process it
// starts is in one process group of its own, which the destructor ends and
// waits for; a watchman process ends the group too if the test itself dies.
class AccessibilityBridge
{
public:
    // display: the DISPLAY of the virtual X server the registry is to use.
    explicit AccessibilityBridge(const QString &display);
    ~AccessibilityBridge();

    AccessibilityBridge(const AccessibilityBridge &) = delete;
    AccessibilityBridge &operator=(const AccessibilityBridge &) = delete;

    bool running() const { return failure.isEmpty(); }
    QString error() const { return failure; }

    // The key events (presses and releases, of any application) the
    // listener has heard through the registry so far.
    int keysHeard();

    // The bridge of this run; nullptr in a run without it.
    static AccessibilityBridge *current();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    QString failure;
};

// Keys and the pointer, pressed and moved by the X server for the program.
// Each call returns once the X server has taken the event; settle() then
// waits until the toolkit has handled everything sent so far. Keys repeat
// at the server's own pace (Xvfb's default: after 660 ms, every 40 ms), as
// on a user's desktop.
class XTestInput
{
public:
    XTestInput();
    ~XTestInput();

    XTestInput(const XTestInput &) = delete;
    XTestInput &operator=(const XTestInput &) = delete;

    bool open() const;

    // One press and release of key (a Qt::Key: letters, digits, F1 to F12,
    // Space, Escape, Return, Up, Down) with the given modifiers held
    // (Shift, Control, Alt), as a person types it.
    void click(int key, int modifiers = 0);
    void press(int key);
    void release(int key);

    // The pointer to a point of the screen, in one jump.
    void moveTo(QPoint global);
    // The centre of a widget, or a point of it.
    void moveTo(const QWidget *widget);
    void moveTo(const QWidget *widget, QPoint local);
    // A press and release of a mouse button (1 left, 2 middle, 3 right)
    // where the pointer is.
    void buttonClick(int button);
    void buttonPress(int button);
    void buttonRelease(int button);
    // Two clicks of a button in quick succession, as a person double-clicks:
    // the toolkit delivers the second press as a double click. Between the
    // two, between() runs (a test lets the window's tick send what the first
    // press asked for) once the events of the first click are handled. False
    // when the toolkit saw no double click (the two came too far apart).
    bool doubleClick(int button, const std::function<void()> &between = {});

    // Waits (at most a few seconds) until the toolkit has taken every event
    // sent so far: a key the program never uses is typed after them, and the
    // X server delivers events in order. False when it never arrived (the
    // program's windows do not have the keyboard focus).
    bool settle();

    // Waits (at most a few seconds) until the X server no longer shows
    // window (unmapped or destroyed). A popup menu holds the keyboard until
    // the server has taken it away, however soon the toolkit closed it: a
    // key typed in between goes to the closed menu and is lost. False when
    // it stayed.
    bool waitUntilGone(WId window);

    // Holds key down (with the given modifiers) as a person does, for
    // HoldMs and at least until the X server has repeated it repeats times
    // at its own pace, then lets it go; events are handled meanwhile. False
    // when the repeats never reached the toolkit.
    bool hold(int key, int repeats, int modifiers = 0);
    // Two presses of key in quick succession, as a person presses a key
    // twice: down for PressMs, up for GapMs, down again for PressMs. Events
    // are handled throughout.
    void pressTwice(int key, int modifiers = 0);

    // The server repeats a key held down first after delayMs, then every
    // intervalMs, until this input is destroyed (then as before).
    bool setRepeat(int delayMs, int intervalMs);

    // How long hold() holds a key, and the times of a quick double press.
    static constexpr int HoldMs = 1500;
    static constexpr int PressMs = 80;
    static constexpr int GapMs = 100;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Runs a Qt Test class on its own virtual X server with the xcb platform.
// The display is started before the application and stopped after it. With
// --accessibility-bridge among the arguments, the accessibility bridge is
// started after the display and before the application, and the run fails
// unless keys typed into a window of the program reach the listener
// through it (checked before the tests and again after them).
int RunOnVirtualDisplay(int argc, char **argv, QObject *(*makeTest)());

// The modifier keys (Shift, Control, Alt) of a set of modifiers, in the
// order they go down.
QList<int> modifierKeys(int modifiers);

// Makes the window the active one, with the keyboard focus, and waits until
// the toolkit says so. False when it did not happen.
bool ActivateForKeys(QWidget *window);

#define BRAKMOR_REAL_DISPLAY_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return RunOnVirtualDisplay(argc, argv, []() -> QObject * { return new TestClass; });                 \
    }
