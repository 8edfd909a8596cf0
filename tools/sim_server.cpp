/*
 * Serves one SimController over a TCP socket and a pseudo-terminal from a single ppoll loop in
 * run(). Bytes read from either side go through handleChunk, which splits them into commands, asks
 * the controller for replies and queues each reply with a due time from dueTime. flush later moves
 * due bytes into the session's output buffer and writes as much as the descriptor takes.
 * Potentiometer reports and the status stream are produced on timers in the same loop. Wire faults
 * (delays, silence, drops, stray lines, noise, line ends) are applied on the way out, and every
 * chunk and event goes to the traffic log.
 */
#include "sim_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bytes that nobody reads (a pseudo-terminal whose program went away) are
// thrown away past this, rather than piling up for ever.
constexpr std::size_t MaxUnsentBytes = 64 * 1024;

// Potentiometer reports go to the client that spoke last, and only while it
// still speaks: a program that closed the pseudo-terminal should not find a
// heap of old reports when it opens the device again.
constexpr std::int64_t ReportAudienceMs = 10000;

std::string ErrnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

SimServer::SimServer(const SimOptions &options, SimController &controller, SimTrafficLog &log)
    : m_options(options)
    , m_controller(controller)
    , m_log(log)
{
    m_tcp.transport = Transport::Tcp;
    m_pty.transport = Transport::Pty;
    m_startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                    .count();
}

SimServer::~SimServer()
{
    if (m_tcp.fd >= 0)
        closeTcpClient("disconnect");
    if (m_listenFd >= 0)
        close(m_listenFd);
    // m_linkMade is set only after symlink succeeded in openPty, so a link that already existed
    // and could not be replaced is never touched here.
    if (m_linkMade) {
        // Only our own link: someone may have put another in its place.
        char target[PATH_MAX] = {};
        const ssize_t n = readlink(m_options.ptyLink.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == m_ptyPath)
            unlink(m_options.ptyLink.c_str());
    }
    if (m_pty.fd >= 0)
        close(m_pty.fd);
    if (m_ptySlaveFd >= 0)
        close(m_ptySlaveFd);
}

std::int64_t SimServer::nowMs() const
{
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    // Milliseconds since construction, so early times are small but never negative; -1 stays free
    // as the "never" value of lastRxMs and m_streamStartMs.
    return (ns - m_startNs) / 1000000;
}

std::string SimServer::tcpEndpoint() const
{
    return m_options.address + ":" + std::to_string(m_options.port);
}

bool SimServer::start(std::string &error)
{
    if (m_options.tcp && !openListener(error))
        return false;
    if (m_options.pty && !openPty(error))
        return false;
    // The first report falls one full period after start, not at once.
    m_nextReportMs = nowMs() + m_options.potPeriodMs;
    return true;
}

bool SimServer::openListener(std::string &error)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(m_options.port));
    if (inet_pton(AF_INET, m_options.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + m_options.address;
        return false;
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0) {
        error = ErrnoText("socket");
        return false;
    }
    const int yes = 1;
    // Lets a restarted simulator bind the port while connections of an earlier run still linger in
    // TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        // The message carries strerror's text, so a caller reading stderr can tell an address in
        // use from other failures.
        error = ErrnoText("cannot listen on " + tcpEndpoint());
        return false;
    }
    if (listen(m_listenFd, 4) != 0) {
        error = ErrnoText("listen");
        return false;
    }
    return true;
}

bool SimServer::openPty(std::string &error)
{
    m_pty.fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_pty.fd < 0) {
        error = ErrnoText("posix_openpt");
        return false;
    }
    fcntl(m_pty.fd, F_SETFD, FD_CLOEXEC);
    // grantpt and unlockpt must succeed before ptsname can name the slave and before it can be
    // opened.
    if (grantpt(m_pty.fd) != 0 || unlockpt(m_pty.fd) != 0 || !SetNonBlocking(m_pty.fd)) {
        error = ErrnoText("pseudo-terminal setup");
        return false;
    }
    const char *slave = ptsname(m_pty.fd);
    if (!slave) {
        error = ErrnoText("ptsname");
        return false;
    }
    m_ptyPath = slave;
    m_ptySlaveFd = open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_ptySlaveFd < 0) {
        error = ErrnoText("cannot open " + m_ptyPath);
        return false;
    }
    // The program sets only speed, character size and stop bits, so the line
    // must already be raw: no echo, no CR/LF translation, no line editing.
    termios tio {};
    if (tcgetattr(m_ptySlaveFd, &tio) != 0) {
        error = ErrnoText("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    if (tcsetattr(m_ptySlaveFd, TCSANOW, &tio) != 0) {
        error = ErrnoText("tcsetattr");
        return false;
    }

    if (!m_options.ptyLink.empty()) {
        const char *link = m_options.ptyLink.c_str();
        struct stat st
        {
        };
        // lstat looks at the link itself, not at what it points to, so a dangling link from a
        // killed run is still found and replaced.
        if (lstat(link, &st) == 0) {
            // A link left by an earlier run that was killed is ours to replace;
            // anything else is not.
            if (!S_ISLNK(st.st_mode)) {
                error = m_options.ptyLink + " exists and is not a symbolic link";
                return false;
            }
            unlink(link);
        }
        if (symlink(m_ptyPath.c_str(), link) != 0) {
            error = ErrnoText("cannot create " + m_options.ptyLink);
            return false;
        }
        m_linkMade = true;
    }
    return true;
}

