#include "loopback_address.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each draw is one in some sixteen million, so a run of taken addresses
// means something holds the port on every address (a listener bound to
// 0.0.0.0, say), which no further draw gets past.
constexpr int Draws = 64;

} // namespace

QString randomLoopbackAddress()
{
    QRandomGenerator *random = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3")
        .arg(random->bounded(1, 255))
        .arg(random->bounded(0, 256))
        .arg(random->bounded(1, 255));
}

int bindFreeLoopbackPort(
    quint16 port, bool listening, QString *address, int flags, const std::function<QString()> &draw)
{
    int error = EADDRINUSE;
    for (int drawn = 0; drawn < Draws && error == EADDRINUSE; ++drawn) {
        const QString candidate = draw();
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
        if (fd < 0) {
            error = errno;
            break;
        }
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        inet_pton(AF_INET, candidate.toLatin1().constData(), &at.sin_addr);
        // Two sockets can both bind where neither listens yet; the second
        // listen() is then refused, so that is a taken address too.
        if (bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0
            && (!listening || listen(fd, 4) == 0)) {
            *address = candidate;
            return fd;
        }
        error = errno;
        close(fd);
    }
    qWarning("no loopback address free at port %u: %s", unsigned(port), strerror(error));
    errno = error;
    return -1;
}

RefusingLoopbackAddress::RefusingLoopbackAddress(quint16 port)
    : holder(bindFreeLoopbackPort(port, false, &heldAddress))
{
    if (holder < 0)
        heldAddress = randomLoopbackAddress();
}

RefusingLoopbackAddress::~RefusingLoopbackAddress()
{
    if (holder >= 0)
        close(holder);
}
