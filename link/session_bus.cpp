/*
 * Turns what a desktop wrote to announce its session bus into values the caller can use: the
 * selection name, the display part of the session file's name, the address in that file, the local
 * sockets that address names, and the first exchange of the bus handshake. Each function only
 * transforms its arguments; none opens a socket, a file or a display.
 */
#include "session_bus.h"

#include <optional>

namespace Link {

namespace {

// The longest local socket name that fits an address (sun_path).
constexpr int MaxSocketName = 107;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value of an address entry with its %XX escapes undone; nothing for a
// broken escape.
std::optional<QByteArray> unescaped(const QByteArray &value)
{
    QByteArray result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != '%') {
            result.append(value.at(i));
            continue;
        }
        // A '%' needs two characters after it: "a%4" has size 3, so at i = 1 the escape counts as
        // broken and the whole value is refused.
        if (i + 2 >= value.size())
            return std::nullopt;
        const int high = hexValue(value.at(i + 1));
        const int low = hexValue(value.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65; the i += 2 here and the loop's ++i step past both digits.
        result.append(char(high * 16 + low));
        i += 2;
    }
    return result;
}

} // namespace

QByteArray SessionBusSelection(const QByteArray &user, const QByteArray &machineId)
{
    return "_DBUS_SESSION_BUS_SELECTION_" + user + '_' + machineId;
}

bool IsMachineId(const QByteArray &id)
{
    if (id.size() != 32)
        return false;
    for (const char c : id) {
        if (hexValue(c) < 0)
            return false;
    }
    return true;
}

QByteArray SessionBusFileDisplay(const QByteArray &display)
{
    QByteArray name = display;
    // Dots are searched for only after the last colon, so a host name keeps its dots: ":0.0"
    // becomes ":0" and then "0", and "localhost:10.0" becomes "localhost:10" and then "10".
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0) {
        const qsizetype dot = name.indexOf('.', colon);
        if (dot >= 0)
            name.truncate(dot);
    }
    if (name.startsWith(':'))
        name.remove(0, 1);
    else if (name.startsWith("localhost:"))
        name.remove(0, 10);
    else if (name.startsWith("localhost.localdomain:"))
        name.remove(0, 22);
    return name;
}

QByteArray SessionBusFileAddress(const QByteArray &content)
{
    constexpr QByteArrayView Key("DBUS_SESSION_BUS_ADDRESS=");
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith(Key))
            continue;
        QByteArray value = line.mid(Key.size());
        // Quotes come off only as a pair: a lone "'" (size 1), or a value quoted at one end only,
        // is returned as it stands.
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QList<BusSocket> LocalBusSockets(const QByteArray &address)
{
    QList<BusSocket> sockets;
    for (const QByteArray &entry : address.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray method = entry.left(colon);
        // Either method in any entry empties the whole result, including sockets already found in
        // earlier entries.
        if (method == "autolaunch" || method == "unixexec")
            return {};
        if (method != "unix")
            continue;
        for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals < 0)
                continue;
            const QByteArray key = pair.left(equals);
            if (key != "path" && key != "abstract")
                continue;
            const std::optional<QByteArray> name = unescaped(pair.mid(equals + 1));
            // A bad name is dropped on its own and the entry's other pairs still count, so path
            // and abstract in one entry give two sockets.
            if (!name || name->isEmpty() || name->size() > MaxSocketName || name->contains('\0'))
                continue;
            sockets.append({key == "abstract", *name});
        }
    }
    return sockets;
}

QByteArray BusAuthStart(unsigned userId)
{
    // User id 1000 gives the digits "1000", which hex-encode to "31303030".
    return QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(userId).toHex() + "\r\n";
}

BusAuthReply ReadBusAuthReply(const QByteArray &received)
{
    const qsizetype end = received.indexOf("\r\n");
    // A CR LF at 511 makes end + 2 = 513 > 512, so the server is not a bus. With no CR LF yet,
    // fewer than 512 bytes may still become a line; 512 bytes or more never can.
    if (end < 0 || end + 2 > MaxBusAuthLine)
        return end < 0 && received.size() < MaxBusAuthLine ? BusAuthReply::Incomplete : BusAuthReply::NotABus;
    const QByteArray line = received.left(end);
    if (line == "REJECTED" || line.startsWith("REJECTED "))
        return BusAuthReply::Rejected;
    // The server's id: 16 bytes in hexadecimal, as in a machine id.
    if (line.startsWith("OK ") && IsMachineId(line.mid(3)))
        return BusAuthReply::Accepted;
    // Only the first line is read, and "OK " must be followed by exactly 32 hexadecimal digits.
    return BusAuthReply::NotABus;
}

} // namespace Link
