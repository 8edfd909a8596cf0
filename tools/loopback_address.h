#pragma once

#include <QString>

#include <QtGlobal>

#include <functional>

// Loopback addresses a test takes for itself, so that no test needs a number
// of its own and none can clash with another, in this executable or in one
// running beside it. The program connects to a fixed port (the controller's
// 1079, the web server's 80), so what must be unique is the address: a test
// draws one at random from 127.0.0.0/8 and keeps it only when the kernel lets
// its socket have that port there, trying another while the port is taken.
// Sockets are bound without SO_REUSEADDR, so while one holds its port no
// other socket, of any process, can bind or listen there.

// An address drawn at random from 127.1.0.1 to 127.254.255.254, clear of
// 127.0.0.x where services of the machine listen.
QString randomLoopbackAddress();

// A new TCP socket (of type SOCK_STREAM | flags) bound to port on a loopback
// address no other socket holds, and listening when listening is true; the
// address goes to *address. Without listening it only holds the port: a
// connect there is refused. -1 with errno set (and the reason logged) when
// none could be had. draw gives the addresses to try (a test of this code
// gives its own).
int bindFreeLoopbackPort(quint16 port, bool listening, QString *address, int flags = 0,
    const std::function<QString()> &draw = randomLoopbackAddress);

// An address where nothing answers at port, held while the object lives.
// When none can be held (a port below 1024 without the privilege, which
// keeps other unprivileged programs off it too), still a loopback address,
// so that a test never reaches past the machine.
class RefusingLoopbackAddress
{
public:
    explicit RefusingLoopbackAddress(quint16 port);
    ~RefusingLoopbackAddress();

    RefusingLoopbackAddress(const RefusingLoopbackAddress &) = delete;
    RefusingLoopbackAddress &operator=(const RefusingLoopbackAddress &) = delete;

    bool held() const { return holder >= 0; }
    QString address() const { return heldAddress; }

private:
    QString heldAddress; // before holder, which is made into it
    int holder = -1;
};