// A failed accept is ignored; the listener stays in the poll set and the next connection is tried
// on a later wakeup.
void SimServer::acceptClient(std::int64_t nowMs)
{
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    const int fd
        = accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int yes = 1;
    // Replies leave as soon as they are written instead of being held back to coalesce with later
    // ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A fresh session: new splitter, command count 0, stray lines not yet sent, so each client
    // sees the same sequence from the start.
    m_tcp = Session {};
    m_tcp.transport = Transport::Tcp;
    m_tcp.fd = fd;
    // Both clocks start at the accept, so the first reply is timed from now rather than from an
    // earlier client.
    m_tcp.lastDueMs = nowMs;
    m_tcp.busyUntilMs = nowMs;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    m_log.record("tcp", "connect", std::string(text) + ":" + std::to_string(ntohs(peer.sin_port)));
}

void SimServer::closeTcpClient(const char *event)
{
    if (m_tcp.fd < 0)
        return;
    if (std::strcmp(event, "drop") == 0) {
        // Unread input would make the close a reset, and a reset may cost the
        // client the replies it has not read yet.
        char sink[4096];
        while (read(m_tcp.fd, sink, sizeof sink) > 0) { }
        shutdown(m_tcp.fd, SHUT_RDWR);
    }
    close(m_tcp.fd);
    m_log.record("tcp", event, "");
    m_tcp = Session {};
    m_tcp.transport = Transport::Tcp;
}

void SimServer::readFrom(Session &s, std::int64_t nowMs)
{
    char buffer[4096];
    // A read of 0 means end of stream; a negative result other than EAGAIN, EWOULDBLOCK or EINTR
    // means a broken connection, and both close the TCP client.
    const ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n > 0) {
        handleChunk(s, std::string(buffer, static_cast<std::size_t>(n)), nowMs);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // End of stream or a broken connection. A pseudo-terminal cannot end
    // while we hold its slave open.
    if (s.transport == Transport::Tcp)
        closeTcpClient("disconnect");
}

void SimServer::handleChunk(Session &s, const std::string &chunk, std::int64_t nowMs)
{
    m_log.record(name(s.transport), "rx", chunk);
    // Input after --drop-after was reached is still logged but no longer answered.
    if (s.closing)
        return;
    s.lastRxMs = nowMs;
    // The session that spoke last is where potentiometer reports go.
    m_lastActive = s.transport;
    for (const auto &command : s.splitter.feed(chunk)) {
        for (const auto &reply : m_controller.handle(command, nowMs))
            queueReply(s, reply, nowMs);
        ++s.commands;
        // Checked after every command, so the stream begins right after the command that put the
        // controller into operating mode.
        startStream(s, nowMs);
        if (s.transport == Transport::Tcp && m_options.dropAfter > 0 && s.commands >= m_options.dropAfter) {
            s.closing = true;
            // Any commands left in this chunk are not handled; the session closes once its queue
            // and output are sent.
            return;
        }
    }
}

