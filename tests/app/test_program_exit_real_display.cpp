// The real program on a virtual X server of its own, started and closed as
// a desktop does: after it exits, no process that it started may be left
// running, whether or not the desktop has a session bus; and where one
// exists, the program still uses it (assistive tools reach it there).
//
// The test is the child subreaper of everything it starts, so a process
// that the program left behind by double-forking (as dbus-launch does)
// becomes the test's child when the program ends, and is found here.

#include "real_display.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, ...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char **environ;

namespace {

constexpr int WindowWaitMs = 30000;
constexpr int ExitWaitMs = 20000;
constexpr int StopWaitMs = 5000;

// Waits, in small steps, until done() holds or the time is up.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

// The processes whose parent is this one, with their command lines; the
// ones that have ended (zombies) are reaped instead.
QList<std::pair<pid_t, QString>> runningChildren()
{
    QList<std::pair<pid_t, QString>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray stat = statFile.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toInt() != getpid())
            continue;
        if (fields.at(0) == "Z") {
            waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        QFile commandFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QString command;
        if (commandFile.open(QIODevice::ReadOnly))
            command = QString::fromLocal8Bit(commandFile.readAll().replace('\0', ' ').trimmed());
        children.append({pid, command});
    }
    return children;
}

void stopProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    // A process that a case stopped (a bus that hangs) gets it too.
    kill(pid, SIGCONT);
    if (!waitFor([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; }, StopWaitMs)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Starts a program; stdoutFd, when given, takes its output, and quiet sends
// what it says on its error output nowhere.
pid_t spawnProgram(
    const QStringList &arguments, const QStringList &environment, int stdoutFd = -1, bool quiet = false)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QList<QByteArray> argumentBytes;
    for (const QString &argument : arguments)
        argumentBytes.append(argument.toLocal8Bit());
    QList<QByteArray> environmentBytes;
    for (const QString &variable : environment)
        environmentBytes.append(variable.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &variable : environmentBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The environment of a desktop session on the given display, without a
// session bus: the test's own, less every variable that names a bus or a
// platform, with a home and a runtime folder of the test's.
QStringList desktopEnvironment(const QString &display, const QString &home)
{
    QStringList environment;
    for (char **entry = environ; *entry; ++entry) {
        const QString variable = QString::fromLocal8Bit(*entry);
        const QString name = variable.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("DBUS_SESSION_BUS_ADDRESS") || name == QLatin1String("DISPLAY")
            || name == QLatin1String("WAYLAND_DISPLAY") || name == QLatin1String("QT_QPA_PLATFORM")
            || name == QLatin1String("HOME") || name == QLatin1String("XDG_RUNTIME_DIR")
            || name == QLatin1String("XDG_CONFIG_HOME") || name == QLatin1String("XDG_CACHE_HOME"))
            continue;
        environment.append(variable);
    }
    environment << QStringLiteral("DISPLAY=") + display << QStringLiteral("QT_QPA_PLATFORM=xcb")
                << QStringLiteral("HOME=") + home
                << QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/run")
                << QStringLiteral("BRAKMOR_UPDATE_HOST=127.0.0.1")
                << QStringLiteral("BRAKMOR_INTERNET_ADDRESS=127.0.0.1");
    return environment;
}

// This machine's D-Bus id, where the D-Bus library reads it; empty when it
// has none.
QString machineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(file.readAll()).trimmed();
            if (id.size() == 32)
                return id;
        }
    }
    return {};
}

