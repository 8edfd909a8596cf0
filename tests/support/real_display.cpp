#include "real_display.h"

#include "key_presses.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The argument that runs a test with the accessibility bridge on.
constexpr const char *BridgeArgument = "--accessibility-bridge";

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


// Counts key events as the windows get them: once per event, at the
// window that receives it (not again at each widget it travels through).
// With the accessibility bridge on, the windows get each key only as the
// bridge's copy, posted once the registry has answered (the bridge takes
// the toolkit's own event before any window sees it), so only the copies
// count; the originals this watch may see are no key a window ever got.
class KeyWatch final : public QObject
{
public:
    int settleReleases = 0;
    int watchedKey = 0;
    int watchedPresses = 0;
    int doubleClicks = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType() && event->type() == QEvent::MouseButtonDblClick)
            ++doubleClicks;
        if (!watched->isWindowType() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        if (AccessibilityBridge::current() && event->spontaneous())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::KeyRelease && key->key() == SettleKey)
            ++settleReleases;
        else if (event->type() == QEvent::KeyPress && watchedKey != 0 && key->key() == watchedKey)
            ++watchedPresses;
        return false;
    }
};

// The events of the bridge's processes come and go through pipes; lines
// are read with a bound on the wait.
std::optional<QByteArray> readLine(int fd, QByteArray &buffer, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            return line;
        }
        const int left = timeoutMs - int(waited.elapsed());
        pollfd wait {fd, POLLIN, 0};
        if (left < 0 || poll(&wait, 1, left) <= 0)
            return std::nullopt;
        char bytes[512];
        const ssize_t got = read(fd, bytes, sizeof bytes);
        if (got <= 0)
            return std::nullopt;
        buffer.append(bytes, got);
    }
}

