#include "os_utils.h"

#include "clock.h"
#include "dialogs.h"
#include "protocol_fields.h"
#include "session_bus.h"
#include "text_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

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
// How long a bus has to answer the start of its handshake: one that the
// session names itself may be started by that very connect (a socket that
// systemd holds for it); one that an X display names was started long ago
// and answers at once, unless it hangs.
constexpr int SessionBusWaitMs = 5000;
constexpr int DisplayBusWaitMs = 500;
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

namespace {

// Names in the order a person reads them: a run of digits counts as its
// number, so ttyS2 comes before ttyS10 and ttyUSB0 after ttyS31; everything
// else by character code. Names that read as equal ("ttyS01", "ttyS1") keep
// a fixed order by their plain text.
bool NaturalNameLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a.at(i)) && IsDigit(b.at(j))) {
            qsizetype endA = i;
            while (endA < a.size() && IsDigit(a.at(endA)))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && IsDigit(b.at(endB)))
                ++endB;
            // Leading zeros say nothing of the number; a longer run of what
            // is left is the larger number, whatever its size.
            qsizetype startA = i;
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0'))
                ++startA;
            qsizetype startB = j;
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0'))
                ++startB;
            const QStringView numberA = QStringView(a).sliced(startA, endA - startA);
            const QStringView numberB = QStringView(b).sliced(startB, endB - startB);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();
    return a < b;
}

} // namespace

