#include "real_display.h"

#include "os_utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (KeyPress, None, Bool, ...) would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
// The toolkit's event types of the same names are the ones meant below.
#undef KeyPress
#undef KeyRelease

namespace {

// How long the server may take to start and the toolkit to take an event.
constexpr int StartTimeoutMs = 10000;
constexpr int SettleTimeoutMs = 5000;
constexpr int StopTimeoutMs = 5000;

// A key no window of the program takes, typed after the events to wait for.
constexpr int SettleKey = Qt::Key_Pause;

KeySym keySymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + KeySym(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + KeySym(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return XK_F1 + KeySym(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Shift:
        return XK_Shift_L;
    case Qt::Key_Control:
        return XK_Control_L;
    case Qt::Key_Alt:
        return XK_Alt_L;
    default:
        return NoSymbol;
    }
}

// The modifier keys to hold, in the order they go down.
QList<int> modifierKeys(int modifiers)
{
    QList<int> keys;
    if (modifiers & Qt::ShiftModifier)
        keys.append(Qt::Key_Shift);
    if (modifiers & Qt::ControlModifier)
        keys.append(Qt::Key_Control);
    if (modifiers & Qt::AltModifier)
        keys.append(Qt::Key_Alt);
    return keys;
}

// Counts key events as the toolkit takes them: once per event, at the
// window that receives it (not again at each widget it travels through).
class KeyWatch final : public QObject
{
public:
    int settleReleases = 0;
    int watchedKey = 0;
    int watchedPresses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWindowType() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::KeyRelease && key->key() == SettleKey)
            ++settleReleases;
        else if (event->type() == QEvent::KeyPress && watchedKey != 0 && key->key() == watchedKey)
            ++watchedPresses;
        return false;
    }
};

// How quickly the server repeats a held key while hold() runs, in ms.
constexpr unsigned HoldRepeatDelay = 20;
constexpr unsigned HoldRepeatInterval = 10;

} // namespace

VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) {
        failure = QStringLiteral("no pipe for Xvfb: %1").arg(qt_error_string(errno));
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray displayFd = QByteArray::number(fds[1]);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // A test that crashes takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // -displayfd: the server picks a free display number and writes it to
        // the pipe once it accepts connections. -noreset: the last client
        // leaving does not reset it between test functions.
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.constData(), "-nolisten", "tcp", "-noreset", "-screen",
            "0", "1280x1024x24", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        failure = QStringLiteral("Xvfb could not be started: %1").arg(qt_error_string(errno));
        return;
    }

    QByteArray number;
    pollfd wait {fds[0], POLLIN, 0};
    while (!number.endsWith('\n')) {
        const int ready = poll(&wait, 1, StartTimeoutMs);
        char byte = 0;
        if (ready <= 0 || read(fds[0], &byte, 1) != 1)
            break;
        number.append(byte);
    }
    close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!number.endsWith('\n') || !ok || display < 0) {
        int status = 0;
        const bool ended = waitpid(pid, &status, WNOHANG) == pid;
        failure = ended && WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? QStringLiteral("Xvfb is not installed (the xvfb package, in scripts/packages)")
            : QStringLiteral("Xvfb did not name its display (run \"Xvfb -displayfd 1 -nolisten tcp\" to see why)");
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        return;
    }
    displayName = QStringLiteral(":%1").arg(display);
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < StopTimeoutMs; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct XTestInput::Impl
{
    Display *display = nullptr;
    KeyWatch watch;

    void key(int qtKey, bool down)
    {
        const KeySym symbol = keySymOf(qtKey);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) {
            qWarning("XTestInput: no key code for Qt key 0x%x", qtKey);
            return;
        }
        XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
        // Returns once the server has taken the event (and sent it on).
        XSync(display, False);
    }
};

XTestInput::XTestInput()
    : impl(std::make_unique<Impl>())
{
    impl->display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (impl->display && !XTestQueryExtension(impl->display, &event, &error, &major, &minor)) {
        XCloseDisplay(impl->display);
        impl->display = nullptr;
    }
    qApp->installEventFilter(&impl->watch);
}

XTestInput::~XTestInput()
{
    qApp->removeEventFilter(&impl->watch);
    if (impl->display)
        XCloseDisplay(impl->display);
}

bool XTestInput::open() const
{
    return impl->display != nullptr;
}

void XTestInput::press(int key)
{
    impl->key(key, true);
}

void XTestInput::release(int key)
{
    impl->key(key, false);
}

void XTestInput::click(int key, int modifiers)
{
    const QList<int> held = modifierKeys(modifiers);
    for (int modifier : held)
        press(modifier);
    press(key);
    release(key);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        release(*it);
}

void XTestInput::moveTo(QPoint global)
{
    XTestFakeMotionEvent(impl->display, -1, global.x(), global.y(), CurrentTime);
    XSync(impl->display, False);
}

void XTestInput::moveTo(const QWidget *widget)
{
    moveTo(widget, widget->rect().center());
}

void XTestInput::moveTo(const QWidget *widget, QPoint local)
{
    moveTo(widget->mapToGlobal(local));
}

void XTestInput::buttonClick(int button)
{
    XTestFakeButtonEvent(impl->display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(impl->display, unsigned(button), False, CurrentTime);
    XSync(impl->display, False);
}

bool XTestInput::settle()
{
    const int before = impl->watch.settleReleases;
    click(SettleKey);
    return QTest::qWaitFor([this, before] { return impl->watch.settleReleases > before; }, SettleTimeoutMs);
}

bool XTestInput::hold(int key, int repeats, int modifiers)
{
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(impl->display, XkbUseCoreKbd, &delay, &interval);
    XkbSetAutoRepeatRate(impl->display, XkbUseCoreKbd, HoldRepeatDelay, HoldRepeatInterval);
    impl->watch.watchedKey = key;
    impl->watch.watchedPresses = 0;
    const QList<int> held = modifierKeys(modifiers);
    for (int modifier : held)
        press(modifier);
    press(key);
    // The first press and then the repeats, each a press of the same key.
    const bool repeated = QTest::qWaitFor(
        [this, repeats] { return impl->watch.watchedPresses >= 1 + repeats; }, SettleTimeoutMs);
    release(key);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        release(*it);
    XkbSetAutoRepeatRate(impl->display, XkbUseCoreKbd, delay, interval);
    XSync(impl->display, False);
    impl->watch.watchedKey = 0;
    return repeated;
}

bool ActivateForKeys(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

int RunOnVirtualDisplay(int argc, char **argv, QObject *(*makeTest)())
{
    VirtualDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "No virtual display: %s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the program does: the toolkit starts no session bus that would
    // outlive the test.
    NeverStartSessionBus();
    int result = 1;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        const std::unique_ptr<QObject> test(makeTest());
        result = QTest::qExec(test.get(), argc, argv);
    }
    return result;
}
