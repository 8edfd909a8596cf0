#include "os_utils.h"

#include "clock.h"
#include "dialogs.h"
#include "protocol_fields.h"
#include "session_bus.h"
#include "text_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <vector>

using Common::MsgKind;
using Common::MsgButtons;
using Link::CommandResult;
using Link::CommandRunner;

extern char **environ;

const QString DefaultFontName = QStringLiteral("Liberation Sans");
const QString PingOptions = QStringLiteral(" -4 -c2 -n -W1 -q");

namespace {

// No published update server exists yet; a name under the reserved
// ".invalid" domain can never reach a stranger's host.
constexpr char DefaultUpdateHost[] = "updates.brakmor.invalid";
constexpr char DefaultInternetAddress[] = "127.0.0.1";
constexpr int HttpWaitSeconds = 10;
// The whole transfer, from the connect to the last byte: a server that sends
// a byte now and then, each within the wait for one receive, must not hold
// the program for as long as it likes.
constexpr qint64 HttpTransferMs = 20000;

// Where the D-Bus library finds the session bus, in its order: the address
// given, then the user bus socket of systemd's user session.
constexpr char SessionBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char UserBusName[] = "/bus";
// An address that nothing listens on: a connection to it fails at once.
constexpr char NoSessionBus[] = "unix:path=/nonexistent/brakmor-no-session-bus";
// Where a bus registered on the X display is told (dbus-launch): the
// property of the root window, and the session file under the home folder.
constexpr char BusAddressProperty[] = "_DBUS_SESSION_BUS_ADDRESS";
constexpr char SessionFileFolder[] = "/.dbus/session-bus/";
// The D-Bus library's machine id, and the system's where it has none.
constexpr const char *MachineIdFiles[] = {"/var/lib/dbus/machine-id", "/etc/machine-id"};
// What is read of the property and of the file at most.
constexpr int MaxBusAddress = 4096;
constexpr qint64 MaxSessionFile = 65536;

class ProcessRunner final : public CommandRunner
{
public:
    CommandResult run(const QString &program, const QStringList &arguments) override
    {
        CommandResult result;
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return result;

        std::vector<QByteArray> storage;
        storage.reserve(arguments.size() + 1);
        storage.push_back(program.toLocal8Bit());
        for (const QString &argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &item : storage)
            argv.push_back(item.data());
        argv.push_back(nullptr);

        // Its standard error too: what it says there is the program's to
        // show (a terminal the user may not see would lose it).
        int errorFds[2];
        if (pipe2(errorFds, O_CLOEXEC) != 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            return result;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errorFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        close(errorFds[1]);
        if (spawned != 0) {
            close(pipeFds[0]);
            close(errorFds[0]);
            return result;
        }

        // Both streams at once, so a program that fills one pipe while the
        // other is read can never stall.
        pollfd streams[2] = {{pipeFds[0], POLLIN, 0}, {errorFds[0], POLLIN, 0}};
        QByteArray *into[2] = {&result.output, &result.errorOutput};
        char chunk[4096];
        while (streams[0].fd >= 0 || streams[1].fd >= 0) {
            if (poll(streams, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int n = 0; n < 2; ++n) {
                if (streams[n].fd < 0 || !(streams[n].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t count = read(streams[n].fd, chunk, sizeof chunk);
                if (count > 0)
                    into[n]->append(chunk, count);
                else if (count == 0 || errno != EINTR)
                    streams[n].fd = -1; // poll passes over a negative descriptor
            }
        }
        close(pipeFds[0]);
        close(errorFds[0]);

        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return result;
        }
        // posix_spawnp reports a missing program as exit status 127 from the
        // child; either way the run has failed.
        result.started = true;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
};

ProcessRunner processRunner;
CommandRunner *currentRunner = &processRunner;

bool pingWith(const QString &program, const QString &host, bool &answered)
{
    // Options first and "--" before the host, so that a host text can never
    // be taken for an option.
    QStringList arguments = PingOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments << QStringLiteral("--") << host;
    QByteArray output;
    if (!RunCommand(program, arguments, output))
        return false;
    answered = output.contains("2 received");
    return true;
}

void setTimeout(int socket, int option, int seconds, int microseconds)
{
    timeval value {};
    value.tv_sec = seconds;
    value.tv_usec = microseconds;
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

} // namespace

CommandRunner &CommandRunner::instance()
{
    return *currentRunner;
}

void CommandRunner::setInstance(CommandRunner *runner)
{
    currentRunner = runner ? runner : &processRunner;
}

bool RunCommand(const QString &program, const QStringList &arguments, QByteArray &output)
{
    const CommandResult result = CommandRunner::instance().run(program, arguments);
    output = result.output;
    return result.succeeded();
}

void ListSerialPorts(QStringList &list, const QString &directory)
{
    list.clear();
    // A directory that cannot be read (gone, or entries that a 32-bit build
    // without large-file support cannot represent) would otherwise look
    // like a machine with no serial device at all.
    const auto readFailed = [&directory](int error) {
        MessageDlg(QStringLiteral("Reading the directory %1 failed: %2. The serial port list may be incomplete.")
                       .arg(directory, QString::fromLocal8Bit(std::strerror(error))),
            MsgKind::Error, MsgButtons::Ok);
    };
    DIR *dir = opendir(directory.toLocal8Bit().constData());
    if (!dir) {
        readFailed(errno);
        return;
    }
    for (;;) {
        // readdir tells the end from a failure only through errno.
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry) {
            if (errno != 0)
                readFailed(errno);
            break;
        }
        const QString name = QString::fromLocal8Bit(entry->d_name);
        if (!name.startsWith(QLatin1String("tty")) || name.size() < 4)
            continue;
        if (IsDigit(name.at(3)))
            continue;
        list.append(QStringLiteral("/dev/") + name);
    }
    closedir(dir);
}

int OpenSerialPort(const QString &device, int *openError)
{
    const CommandResult stty = CommandRunner::instance().run(QStringLiteral("stty"),
        {QStringLiteral("-F"), device, QStringLiteral("38400"), QStringLiteral("cs8"),
            QStringLiteral("-cstopb")});
    if (!stty.succeeded())
        MessageDlg(SttyFailureText(device, stty), MsgKind::Error, MsgButtons::Ok);
    const int fd = open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_SYNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (openError)
            *openError = errno;
        return InvalidHandle;
    }
    // Set after the open, which stays as it was: only the writes change.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Bytes that reached the device while nobody had it open (the end of a
    // connection that was lost) belong to no reader of this one.
    tcflush(fd, TCIFLUSH);
    return fd;
}

QString SttyFailureText(const QString &device, const CommandResult &result)
{
    QString text = QStringLiteral("stty -F ") + device + QStringLiteral(" 38400 cs8 -cstopb");
    const QString said = QString::fromLocal8Bit(result.errorOutput).trimmed();
    if (!result.started)
        text += QStringLiteral("\nThe program stty could not be started.");
    else if (!said.isEmpty())
        text += QLatin1Char('\n') + said;
    else
        text += QStringLiteral("\nstty ended with status %1.").arg(result.exitStatus);
    if (said.contains(QLatin1String("Permission denied"))
        || said.contains(QLatin1String("Operation not permitted")))
        text += QLatin1Char('\n') + DeviceGroupAdvice(device);
    return text;
}

QString DeviceOpenFailureText(const QString &device, int error)
{
    QString text = ErrorDescription(error);
    if (text.isEmpty())
        text = QStringLiteral("error %1").arg(error);
    text += QLatin1Char('.');
    if (error == EACCES || error == EPERM)
        text += QLatin1Char('\n') + DeviceGroupAdvice(device);
    return text;
}

QString DeviceGroupAdvice(const QString &device)
{
    QString groupName;
    struct stat info;
    if (stat(device.toLocal8Bit().constData(), &info) == 0) {
        // Only the program's own thread asks, so the shared result of
        // getgrgid is safe to read here.
        if (const struct group *found = getgrgid(info.st_gid))
            groupName = QString::fromLocal8Bit(found->gr_name);
        else
            groupName = QString::number(info.st_gid);
    }
    if (groupName.isEmpty()) {
        return QStringLiteral("You must be a member of the group that owns the device (usually dialout); "
                              "then log out and in again.");
    }
    return QStringLiteral("You must be a member of the group \"%1\", which owns the device: add yourself "
                          "with \"sudo usermod -aG %1 $USER\", then log out and in again.")
        .arg(groupName);
}

void CloseSerialPort(int fd)
{
    close(fd);
}

long SerialWrite(int fd, const QByteArray &text)
{
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::milliseconds(SerialWriteWaitMs);
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.constData() + done, std::size_t(text.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        // The device takes nothing now: wait for room, but never past the bound.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            break;
        }
        pollfd room {fd, POLLOUT, 0};
        if (poll(&room, 1, int(left)) < 0 && errno != EINTR)
            break;
    }
    return long(done);
}

int SerialBytesAvailable(int fd)
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

int SerialRead(int fd, QByteArray &buffer)
{
    return int(read(fd, buffer.data(), buffer.size()));
}

int SocketCreate()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? InvalidHandle : s;
}

int SocketConnect(int socket, const QString &dottedAddress, std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, dottedAddress.toLatin1().constData(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    return ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ? 0 : -1;
}

long SocketSend(int socket, const QByteArray &data)
{
    return long(send(socket, data.constData(), data.size(), MSG_NOSIGNAL));
}

long SocketReceive(int socket, QByteArray &buffer)
{
    return long(recv(socket, buffer.data(), buffer.size(), 0));
}

void SocketClose(int socket)
{
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

void SetSocketTimeouts(int socket)
{
    timeval receive {0, 100000};
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) == -1) {
        MessageDlg(QStringLiteral("SetSockOpt() SO_RCVTIMEO error: ") + QString::number(LastSocketError()),
            MsgKind::Error, MsgButtons::Ok);
    }
    timeval send {2, 0};
    if (setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) == -1) {
        MessageDlg(QStringLiteral("SetSockOpt() SO_SNDTIMEO error: ") + QString::number(LastSocketError()),
            MsgKind::Error, MsgButtons::Ok);
    }
}

