#pragma once

// What a user's desktop delivers, for the tests that must see it: a virtual
// X server of the test's own (Xvfb), the toolkit's xcb platform on it, and
// key and pointer events made by the X server itself (XTest), so that they
// reach the program as a real keyboard's and mouse's do: with the toolkit's
// shortcut questions, its own enter and leave events between a child and its
// parent, and its focus handling. Nothing here is faked inside the toolkit.

#include <QPoint>
#include <QString>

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

// Keys and the pointer, pressed and moved by the X server for the program.
// Each call returns once the X server has taken the event; settle() then
// waits until the toolkit has handled everything sent so far.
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

    // Waits (at most a few seconds) until the toolkit has taken every event
    // sent so far: a key the program never uses is typed after them, and the
    // X server delivers events in order. False when it never arrived (the
    // program's windows do not have the keyboard focus).
    bool settle();

    // Holds key down (with the given modifiers) until the X server has
    // repeated it repeats times, as a key held by a person repeats, then
    // lets it go. The server repeats quickly while this runs (its usual pace
    // is restored afterwards), so the wait is short. False when the repeats
    // never reached the toolkit.
    bool hold(int key, int repeats, int modifiers = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Runs a Qt Test class on its own virtual X server with the xcb platform.
// The display is started before the application and stopped after it.
int RunOnVirtualDisplay(int argc, char **argv, QObject *(*makeTest)());

// Makes the window the active one, with the keyboard focus, and waits until
// the toolkit says so. False when it did not happen.
bool ActivateForKeys(QWidget *window);

#define BRAKMOR_REAL_DISPLAY_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        return RunOnVirtualDisplay(argc, argv, []() -> QObject * { return new TestClass; });                 \
    }