// Whether a connection of the program is on the bus at address, asked of
// the bus itself, waiting while the program runs.
bool busSeesProgram(const QString &address, pid_t program, int timeoutMs)
{
    const QString name = QStringLiteral("watcher-%1").arg(program);
    bool seen = false;
    {
        QDBusConnection watcher = QDBusConnection::connectToBus(address, name);
        if (watcher.isConnected()) {
            seen = waitFor(
                [&] {
                    const QStringList names = watcher.interface()->registeredServiceNames().value();
                    for (const QString &service : names) {
                        if (watcher.interface()->servicePid(service).value() == uint(program))
                            return true;
                    }
                    return false;
                },
                timeoutMs);
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return seen;
}

// A bus registered on the display the other way a desktop may write it:
// the selection owned by a window without the address, the address on the
// root window. It stands while this lives.
class RootWindowRegistration
{
public:
    RootWindowRegistration(const QString &display, const QString &address)
        : x(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        const passwd *user = getpwuid(getuid());
        if (!x || !user)
            return;
        const QByteArray selection
            = "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user->pw_name) + '_' + machineId().toLatin1();
        const Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(x, XInternAtom(x, selection.constData(), False), owner, CurrentTime);
        const QByteArray value = address.toLocal8Bit();
        XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_DBUS_SESSION_BUS_ADDRESS", False),
            XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char *>(value.constData()),
            int(value.size()));
        XSync(x, False);
        registered = XGetSelectionOwner(x, XInternAtom(x, selection.constData(), False)) == owner;
    }
    ~RootWindowRegistration()
    {
        if (!x)
            return;
        XDeleteProperty(x, DefaultRootWindow(x), XInternAtom(x, "_DBUS_SESSION_BUS_ADDRESS", False));
        // The selection goes with the connection.
        XCloseDisplay(x);
    }
    RootWindowRegistration(const RootWindowRegistration &) = delete;
    RootWindowRegistration &operator=(const RootWindowRegistration &) = delete;

    bool registered = false;

private:
    Display *x = nullptr;
};

// The X server as a window manager sees it: which top-level window belongs
// to a process, and the close box's message to it.
class WindowManagerView
{
public:
    explicit WindowManagerView(const QString &display)
        : x(XOpenDisplay(display.toLocal8Bit().constData()))
    {
    }
    ~WindowManagerView()
    {
        if (x)
            XCloseDisplay(x);
    }
    WindowManagerView(const WindowManagerView &) = delete;
    WindowManagerView &operator=(const WindowManagerView &) = delete;

    bool open() const { return x != nullptr; }

    // A mapped top-level window whose _NET_WM_PID is pid, or 0.
    Window shownWindowOf(pid_t pid)
    {
        const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *value = nullptr;
            if (XGetWindowProperty(
                    x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &value)
                    == Success
                && value && items == 1 && format == 32
                && pid_t(*reinterpret_cast<unsigned long *>(value)) == pid)
                found = children[i];
            if (value)
                XFree(value);
        }
        if (children)
            XFree(children);
        return found;
    }

    // What a window manager sends when the close box is pressed.
    void pressCloseBox(Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
        XSync(x, False);
    }

private:
    Display *x = nullptr;
};

} // namespace

class TestProgramExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nothingLeftWithoutSessionBus();
    void nothingLeftAndBusUsedWithSessionBus();
    void busRegisteredOnTheDisplayIsUsed_data();
    void busRegisteredOnTheDisplayIsUsed();
    void deadOrStartingRegistrationStartsNothing_data();
    void deadOrStartingRegistrationStartsNothing();
    void busThatHangsIsPassedOverAndOneThatAnswersUsed_data();
    void busThatHangsIsPassedOverAndOneThatAnswersUsed();

private:
    // The session file in which dbus-launch names the bus of the display.
    QString sessionFile() const;
    void writeSessionFile(const QString &address);
    // A bus of the test's own, registered on the display as a desktop's
    // dbus-launch does (the selection, the root window's property and the
    // session file); its address, and its process where busPid is given.
    QString launchBusOnDisplay(pid_t *busPid = nullptr);
    // A bus of the test's own that nothing announces, listening where
    // listen says (or where the session configuration does); its address.
    QString startBus(const QString &listen = {});
    // Starts the program on the display, waits for its main window, closes
    // it with the close box and waits for the program to end with status 0.
    void runAndClose(const QStringList &environment, const std::function<void(pid_t)> &whileShown = {});
    // Fails, naming them, when any process other than those kept is left.
    void checkNothingLeft(const QList<pid_t> &kept);

    std::unique_ptr<VirtualDisplay> display;
    QTemporaryDir home;
    pid_t bus = -1;
};