void SetSocketNoDelay(int socket)
{
    // Without it the link still works, only with its small writes held back.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int SocketBytesAvailable(int socket)
{
    return SerialBytesAvailable(socket);
}

FarEnd LinkFarEnd(int fd, int &error)
{
    error = 0;
    if (fd < 0)
        return FarEnd::There;
    pollfd state {fd, short(POLLIN | POLLRDHUP), 0};
    if (poll(&state, 1, 0) <= 0)
        return FarEnd::There;
    // A socket whose peer only shut its sending side shows POLLRDHUP alone;
    // one that can no longer carry anything either way shows POLLHUP or POLLERR.
    if (!(state.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return state.revents & POLLRDHUP ? FarEnd::StoppedSending : FarEnd::There;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno == ENOTSOCK ? EIO : errno;
    else if (error == 0)
        error = EPIPE;
    return FarEnd::Gone;
}

int LastSocketError()
{
    return errno;
}

QString ErrorDescription(int error)
{
    if (error == 0)
        return {};
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // The program speaks English; so does this, whatever the locale, and
    // it never changes a shared buffer.
    const char *text = strerrordesc_np(error);
    return text ? QString::fromLatin1(text) : QString();
#else
    char buffer[256] = {};
    // The POSIX form gives 0 when it found a text.
    if (::strerror_r(error, buffer, sizeof buffer) != 0)
        return {};
    return QString::fromLocal8Bit(buffer);
#endif
}

QString ErrorNumberText(int error)
{
    const QString description = ErrorDescription(error);
    if (description.isEmpty())
        return QString::number(error);
    return QString::number(error) + QStringLiteral(" (") + description + QLatin1Char(')');
}

bool IsDottedIPv4(const QString &text)
{
    // inet_pton stops at a NUL and would take a valid address in front of
    // it for the whole text; characters outside Latin-1 would turn into "?".
    if (text.contains(QChar(u'\0')) || text != QString::fromLatin1(text.toLatin1()))
        return false;
    in_addr address {};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool PingHost(const QString &host)
{
    bool answered = false;
    if (pingWith(QStringLiteral("/bin/ping"), host, answered))
        return answered;
    answered = false;
    pingWith(QStringLiteral("/usr/sbin/ping"), host, answered);
    return answered;
}

bool InternetAvailable()
{
    return PingHost(InternetTestAddress());
}

QByteArray UpdateHostName()
{
    const QByteArray value = qgetenv("BRAKMOR_UPDATE_HOST");
    return value.isEmpty() ? QByteArray(DefaultUpdateHost) : value;
}

QString InternetTestAddress()
{
    const QByteArray value = qgetenv("BRAKMOR_INTERNET_ADDRESS");
    return QString::fromLocal8Bit(value.isEmpty() ? QByteArray(DefaultInternetAddress) : value);
}

int HttpGet(const QByteArray &host, const QByteArray &request, char *buffer, int size)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    errno = 0;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found) {
        if (found)
            freeaddrinfo(found);
        return -LastSocketError();
    }
    sockaddr_in address = *reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(80);

    const int s = SocketCreate();
    if (s == InvalidHandle)
        return -LastSocketError();

    // A silent server must not freeze the program: on Linux the send
    // time-out also bounds connect().
    setTimeout(s, SO_SNDTIMEO, HttpWaitSeconds, 0);

    const qint64 start = MonotonicMs();
    const auto msLeft = [start] { return HttpTransferMs - (MonotonicMs() - start); };
    int result = 0;
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        result = -LastSocketError();
    } else if (send(s, request.constData(), request.size(), MSG_NOSIGNAL) < 0) {
        result = -LastSocketError();
    } else {
        // Each receive waits at most HttpWaitSeconds, and never past the end
        // of the transfer's own time.
        int count = 0;
        bool late = false;
        while (count < size) {
            const qint64 left = msLeft();
            if (left <= 0) {
                late = true;
                break;
            }
            const qint64 wait = std::min<qint64>(left, HttpWaitSeconds * 1000);
            pollfd ready {s, POLLIN, 0};
            const int polled = poll(&ready, 1, int(wait));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0) {
                late = polled == 0 && wait == left;
                break;
            }
            const ssize_t got = recv(s, buffer + count, size - count, 0);
            if (got <= 0)
                break;
            count += int(got);
        }
        // Bytes that came after the transfer's time are not taken.
        result = late || msLeft() < 0 ? -ETIMEDOUT : count;
    }
    SocketClose(s);
    return result;
}