void ListSerialPorts(QStringList &list, const QString &directory)
{
    list.clear();
    // A directory that cannot be read (gone, or entries that a 32-bit build
    // without large-file support cannot represent) would otherwise look
    // like a machine with no serial device at all.
    const auto readFailed = [&directory](int error) {
        MessageDlg(QStringLiteral("Reading the directory %1 failed: %2. The serial port list may be incomplete.")
                       .arg(directory, ErrorDescription(error)),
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
    // The listing's own order is the order the entries were made in, which
    // puts a real adapter anywhere among the links other programs made.
    std::sort(list.begin(), list.end(), NaturalNameLess);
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
    return text;
}

QString DeviceOpenFailureText(const QString &device, int error)
{
    QString text = ErrorDescription(error);
    if (text.isEmpty())
        text = QStringLiteral("error %1").arg(error);
    text += QLatin1Char('.');
    if (error == EACCES || error == EPERM)
        text += QLatin1Char('\n') + DeviceAccessAdvice(device);
    return text;
}

namespace {

QString userName(uid_t uid)
{
    // Only the program's own thread asks, so the shared results of
    // getpwuid and getgrgid are safe to read here.
    if (const passwd *found = getpwuid(uid))
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

bool inThisLogin(gid_t group)
{
    if (getegid() == group || getgid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

bool listedIn(gid_t group, const QString &user)
{
    if (const passwd *entry = getpwnam(user.toLocal8Bit().constData()); entry && entry->pw_gid == group)
        return true;
    const struct group *found = getgrgid(group);
    if (!found)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (QString::fromLocal8Bit(*member) == user)
            return true;
    }
    return false;
}

} // namespace

Link::DeviceAccess Link::ReadDeviceAccess(const QString &device)
{
    DeviceAccess access;
    access.user = userName(geteuid());
    access.sudo = !QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty();
    struct stat info;
    if (stat(device.toLocal8Bit().constData(), &info) != 0)
        return access;
    access.known = true;
    access.mode = unsigned(info.st_mode) & 0777u;
    access.owner = userName(info.st_uid);
    if (const struct group *found = getgrgid(info.st_gid))
        access.group = QString::fromLocal8Bit(found->gr_name);
    else
        access.group = QString::number(info.st_gid);
    access.inGroup = inThisLogin(info.st_gid);
    access.listedInGroup = access.inGroup || listedIn(info.st_gid, access.user);
    return access;
}

QString DeviceAccessAdvice(const Link::DeviceAccess &access)
{
    constexpr unsigned ReadWrite = 06;
    const auto may = [&access](int shift) { return (access.mode >> shift & ReadWrite) == ReadWrite; };
    if (!access.known) {
        return QStringLiteral("You must be a member of the group that owns the device (usually dialout); "
                              "then log out and in again.");
    }
    if (may(0) || (may(3) && access.inGroup) || (may(6) && access.owner == access.user)) {
        // Its permissions let the user in: what refuses it is no group.
        return QStringLiteral("Its permissions (%1:%2, mode %3) let you read and write it: something else "
                              "refuses it.")
            .arg(access.owner, access.group, QString::number(access.mode, 8).rightJustified(4, u'0'));
    }
    if (may(3)) {
        if (access.listedInGroup)
            return QStringLiteral("You are a member of the group \"%1\", which owns the device, but this login "
                                  "began before you joined it: log out and in again.")
                .arg(access.group);
        if (access.sudo)
            return QStringLiteral("You must be a member of the group \"%1\", which owns the device: add "
                                  "yourself with \"sudo usermod -aG %1 $USER\", then log out and in again.")
                .arg(access.group);
        return QStringLiteral("You must be a member of the group \"%1\", which owns the device: ask root to "
                              "add you (\"usermod -aG %1 %2\"), then log out and in again.")
            .arg(access.group, access.user);
    }
    // No group may use it: joining one would not help.
    const QString who = may(6) && access.owner != QLatin1String("root")
        ? QStringLiteral("Only its owner \"%1\" and root can open the device").arg(access.owner)
        : QStringLiteral("Only root can open the device");
    return who
        + QStringLiteral(": its group \"%1\" may not read and write it (mode %2). Root can give it a group "
                         "that may, for example with a udev rule (GROUP=\"dialout\", MODE=\"0660\"), and "
                         "make you a member of that group. %3")
              .arg(access.group, QString::number(access.mode, 8).rightJustified(4, u'0'),
                  access.sudo ? QStringLiteral("If you may use sudo, you can do that yourself.")
                              : QStringLiteral("Ask root to do that."));
}

QString DeviceAccessAdvice(const QString &device)
{
    return DeviceAccessAdvice(Link::ReadDeviceAccess(device));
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

void UseProgramFonts()
{
    // Liberation Sans and Mono have the widths of Arial and Courier New
    // letter for letter. Segoe UI, a plain sans face of about the same
    // widths, is the program's own sans face too. The function panels and
    // direction tiles ("Mitra Mono") are 20 and 25 pixels inside: a
    // monospaced face puts four letters ("Bell", "STOP") beyond their frames
    // at their sizes, Liberation Sans Narrow keeps them inside with room.
    static const std::pair<const char *, const char *> Faces[] {
        {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Segoe UI", "Liberation Sans"},
        {"Mitra Mono", "Liberation Sans Narrow"},
    };
    for (const auto &[named, drawn] : Faces)
        QFont::insertSubstitution(QString::fromLatin1(named), QString::fromLatin1(drawn));
    QFont font = QApplication::font();
    font.setFamily(DefaultFontName);
    // Also replaces the faces a desktop theme gives single kinds of widget.
    QApplication::setFont(font);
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

// Connects a non-blocking socket to a bus's local socket before the
// deadline; the socket, or -1.
int connectedBusSocket(const Link::BusSocket &bus, qint64 deadline)
{
    sockaddr_un target {};
    target.sun_family = AF_UNIX;
    const qsizetype start = bus.abstract ? 1 : 0;
    if (start + bus.name.size() >= qsizetype(sizeof target.sun_path))
        return -1;
    std::memcpy(target.sun_path + start, bus.name.constData(), size_t(bus.name.size()));
    // An abstract name is exactly its bytes; a path ends at its NUL.
    const auto length
        = socklen_t(offsetof(sockaddr_un, sun_path) + start + bus.name.size() + (bus.abstract ? 0 : 1));
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    for (;;) {
        if (::connect(s, reinterpret_cast<const sockaddr *>(&target), length) == 0)
            return s;
        // A full backlog is asked again until the deadline: a bus that
        // runs takes its connections soon, one that hangs never does.
        if ((errno != EAGAIN && errno != EINTR) || MonotonicMs() >= deadline)
            break;
        poll(nullptr, 0, 10);
    }
    close(s);
    return -1;
}

// Waits until the socket is ready for events or the deadline passes.
bool readyBefore(int s, short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - MonotonicMs();
        if (left <= 0)
            return false;
        pollfd ready {s, events, 0};
        const int polled = poll(&ready, 1, int(left));
        if (polled > 0)
            return true;
        if (polled == 0 || errno != EINTR)
            return false;
    }
}

// Whether a bus answers the start of the D-Bus handshake on its socket
// before the deadline. A socket that takes the connection and then says
// nothing (a bus that hangs, a listener that never accepts) would hold the
// toolkit's own connect, which has no bound, for ever.
bool busSocketAnswers(const Link::BusSocket &bus, qint64 deadline)
{
    const int s = connectedBusSocket(bus, deadline);
    if (s < 0)
        return false;
    const QByteArray request = Link::BusAuthStart(getuid());
    qsizetype sent = 0;
    while (sent < request.size() && readyBefore(s, POLLOUT, deadline)) {
        const ssize_t wrote
            = send(s, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (wrote < 0 && errno != EINTR && errno != EAGAIN)
            break;
        sent += std::max<ssize_t>(wrote, 0);
    }
    Link::BusAuthReply reply = Link::BusAuthReply::Incomplete;
    QByteArray received;
    while (sent == request.size() && reply == Link::BusAuthReply::Incomplete
        && readyBefore(s, POLLIN, deadline)) {
        char buffer[Link::MaxBusAuthLine];
        const ssize_t got = recv(s, buffer, size_t(Link::MaxBusAuthLine - received.size()), 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (got > 0) {
            received.append(buffer, got);
            reply = Link::ReadBusAuthReply(received);
        }
    }
    // Nothing more is said: the bus ends a connection that leaves in the
    // middle of its handshake as if it had never come.
    close(s);
    return reply == Link::BusAuthReply::Accepted || reply == Link::BusAuthReply::Rejected;
}

// Whether a bus answers its handshake within waitMs on one of the local
// sockets that address names, all of them asked within that time.
bool busAnswers(const QByteArray &address, int waitMs)
{
    const qint64 deadline = MonotonicMs() + waitMs;
    for (const Link::BusSocket &bus : Link::LocalBusSockets(address)) {
        if (busSocketAnswers(bus, deadline))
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
    // The bus that the session names itself is used as the D-Bus library
    // would find it, as long as it answers: one that hangs would hold the
    // toolkit's connect, and the main window with it, for ever. An address
    // that names no local socket is left to the library.
    const QByteArray given = qgetenv(SessionBusVariable);
    if (!given.isEmpty()) {
        if (!Link::LocalBusSockets(given).isEmpty() && !busAnswers(given, SessionBusWaitMs))
            qputenv(SessionBusVariable, NoSessionBus);
        return;
    }
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    struct stat userBus {};
    if (!runtimeDir.isEmpty() && stat((runtimeDir + UserBusName).constData(), &userBus) == 0
        && S_ISSOCK(userBus.st_mode)) {
        const qint64 deadline = MonotonicMs() + SessionBusWaitMs;
        if (!busSocketAnswers({false, runtimeDir + UserBusName}, deadline))
            qputenv(SessionBusVariable, NoSessionBus);
        return;
    }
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
        // dbus-launch names its bus in both: one that hangs is waited for once.
        if (announced.size() == 2 && announced.at(0) == announced.at(1))
            announced.removeLast();
        for (const QByteArray &address : announced) {
            if (!address.isEmpty() && busAnswers(address, DisplayBusWaitMs)) {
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