void TestProgramExit::initTestCase()
{
    QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    display = std::make_unique<VirtualDisplay>();
    QVERIFY2(display->running(), qPrintable(display->error()));
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")));
    QVERIFY(QFile::setPermissions(
        home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestProgramExit::cleanup()
{
    if (bus > 0)
        stopProcess(bus);
    bus = -1;
    QDir(home.path() + QStringLiteral("/.dbus")).removeRecursively();
    QFile::remove(home.path() + QStringLiteral("/run/bus"));
    // Whatever a failed case left, the next case and the machine do not keep.
    for (const auto &[pid, command] : runningChildren()) {
        if (pid != display->processId())
            stopProcess(pid);
    }
}

void TestProgramExit::runAndClose(
    const QStringList &environment, const std::function<void(pid_t)> &whileShown)
{
    WindowManagerView view(display->name());
    QVERIFY(view.open());
    const pid_t program = spawnProgram({QStringLiteral(BRAKMOR_PATH)}, environment);
    QVERIFY(program > 0);
    Window window = 0;
    const bool shown = waitFor([&] { return (window = view.shownWindowOf(program)) != 0; }, WindowWaitMs);
    if (shown && whileShown)
        whileShown(program);
    if (shown)
        view.pressCloseBox(window);
    int status = -1;
    const bool ended = waitFor([&] { return waitpid(program, &status, WNOHANG) == program; }, ExitWaitMs);
    if (!ended) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    QVERIFY2(shown, "the program showed no window");
    QVERIFY2(ended, "the program did not end when its main window was closed");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestProgramExit::checkNothingLeft(const QList<pid_t> &kept)
{
    QStringList left;
    for (const auto &[pid, command] : runningChildren()) {
        if (pid != display->processId() && !kept.contains(pid))
            left.append(QStringLiteral("%1 %2").arg(pid).arg(command));
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: ") + left.join(QStringLiteral("; "))));
}

// On a desktop without a session bus the D-Bus library starts one for the
// toolkit (dbus-launch, which needs the dbus-x11 package), unless the
// program keeps it from doing so.
void TestProgramExit::nothingLeftWithoutSessionBus()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        QSKIP("dbus-launch is not installed (the dbus-x11 package, in scripts/test-packages)");
    runAndClose(desktopEnvironment(display->name(), home.path()));
    checkNothingLeft({});
}

void TestProgramExit::nothingLeftAndBusUsedWithSessionBus()
{
    // A session bus of the test's own, as a desktop session has one.
    int addressPipe[2];
    QVERIFY(pipe(addressPipe) == 0);
    bus = spawnProgram({QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
        desktopEnvironment(display->name(), home.path()), addressPipe[1], true);
    close(addressPipe[1]);
    QFile addressOut;
    QVERIFY(addressOut.open(addressPipe[0], QIODevice::ReadOnly, QFile::AutoCloseHandle));
    if (bus <= 0)
        QSKIP("dbus-daemon is not installed (the dbus-x11 package, in scripts/test-packages)");
    const QString address = QString::fromLocal8Bit(addressOut.readLine()).trimmed();
    QVERIFY2(!address.isEmpty(), "the session bus named no address");

    QDBusConnection watcher = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
    QVERIFY(watcher.isConnected());
    bool usedBus = false;
    runAndClose(desktopEnvironment(display->name(), home.path())
            << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address,
        [&](pid_t program) {
            usedBus = waitFor(
                [&] {
                    const QStringList names = watcher.interface()->registeredServiceNames().value();
                    for (const QString &name : names) {
                        if (watcher.interface()->servicePid(name).value() == uint(program))
                            return true;
                    }
                    return false;
                },
                WindowWaitMs);
        });
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    QVERIFY2(usedBus, "the program never connected to the session bus");
    checkNothingLeft({bus});
}

QString TestProgramExit::sessionFile() const
{
    return home.path() + QStringLiteral("/.dbus/session-bus/") + machineId() + QLatin1Char('-')
        + display->name().mid(1);
}

void TestProgramExit::writeSessionFile(const QString &address)
{
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".dbus/session-bus")));
    QFile file(sessionFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // As dbus-launch writes it.
    file.write(QStringLiteral("# This file allows processes on the machine with id %1 using \n"
                              "# display %2 to find the D-Bus session bus with the below address.\n"
                              "DBUS_SESSION_BUS_ADDRESS='%3'\n"
                              "DBUS_SESSION_BUS_PID=1\n"
                              "DBUS_SESSION_BUS_WINDOWID=1\n")
                   .arg(machineId(), display->name(), address)
                   .toLocal8Bit());
}

QString TestProgramExit::launchBusOnDisplay(pid_t *busPid)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t launcher
        = spawnProgram({QStringLiteral("dbus-launch"), QStringLiteral("--autolaunch=") + machineId()},
            desktopEnvironment(display->name(), home.path()), out[1], true);
    close(out[1]);
    QFile said;
    if (!said.open(out[0], QIODevice::ReadOnly, QFile::AutoCloseHandle) || launcher <= 0)
        return {};
    // It says the address, the bus's process and its window, and leaves the
    // bus and a watcher of the display running.
    QString address;
    for (int line = 0; line < 3; ++line) {
        const QString text = QString::fromLocal8Bit(said.readLine()).trimmed();
        if (text.startsWith(QLatin1String("DBUS_SESSION_BUS_ADDRESS=")))
            address = text.section(QLatin1Char('='), 1);
        if (busPid && text.startsWith(QLatin1String("DBUS_SESSION_BUS_PID=")))
            *busPid = text.section(QLatin1Char('='), 1).toInt();
    }
    waitpid(launcher, nullptr, 0);
    return address;
}

QString TestProgramExit::startBus(const QString &listen)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    QStringList arguments {QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (!listen.isEmpty())
        arguments << QStringLiteral("--address=") + listen;
    bus = spawnProgram(arguments, desktopEnvironment(display->name(), home.path()), out[1], true);
    close(out[1]);
    QFile said;
    if (!said.open(out[0], QIODevice::ReadOnly, QFile::AutoCloseHandle) || bus <= 0)
        return {};
    return QString::fromLocal8Bit(said.readLine()).trimmed();
}

// A desktop whose bus is known only through the X display (dbus-launch's
// registration, no DBUS_SESSION_BUS_ADDRESS): the program connects to that
// bus, however it is told there, and leaves nothing running.
void TestProgramExit::busRegisteredOnTheDisplayIsUsed_data()
{
    QTest::addColumn<bool>("onDisplay");
    QTest::addColumn<bool>("inFile");
    QTest::newRow("on the display and in the session file") << true << true;
    QTest::newRow("on the display only") << true << false;
    QTest::newRow("in the session file only") << false << true;
}

void TestProgramExit::busRegisteredOnTheDisplayIsUsed()
{
    QFETCH(bool, onDisplay);
    QFETCH(bool, inFile);
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        QSKIP("dbus-launch is not installed (the dbus-x11 package, in scripts/test-packages)");
    if (machineId().isEmpty())
        QSKIP("this machine has no D-Bus machine id");
    const QString address = onDisplay ? launchBusOnDisplay() : startBus();
    QVERIFY2(!address.isEmpty(), "the test's bus named no address");
    if (onDisplay)
        QVERIFY(QFile::exists(sessionFile()));
    if (onDisplay && !inFile)
        QVERIFY(QFile::remove(sessionFile()));
    if (!onDisplay && inFile)
        writeSessionFile(address);
    const QList<std::pair<pid_t, QString>> before = runningChildren();

    bool usedBus = false;
    runAndClose(desktopEnvironment(display->name(), home.path()),
        [&](pid_t program) { usedBus = busSeesProgram(address, program, WindowWaitMs); });
    QVERIFY2(usedBus, "the program never connected to the bus registered on its display");
    QList<pid_t> kept;
    for (const auto &[pid, command] : before)
        kept.append(pid);
    checkNothingLeft(kept);
}

// What the display's registration names but cannot be used: a bus that has
// ended (its session file stays behind), or an address with which the
// D-Bus library would start a bus itself. Nothing is started.
void TestProgramExit::deadOrStartingRegistrationStartsNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("a bus that has ended") << QString();
    QTest::newRow("no socket behind the path") << QStringLiteral("unix:path=/nonexistent/bus,guid=0");
    QTest::newRow("autolaunch") << QStringLiteral("autolaunch:");
}

void TestProgramExit::deadOrStartingRegistrationStartsNothing()
{
    QFETCH(QString, address);
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        QSKIP("dbus-launch is not installed (the dbus-x11 package, in scripts/test-packages)");
    if (machineId().isEmpty())
        QSKIP("this machine has no D-Bus machine id");
    if (address.isEmpty()) {
        // A bus that dbus-launch registered and that then ended, with its
        // watcher of the display: its session file stays.
        address = launchBusOnDisplay();
        QVERIFY(!address.isEmpty());
        QVERIFY(QFile::exists(sessionFile()));
        for (const auto &[pid, command] : runningChildren()) {
            if (pid != display->processId())
                stopProcess(pid);
        }
        QVERIFY(QFile::exists(sessionFile()));
    } else {
        writeSessionFile(address);
    }
    runAndClose(desktopEnvironment(display->name(), home.path()));
    checkNothingLeft({});
}

// A bus that takes connections and never answers them (a dbus-daemon
// stopped with SIGSTOP), however it is announced: the main window comes all
// the same, and the program goes on without a bus. Its neighbour, a bus
// that answers announced the same way, is used (the display's other
// registrations and the variable have their own cases above).
void TestProgramExit::busThatHangsIsPassedOverAndOneThatAnswersUsed_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("hangs");
    for (const char *announced : {"by dbus-launch", "on the display only", "on the root window",
             "in the session file only", "in DBUS_SESSION_BUS_ADDRESS", "as the user bus"})
        QTest::addRow("hangs, %s", announced) << QString::fromLatin1(announced) << true;
    QTest::newRow("answers, on the root window") << QStringLiteral("on the root window") << false;
    QTest::newRow("answers, as the user bus") << QStringLiteral("as the user bus") << false;
}