void AlignLabel(QWidget *control, const QWidget *reference)
{
    const int half = (reference->height() - control->height()) / 2;
    const int top = reference == control->parentWidget() ? half : reference->y() + half;
    control->move(control->x(), top);
}

void SetDefaultFont(QWidget *window)
{
    QFont font = window->font();
    font.setFamily(DefaultFontName);
    window->setFont(font);
}

void NoBeep(std::uint8_t) { }

namespace {
std::optional<QStringList> argumentOverride;
}

namespace {

// This machine's D-Bus id, from where the D-Bus library reads it.
QByteArray localMachineId()
{
    for (const char *path : MachineIdFiles) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.read(64).trimmed();
        if (Link::IsMachineId(id))
            return id;
    }
    return {};
}

// Whether something listens on one of the local sockets that address names:
// a bus that has ended leaves its address behind in the session file.
bool busAnswers(const QByteArray &address)
{
    for (const Link::BusSocket &bus : Link::LocalBusSockets(address)) {
        sockaddr_un target {};
        target.sun_family = AF_UNIX;
        const qsizetype start = bus.abstract ? 1 : 0;
        if (start + bus.name.size() >= qsizetype(sizeof target.sun_path))
            continue;
        std::memcpy(target.sun_path + start, bus.name.constData(), size_t(bus.name.size()));
        // An abstract name is exactly its bytes; a path ends at its NUL.
        const auto length
            = socklen_t(offsetof(sockaddr_un, sun_path) + start + bus.name.size() + (bus.abstract ? 0 : 1));
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0)
            continue;
        // A full backlog (EAGAIN) is a listener too.
        const bool answered
            = ::connect(s, reinterpret_cast<const sockaddr *>(&target), length) == 0 || errno == EAGAIN;
        close(s);
        if (answered)
            return true;
    }
    return false;
}

