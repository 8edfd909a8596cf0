#include "os_utils.h"

#include "clock.h"
#include "dialogs.h"
#include "protocol_fields.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <optional>

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (spawned != 0) {
            close(pipeFds[0]);
            return result;
        }

        char chunk[4096];
        for (;;) {
            const ssize_t count = read(pipeFds[0], chunk, sizeof chunk);
            if (count > 0)
                result.output.append(chunk, count);
            else if (count == 0 || errno != EINTR)
                break;
        }
        close(pipeFds[0]);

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
    DIR *dir = opendir(directory.toLocal8Bit().constData());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const QString name = QString::fromLocal8Bit(entry->d_name);
        if (!name.startsWith(QLatin1String("tty")) || name.size() < 4)
            continue;
        if (IsDigit(name.at(3)))
            continue;
        list.append(QStringLiteral("/dev/") + name);
    }
    closedir(dir);
}

int OpenSerialPort(const QString &device)
{
    const QString commandLine = QStringLiteral("stty -F ") + device + QStringLiteral(" 38400 cs8 -cstopb");
    QByteArray output;
    if (!RunCommand(QStringLiteral("stty"),
            {QStringLiteral("-F"), device, QStringLiteral("38400"), QStringLiteral("cs8"),
                QStringLiteral("-cstopb")},
            output)) {
        MessageDlg(commandLine, MsgKind::Error, MsgButtons::Ok);
    }
    const int fd = open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_SYNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return InvalidHandle;
    // Set after the open, which stays as it was: only the writes change.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Bytes that reached the device while nobody had it open (the end of a
    // connection that was lost) belong to no reader of this one.
    tcflush(fd, TCIFLUSH);
    return fd;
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

void NeverStartSessionBus()
{
    if (!qEnvironmentVariableIsEmpty(SessionBusVariable))
        return;
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    struct stat userBus {};
    if (!runtimeDir.isEmpty() && stat((runtimeDir + UserBusName).constData(), &userBus) == 0
        && S_ISSOCK(userBus.st_mode))
        return;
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