std::string SimServer::garbage(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step from a fixed seed, so every run produces the same noise.
        m_noiseState = m_noiseState * 1664525u + 1013904223u;
        // Control characters other than the line feed, and bytes from 0x7f
        // up: nothing a reader could take for the start of a reply.
        unsigned v = (m_noiseState >> 16) % 160u;
        // Maps 160 values onto 0..9, 11..31 and 0x7f..0xff: for example v=9 stays 9, v=10 becomes
        // 11, v=30 becomes 31, v=31 becomes 0x7f and v=159 becomes 0xff.
        v = v < 31u ? (v < 10u ? v : v + 1u) : v - 31u + 0x7fu;
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

std::string SimServer::strayLine(int index) const
{
    // The three kinds repeat in turn: index 0, 3, 6 give a status line, 1, 4 an echo, 2, 5 the
    // name in mid-line.
    switch (index % 3) {
    case 0:
        return m_controller.trackStatusLine();
    case 1:
        return "?VER"; // an echo of the query
    default:
        return "#Vorlok is starting"; // the name, but not at the start
    }
}

void SimServer::queueLine(Session &s, const std::string &text, std::int64_t nowMs, int extraDelayMs)
{
    const std::string end = m_options.crlf ? "\r\n" : "\n";
    std::string bytes;
    if (m_options.garbageBytes > 0)
        bytes += garbage(m_options.garbageBytes) + "\n";
    bytes += text + end;
    // dueTime never returns less than the last due time, which keeps the queue in order.
    s.queue.push_back({dueTime(s, nowMs, extraDelayMs), std::move(bytes)});
}

std::int64_t SimServer::dueTime(Session &s, std::int64_t nowMs, int extraDelayMs)
{
    // The controller works through its commands one after the other: a slow
    // reply (a decoder read) keeps it busy and holds back every reply after
    // it. The configured delay then lies on top, on the way out.
    const std::int64_t ready = std::max(nowMs, s.busyUntilMs) + extraDelayMs;
    s.busyUntilMs = ready;
    // The outer max keeps due times from decreasing even when delayMs changes nothing else.
    const std::int64_t due = std::max(ready + m_options.delayMs, s.lastDueMs);
    s.lastDueMs = due;
    return due;
}

void SimServer::queueReply(Session &s, const SimReply &reply, std::int64_t nowMs)
{
    // With --silent nothing is ever queued, though commands are still handled and counted.
    if (m_options.silent)
        return;
    // Stray lines go out once per session, just before its first version line, and share the
    // controller's timing but carry no extra delay.
    if (reply.isVersionLine && !s.strayDone) {
        s.strayDone = true;
        const std::string end = m_options.crlf ? "\r\n" : "\n";
        std::string strays;
        for (int i = 0; i < m_options.strayLines; ++i)
            strays += strayLine(i) + end;
        if (!strays.empty())
            s.queue.push_back({dueTime(s, nowMs, 0), std::move(strays)});
    }
    queueLine(s, reply.text, nowMs, reply.extraDelayMs);
}

void SimServer::sendPotentiometerReports(std::int64_t nowMs)
{
    // Only the session that spoke last is considered; an idle other session gets nothing even if
    // the last one is gone.
    Session &s = m_lastActive == Transport::Tcp ? m_tcp : m_pty;
    if (!m_controller.hasPotentiometerEngines() || s.fd < 0 || s.closing || s.lastRxMs < 0
        || nowMs - s.lastRxMs > ReportAudienceMs || m_options.silent)
        return;
    for (const auto &line : m_controller.potentiometerReports(nowMs))
        queueLine(s, line, nowMs, 0);
}

void SimServer::startStream(Session &s, std::int64_t nowMs)
{
    // One stream per run: once m_streamStartMs is set it is never cleared, so later sessions and
    // later commands do not start another.
    if (m_options.streamRate <= 0 || m_streamStartMs >= 0 || !m_controller.operating())
        return;
    m_streamTo = s.transport;
    m_streamStartMs = nowMs;
    m_streamSent = 0;
}

void SimServer::sendStream(std::int64_t nowMs)
{
    const std::int64_t total = std::int64_t(m_options.streamRate) * m_options.streamSeconds;
    if (m_streamStartMs < 0 || m_streamSent >= total)
        return;
    Session &s = m_streamTo == Transport::Tcp ? m_tcp : m_pty;
    if (s.fd < 0 || s.closing || m_options.silent)
        return;
    // Example: rate 100 and 250 ms since the start give 25 lines due; capped at rate times
    // streamSeconds.
    const std::int64_t due = std::min(total, (nowMs - m_streamStartMs) * m_options.streamRate / 1000);
    // The outputs as they stand, and a current that counts the lines.
    const std::string head = m_controller.trackStatusLine().substr(0, 6);
    const std::string end = m_options.crlf ? "\r\n" : "\n";
    while (m_streamSent < due)
        s.out += head + std::to_string(++m_streamSent) + end;
    if (m_streamSent == total)
        m_log.record(name(s.transport), "stream-end", std::to_string(total));
}

void SimServer::flush(Session &s, std::int64_t nowMs)
{
    if (s.fd < 0)
        return;
    // Due times never decrease, so the first entry not yet due ends the loop.
    while (!s.queue.empty() && s.queue.front().dueMs <= nowMs) {
        s.out += s.queue.front().bytes;
        s.queue.pop_front();
    }
    if (!s.out.empty()) {
        const ssize_t n = s.transport == Transport::Tcp
            ? send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
            : write(s.fd, s.out.data(), s.out.size());
        if (n > 0) {
            m_log.record(
                name(s.transport), "tx", std::string_view(s.out).substr(0, static_cast<std::size_t>(n)));
            s.out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            if (s.transport == Transport::Tcp) {
                closeTcpClient("disconnect");
                return;
            }
        }
        // Past 64 KiB of unsent output the whole buffer is discarded and its first 64 bytes
        // logged.
        if (s.out.size() > MaxUnsentBytes) {
            m_log.record(name(s.transport), "overflow", s.out.substr(0, 64));
            s.out.clear();
        }
    }
    // The drop waits until every queued and buffered byte has been handed to the socket.
    if (s.closing && s.queue.empty() && s.out.empty())
        closeTcpClient("drop");
}

void SimServer::run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask)
{
    while (!stop) {
        std::int64_t now = nowMs();
        if (now >= m_nextReportMs) {
            sendPotentiometerReports(now);
            // Keeps the period's cadence, but when the loop fell more than a period behind the
            // next report moves to now + 1 instead of firing in a burst; with a period of 0
            // reports come once a millisecond.
            m_nextReportMs = std::max(m_nextReportMs + m_options.potPeriodMs, now + 1);
        }
        sendStream(now);
        flush(m_tcp, now);
        flush(m_pty, now);

        std::int64_t wakeMs = m_nextReportMs;
        if (m_streamStartMs >= 0 && m_streamSent < std::int64_t(m_options.streamRate) * m_options.streamSeconds)
            wakeMs = std::min(wakeMs, now + 1);
        for (const Session *s : {&m_tcp, &m_pty}) {
            if (s->fd >= 0 && !s->queue.empty())
                wakeMs = std::min(wakeMs, s->queue.front().dueMs);
        }

        std::vector<pollfd> fds;
        enum Role { Listener, Client, Pty };
        std::vector<Role> roles;
        if (m_listenFd >= 0 && m_tcp.fd < 0) {
            // One client at a time: the next waits in the backlog until this one leaves.
            fds.push_back({m_listenFd, POLLIN, 0});
            roles.push_back(Listener);
        }
        if (m_tcp.fd >= 0) {
            fds.push_back({m_tcp.fd, static_cast<short>(POLLIN | (m_tcp.out.empty() ? 0 : POLLOUT)), 0});
            roles.push_back(Client);
        }
        if (m_pty.fd >= 0) {
            fds.push_back({m_pty.fd, static_cast<short>(POLLIN | (m_pty.out.empty() ? 0 : POLLOUT)), 0});
            roles.push_back(Pty);
        }

        // A due time already passed gives a zero timeout, so ppoll only looks and returns.
        const std::int64_t waitMs = std::max<std::int64_t>(0, wakeMs - now);
        timespec timeout {static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000L};
        // The stop signals are let through only during this wait; an interrupted wait returns -1
        // and the loop rechecks stop.
        const int ready = ppoll(fds.data(), fds.size(), &timeout, &waitMask);
        // POLLOUT alone needs no action here: flush at the top of the next pass writes the buffer.
        if (ready <= 0)
            continue;
        now = nowMs();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            const short events = fds[i].revents;
            if (!events)
                continue;
            switch (roles[i]) {
            case Listener:
                acceptClient(now);
                break;
            case Client:
                // The entry is acted on only while the client it was polled for is still the
                // current one.
                if (m_tcp.fd != fds[i].fd)
                    break;
                // Hangup and error also go to readFrom, whose failed read closes the client.
                if (events & (POLLIN | POLLHUP | POLLERR))
                    readFrom(m_tcp, now);
                break;
            case Pty:
                // Only POLLIN: the slave held open keeps the line from hanging up when the program
                // on the other side closes it.
                if (events & POLLIN)
                    readFrom(m_pty, now);
                break;
            }
        }
    }
}