// The address of the bus registered on the X display: while the selection
// is owned, its owner (dbus-launch's window) holds it, or, as some write
// it, the root window of the first screen.
QByteArray busOnDisplay(const QByteArray &display, const QByteArray &user, const QByteArray &machineId)
{
    xcb_connection_t *x = xcb_connect(display.constData(), nullptr);
    const auto atom = [x](const QByteArray &name) {
        // Only an atom that exists can name something: none is made here.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 1, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const auto text = [x](xcb_window_t window, xcb_atom_t property) {
        QByteArray value;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, property, XCB_ATOM_STRING, 0, MaxBusAddress / 4), nullptr);
        if (reply && reply->format == 8 && reply->type == XCB_ATOM_STRING)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    };
    QByteArray address;
    if (!xcb_connection_has_error(x)) {
        const xcb_atom_t selection = atom(Link::SessionBusSelection(user, machineId));
        const xcb_atom_t property = atom(BusAddressProperty);
        xcb_window_t owner = XCB_WINDOW_NONE;
        if (selection != XCB_ATOM_NONE && property != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t *reply
                = xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
            if (reply)
                owner = reply->owner;
            std::free(reply);
        }
        if (owner != XCB_WINDOW_NONE) {
            address = text(owner, property);
            const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
            if (address.isEmpty() && screens.rem > 0)
                address = text(screens.data->root, property);
        }
    }
    xcb_disconnect(x);
    return address;
}

