#pragma once

#include <QByteArray>
#include <QList>

// How a desktop announces its D-Bus session bus on the X display, as
// dbus-launch registers it: an X selection owned while the bus runs, with
// the bus's address in a property of the owner's window, and a file
// in the user's home named after the machine and the display. These read
// what the desktop wrote; os_utils asks the X server, reads the file and
// tries the sockets.

namespace Link {

// The selection that is owned while a bus of this user on this machine is
// registered on the display.
QByteArray SessionBusSelection(const QByteArray &user, const QByteArray &machineId);

// A machine's D-Bus id, as its machine-id file holds it (trimmed): 32
// hexadecimal digits.
bool IsMachineId(const QByteArray &id);

// The display part of the session file's name for a DISPLAY value: without
// its screen number (":0.0" gives "0"), without a "localhost" or
// "localhost.localdomain" host, and without the colon where no host is
// named ("host:1.0" gives "host:1"). Empty for an empty DISPLAY.
QByteArray SessionBusFileDisplay(const QByteArray &display);

// The bus address that a session file names (its DBUS_SESSION_BUS_ADDRESS
// line, in single quotes or without them), or empty.
QByteArray SessionBusFileAddress(const QByteArray &content);

// A local socket that a bus address names: a path in the file system, or a
// name in the abstract namespace.
struct BusSocket
{
    bool abstract = false;
    QByteArray name;

    bool operator==(const BusSocket &) const = default;
};

// The local sockets (unix:path=..., unix:abstract=...) a bus address names,
// in its order, unescaped. Empty when the address names none, and when any
// of its entries would have the D-Bus library start something to find or
// make a bus (autolaunch:, unixexec:): such an address is never handed on.
QList<BusSocket> LocalBusSockets(const QByteArray &address);

// The client's first words of the D-Bus handshake: the NUL byte that comes
// before anything else, then AUTH EXTERNAL with the user id (its decimal
// digits, hexadecimal-encoded), by which a bus knows its user from the
// socket's credentials.
QByteArray BusAuthStart(unsigned userId);

// What a server said so far in answer to BusAuthStart.
enum class BusAuthReply {
    // No whole line yet: more may come.
    Incomplete,
    // "OK <guid>": a bus that lets this user in.
    Accepted,
    // "REJECTED ...": a bus that answers, though not to this mechanism (the
    // D-Bus library goes on with the others it knows).
    Rejected,
    // Anything else, or a first line longer than any bus sends: no bus.
    NotABus,
};

// The longest first line of a server that is waited for, its CR LF included.
constexpr int MaxBusAuthLine = 512;

// Reads the server's first line from the bytes received so far.
BusAuthReply ReadBusAuthReply(const QByteArray &received);

} // namespace Link