// Starts program in the child: its standard input and output on the given
// descriptors (-1: /dev/null), extraFd (when not -1) as descriptor 3, in
// process group group (0: a new group of its own). The child ends when the
// test's thread does.
pid_t spawn(const QList<QByteArray> &arguments, pid_t group, int inFd, int outFd, int extraFd)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0)
            setpgid(pid, group == 0 ? pid : group);
        return pid;
    }
    setpgid(0, group);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    const int null = open("/dev/null", O_RDWR);
    dup2(inFd >= 0 ? inFd : null, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    // Their complaints would only clutter the test's output; a failure shows
    // as a helper that never says it is ready.
    dup2(null, STDERR_FILENO);
    if (extraFd >= 0)
        dup2(extraFd, 3);
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

AccessibilityBridge *currentBridge = nullptr;

// Whether the run's arguments ask for the bridge; the argument is taken out.
bool takeBridgeArgument(int &argc, char **argv)
{
    for (int n = 1; n < argc; ++n) {
        if (std::strcmp(argv[n], BridgeArgument) == 0) {
            for (int m = n; m + 1 < argc; ++m)
                argv[m] = argv[m + 1];
            --argc;
            argv[argc] = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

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
            ? QStringLiteral("Xvfb is not installed (the xvfb package, in scripts/test-packages)")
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

// ---------------------------------------------------------------------------
// The accessibility bridge

struct AccessibilityBridge::Impl
{
    // Everything the bridge starts: the session bus, what it starts on
    // demand (the AT-SPI bus launcher, its accessibility bus, the registry),
    // and the listener.
    pid_t group = -1;
    pid_t bus = -1;
    pid_t listener = -1;
    int listenerIn = -1;
    int listenerOut = -1;
    QByteArray listenerBuffer;
    int heard = 0;
    // Ends the group when the test dies before the destructor could.
    pid_t watchman = -1;
    int watchmanPipe = -1;
    QTemporaryDir runtimeDir {QDir::tempPath() + QStringLiteral("/brakmor-a11y-XXXXXX")};

    bool startWatchman();
    void tellWatchman(char what);
    void stop();
    void takeListenerLines(int timeoutMs);
};

// The watchman is forked before anything else of the bridge and keeps no
// descriptor but its socket: it learns the group to end through it, and
// when the socket closes without the word that all is done (the test died)
// it ends the group and removes the bridge's runtime directory. It ignores
// the signals that end a test from a terminal.
bool AccessibilityBridge::Impl::startWatchman()
{
    // A socket pair, not a pipe: a word to a watchman that is gone must not
    // end the test by SIGPIPE (MSG_NOSIGNAL).
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const QByteArray runtime = QFile::encodeName(runtimeDir.path());
    watchman = fork();
    if (watchman == 0) {
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        if (fds[0] != 3)
            dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        pid_t watched = 0;
        char byte = 0;
        bool done = false;
        for (;;) {
            const ssize_t got = read(3, &byte, 1);
            if (got <= 0)
                break;
            if (byte == 'd')
                done = true;
            else if (byte == 'g' && read(3, &watched, sizeof watched) != ssize_t(sizeof watched))
                break;
        }
        if (!done && watched > 0) {
            kill(-watched, SIGTERM);
            usleep(500 * 1000);
            kill(-watched, SIGKILL);
            execlp("rm", "rm", "-rf", runtime.constData(), static_cast<char *>(nullptr));
        }
        _exit(0);
    }
    close(fds[0]);
    if (watchman < 0) {
        close(fds[1]);
        return false;
    }
    watchmanPipe = fds[1];
    return true;
}

void AccessibilityBridge::Impl::tellWatchman(char what)
{
    if (watchmanPipe < 0)
        return;
    [[maybe_unused]] const ssize_t written = send(watchmanPipe, &what, 1, MSG_NOSIGNAL);
    if (what == 'g') {
        [[maybe_unused]] const ssize_t more = send(watchmanPipe, &group, sizeof group, MSG_NOSIGNAL);
    }
}

void AccessibilityBridge::Impl::takeListenerLines(int timeoutMs)
{
    if (listenerOut < 0)
        return;
    while (const auto line = readLine(listenerOut, listenerBuffer, timeoutMs)) {
        if (line->startsWith("press ") || line->startsWith("release "))
            ++heard;
        timeoutMs = 0;
    }
}

void AccessibilityBridge::Impl::stop()
{
    // The listener ends with its input; the rest of the group by signal.
    if (listenerIn >= 0)
        close(listenerIn);
    listenerIn = -1;
    if (group > 0) {
        kill(-group, SIGTERM);
        // Everything the bus started on demand comes back to this process
        // (a subreaper) when its parent goes, so the whole group is waited for.
        QElapsedTimer waited;
        waited.start();
        bool killed = false;
        for (;;) {
            while (waitpid(-group, nullptr, WNOHANG) > 0) { }
            if (kill(-group, 0) != 0 && errno == ESRCH)
                break;
            if (!killed && waited.elapsed() > StopTimeoutMs) {
                kill(-group, SIGKILL);
                killed = true;
            }
            if (waited.elapsed() > 2 * StopTimeoutMs) {
                std::fprintf(stderr, "The accessibility bridge's processes did not end\n");
                break;
            }
            usleep(10 * 1000);
        }
        group = -1;
    }
    if (listenerOut >= 0)
        close(listenerOut);
    listenerOut = -1;
    if (watchman > 0) {
        tellWatchman('d');
        close(watchmanPipe);
        watchmanPipe = -1;
        waitpid(watchman, nullptr, 0);
        watchman = -1;
    }
}

AccessibilityBridge::AccessibilityBridge(const QString &display)
    : impl(std::make_unique<Impl>())
{
    // Processes the bus starts on demand are orphaned on purpose (they
    // daemonise); as a subreaper this process gets them back to wait for.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (!impl->runtimeDir.isValid()) {
        failure = QStringLiteral("no runtime directory for the bridge");
        return;
    }
    if (!impl->startWatchman()) {
        failure = QStringLiteral("no watchman for the bridge's processes: %1").arg(qt_error_string(errno));
        return;
    }
    // The helpers and the toolkit find one another through these; the
    // accessibility bus puts its socket in the runtime directory.
    const QByteArray runtime = QFile::encodeName(impl->runtimeDir.path());
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime);
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    int address[2];
    if (pipe2(address, O_CLOEXEC) != 0) {
        failure = QStringLiteral("no pipe for the session bus");
        return;
    }
    impl->bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3",
                          "--address=unix:path=" + runtime + "/bus"},
        0, -1, -1, address[1]);
    close(address[1]);
    impl->group = impl->bus;
    if (impl->bus > 0)
        impl->tellWatchman('g');
    QByteArray buffer;
    const auto busAddress = impl->bus > 0 ? readLine(address[0], buffer, StartTimeoutMs) : std::nullopt;
    close(address[0]);
    if (!busAddress || busAddress->isEmpty()) {
        failure = QStringLiteral("the session bus did not start (dbus-daemon, in scripts/test-packages)");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", *busAddress);

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        failure = QStringLiteral("no pipes for the key listener");
        return;
    }
    impl->listener = spawn({BRAKMOR_KEY_LISTENER}, impl->group, in[0], out[1], -1);
    close(in[0]);
    close(out[1]);
    impl->listenerIn = in[1];
    impl->listenerOut = out[0];
    // Its registration starts the launcher, the accessibility bus and the
    // registry, which takes a moment.
    const auto ready = impl->listener > 0
        ? readLine(impl->listenerOut, impl->listenerBuffer, 3 * StartTimeoutMs)
        : std::nullopt;
    if (!ready || *ready != "ready") {
        failure = QStringLiteral("the key listener did not register with the AT-SPI registry "
                                 "(at-spi2-core, in scripts/test-packages)");
        return;
    }
    // The toolkit keeps its bridge on for this session, as for a screen reader.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    currentBridge = this;
}