// The address that dbus-launch wrote for this machine and display into the
// user's home.
QByteArray busInSessionFile(const QByteArray &display, const QByteArray &home, const QByteArray &machineId)
{
    const QByteArray name = Link::SessionBusFileDisplay(display);
    if (home.isEmpty() || name.isEmpty())
        return {};
    const QString path = QString::fromLocal8Bit(home + SessionFileFolder + machineId + '-' + name);
    // Asked before the open, which would wait for a writer on a FIFO: the
    // program must start whatever stands under that name.
    if (!IsRegularFile(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return {};
    return Link::SessionBusFileAddress(file.read(MaxSessionFile));
}

} // namespace

void NeverStartSessionBus()
{
    if (!qEnvironmentVariableIsEmpty(SessionBusVariable))
        return;
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    struct stat userBus {};
    if (!runtimeDir.isEmpty() && stat((runtimeDir + UserBusName).constData(), &userBus) == 0
        && S_ISSOCK(userBus.st_mode))
        return;
    // A bus that the desktop registered only on the X display (dbus-launch)
    // is used once it answers, as the library's own autolaunch would find it
    // (which would start a bus where none is).
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray machineId = localMachineId();
    const passwd *user = getpwuid(getuid());
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty() && user)
        home = user->pw_dir;
    if (!display.isEmpty() && !machineId.isEmpty()) {
        QList<QByteArray> announced;
        if (user)
            announced.append(busOnDisplay(display, user->pw_name, machineId));
        announced.append(busInSessionFile(display, home, machineId));
        for (const QByteArray &address : announced) {
            if (!address.isEmpty() && busAnswers(address)) {
                qputenv(SessionBusVariable, address);
                return;
            }
        }
    }
    qputenv(SessionBusVariable, NoSessionBus);
}

QStringList CommandLineArguments()
{
    if (argumentOverride)
        return *argumentOverride;
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

void SetCommandLineArguments(const QStringList &arguments)
{
    argumentOverride = arguments;
}