void TestProgramExit::busThatHangsIsPassedOverAndOneThatAnswersUsed()
{
    QFETCH(QString, announced);
    QFETCH(bool, hangs);
    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        QSKIP("dbus-launch is not installed (the dbus-x11 package, in scripts/test-packages)");
    if (machineId().isEmpty())
        QSKIP("this machine has no D-Bus machine id");
    QStringList environment = desktopEnvironment(display->name(), home.path());
    const QString userBus = home.path() + QStringLiteral("/run/bus");
    QString address;
    pid_t busPid = -1;
    std::unique_ptr<RootWindowRegistration> onRoot;
    if (announced == QLatin1String("by dbus-launch") || announced == QLatin1String("on the display only")) {
        address = launchBusOnDisplay(&busPid);
        QVERIFY(QFile::exists(sessionFile()));
        if (announced == QLatin1String("on the display only"))
            QVERIFY(QFile::remove(sessionFile()));
    } else {
        address
            = startBus(announced == QLatin1String("as the user bus") ? QStringLiteral("unix:path=") + userBus
                                                                     : QString());
        busPid = bus;
    }
    QVERIFY2(!address.isEmpty() && busPid > 0, "the test's bus named no address");
    if (announced == QLatin1String("on the root window")) {
        onRoot = std::make_unique<RootWindowRegistration>(display->name(), address);
        QVERIFY(onRoot->registered);
    } else if (announced == QLatin1String("in the session file only")) {
        writeSessionFile(address);
    } else if (announced == QLatin1String("in DBUS_SESSION_BUS_ADDRESS")) {
        environment << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address;
    } else if (announced == QLatin1String("as the user bus")) {
        QVERIFY(QFile::exists(userBus));
    }
    if (hangs)
        QCOMPARE(kill(busPid, SIGSTOP), 0);
    const QList<std::pair<pid_t, QString>> before = runningChildren();

    bool usedBus = false;
    runAndClose(environment, [&](pid_t program) {
        if (!hangs)
            usedBus = busSeesProgram(address, program, WindowWaitMs);
    });
    if (!hangs)
        QVERIFY2(usedBus, "the program never connected to the bus that answers");
    QList<pid_t> kept;
    for (const auto &[pid, command] : before)
        kept.append(pid);
    checkNothingLeft(kept);
}

QTEST_GUILESS_MAIN(TestProgramExit)
#include "test_program_exit_real_display.moc"