AccessibilityBridge::~AccessibilityBridge()
{
    if (currentBridge == this)
        currentBridge = nullptr;
    impl->stop();
}

int AccessibilityBridge::keysHeard()
{
    impl->takeListenerLines(0);
    return impl->heard;
}

AccessibilityBridge *AccessibilityBridge::current()
{
    return currentBridge;
}

// ---------------------------------------------------------------------------
// Keys and the pointer

struct XTestInput::Impl
{
    Display *display = nullptr;
    KeyWatch watch;
    // The server's repeat before setRepeat changed it.
    unsigned int repeatDelay = 0;
    unsigned int repeatInterval = 0;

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
    if (impl->display && impl->repeatDelay != 0) {
        XkbSetAutoRepeatRate(impl->display, XkbUseCoreKbd, impl->repeatDelay, impl->repeatInterval);
        XSync(impl->display, False);
    }
    if (impl->display)
        XCloseDisplay(impl->display);
}

bool XTestInput::setRepeat(int delayMs, int intervalMs)
{
    if (!impl->display)
        return false;
    if (impl->repeatDelay == 0
        && !XkbGetAutoRepeatRate(impl->display, XkbUseCoreKbd, &impl->repeatDelay, &impl->repeatInterval))
        return false;
    const bool set = XkbSetAutoRepeatRate(impl->display, XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
    XSync(impl->display, False);
    return set;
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

void XTestInput::buttonPress(int button)
{
    XTestFakeButtonEvent(impl->display, unsigned(button), True, CurrentTime);
    XSync(impl->display, False);
}

void XTestInput::buttonRelease(int button)
{
    XTestFakeButtonEvent(impl->display, unsigned(button), False, CurrentTime);
    XSync(impl->display, False);
}

void XTestInput::buttonClick(int button)
{
    buttonPress(button);
    buttonRelease(button);
}

bool XTestInput::doubleClick(int button, const std::function<void()> &between)
{
    const int before = impl->watch.doubleClicks;
    buttonClick(button);
    // Well inside the toolkit's double-click time (400 ms): the first click
    // is handled, and so is whatever between() does, before the second.
    settle();
    if (between)
        between();
    buttonClick(button);
    return QTest::qWaitFor([this, before] { return impl->watch.doubleClicks > before; }, SettleTimeoutMs);
}

bool XTestInput::settle()
{
    const int before = impl->watch.settleReleases;
    click(SettleKey);
    if (!QTest::qWaitFor([this, before] { return impl->watch.settleReleases > before; }, SettleTimeoutMs))
        return false;
    // What the windows do once a key's event is handled (a key that acts as
    // it comes up) is done too.
    QCoreApplication::sendPostedEvents();
    return true;
}

namespace {

// A window asked about may be destroyed by then: Xlib's own handler would
// end the process at the BadWindow error.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

bool XTestInput::waitUntilGone(WId window)
{
    Display *display = impl->display;
    return QTest::qWaitFor(
        [display, window] {
            XSync(display, False);
            const auto previous = XSetErrorHandler(ignoreXError);
            XWindowAttributes attributes {};
            const Status found = XGetWindowAttributes(display, Window(window), &attributes);
            XSetErrorHandler(previous);
            return found == 0 || attributes.map_state != IsViewable;
        },
        SettleTimeoutMs);
}

bool XTestInput::hold(int key, int repeats, int modifiers)
{
    impl->watch.watchedKey = key;
    impl->watch.watchedPresses = 0;
    // No finger comes down on a key in the millisecond it left it.
    QTest::qWait(GapMs);
    const QList<int> held = modifierKeys(modifiers);
    for (int modifier : held)
        press(modifier);
    press(key);
    // Held as long as a person holds it, and until the server has repeated
    // it often enough: the first press and then the repeats, each a press of
    // the same key.
    QTest::qWait(HoldMs);
    const bool repeated = QTest::qWaitFor(
        [this, repeats] { return impl->watch.watchedPresses >= 1 + repeats; }, SettleTimeoutMs);
    release(key);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        release(*it);
    impl->watch.watchedKey = 0;
    return repeated;
}

void XTestInput::pressTwice(int key, int modifiers)
{
    QTest::qWait(GapMs);
    const QList<int> held = modifierKeys(modifiers);
    for (int modifier : held)
        press(modifier);
    press(key);
    QTest::qWait(PressMs);
    release(key);
    QTest::qWait(GapMs);
    press(key);
    QTest::qWait(PressMs);
    release(key);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        release(*it);
}

bool ActivateForKeys(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

namespace {

// Keys typed into a window of the program reach the listener through the
// bridge: the toolkit's bridge is on and hands keys to the registry, and the
// registry to its listeners. The bridge comes up after the application, once
// it has found the accessibility bus, so this waits for it.
bool BridgeCarriesKeys(AccessibilityBridge &bridge, QString *why)
{
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, StartTimeoutMs)) {
        *why = QStringLiteral("the toolkit's accessibility bridge never came on");
        return false;
    }
    QWidget probe;
    probe.resize(200, 100);
    probe.show();
    if (!ActivateForKeys(&probe)) {
        *why = QStringLiteral("no window to type into");
        return false;
    }
    XTestInput input;
    if (!input.open()) {
        *why = QStringLiteral("no XTest on the virtual display");
        return false;
    }
    const int before = bridge.keysHeard();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < StartTimeoutMs) {
        // Until the bridge takes keys, a typed key never reaches the listener.
        input.click(SettleKey);
        if (QTest::qWaitFor([&bridge, before] { return bridge.keysHeard() >= before + 2; }, 500)) {
            if (input.settle())
                return true;
            *why = QStringLiteral("keys reach the listener but never come back to the window");
            return false;
        }
    }
    *why = QStringLiteral("keys typed into the program never reached the listener through the registry");
    return false;
}

} // namespace

int RunOnVirtualDisplay(int argc, char **argv, QObject *(*makeTest)())
{
    const bool withBridge = takeBridgeArgument(argc, argv);
    VirtualDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "No virtual display: %s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::unique_ptr<AccessibilityBridge> bridge;
    if (withBridge) {
        bridge = std::make_unique<AccessibilityBridge>(display.name());
        if (!bridge->running()) {
            std::fprintf(stderr, "No accessibility bridge: %s\n", qPrintable(bridge->error()));
            return 1;
        }
    } else {
        // No session bus at all, not even the desktop's: nothing turns the
        // bridge on behind the test's back (a screen reader of the desktop
        // the test runs on), and the toolkit starts no bus that would outlive
        // the test (the program sees to that itself, NeverStartSessionBus,
        // but only where the desktop has no bus).
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }
    int result = 1;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        // As the program does at its start.
        if (!Common::WatchWindowSystemKeys()) {
            std::fprintf(stderr, "The X server's key events cannot be watched\n");
            return 1;
        }
        QString why;
        if (bridge && !BridgeCarriesKeys(*bridge, &why)) {
            std::fprintf(stderr, "The accessibility bridge is not on: %s\n", qPrintable(why));
            return 1;
        }
        const int heardBefore = bridge ? bridge->keysHeard() : 0;
        const std::unique_ptr<QObject> test(makeTest());
        result = QTest::qExec(test.get(), argc, argv);
        // Keys kept going through the bridge while the tests typed.
        if (bridge && bridge->keysHeard() <= heardBefore) {
            std::fprintf(stderr, "The accessibility bridge carried no key during the tests\n");
            result = 1;
        }
    }
    return result;
}
