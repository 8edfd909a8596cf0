// What a desktop writes to announce its session bus on the X display: the
// session file's address line, and the address itself (from the file or the
// X property), down to the local sockets it names; and what a server behind
// such a socket answers to the start of the handshake.

#include "fuzz_support.h"
#include "session_bus.h"

#include <cstdint>

namespace {

void checkSockets(const QByteArray &address)
{
    const QList<Link::BusSocket> sockets = Link::LocalBusSockets(address);
    for (const Link::BusSocket &socket : sockets) {
        FUZZ_REQUIRE(!socket.name.isEmpty());
        FUZZ_REQUIRE(socket.name.size() <= 107);
        FUZZ_REQUIRE(!socket.name.contains('\0'));
    }
    // An address that could have the library start something names nothing.
    if (address.startsWith("autolaunch:") || address.contains(";autolaunch:")
        || address.startsWith("unixexec:") || address.contains(";unixexec:"))
        FUZZ_REQUIRE(sockets.isEmpty());
}

// The server's first line, whole or as far as it came: a part of it reads
// as not yet whole, or as the whole does.
void checkAuthReply(const QByteArray &received)
{
    using Link::BusAuthReply;
    const BusAuthReply reply = Link::ReadBusAuthReply(received);
    const qsizetype end = received.indexOf("\r\n");
    if (reply == BusAuthReply::Incomplete)
        FUZZ_REQUIRE(end < 0 && received.size() < Link::MaxBusAuthLine);
    if (reply == BusAuthReply::Accepted)
        FUZZ_REQUIRE(received.startsWith("OK ") && end == 35);
    if (reply == BusAuthReply::Rejected)
        FUZZ_REQUIRE(received.startsWith("REJECTED") && end >= 8 && end + 2 <= Link::MaxBusAuthLine);
    for (const qsizetype part : {qsizetype(1), received.size() / 2, received.size() - 1}) {
        if (part <= 0 || part >= received.size())
            continue;
        const BusAuthReply sofar = Link::ReadBusAuthReply(received.left(part));
        FUZZ_REQUIRE(sofar == BusAuthReply::Incomplete || sofar == reply);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = inputBytes(data, size);
    const QByteArray address = Link::SessionBusFileAddress(text);
    FUZZ_REQUIRE(!address.contains('\n'));
    FUZZ_REQUIRE(address.isEmpty() || text.contains("DBUS_SESSION_BUS_ADDRESS="));
    checkSockets(address);
    checkSockets(text);

    const QByteArray display = Link::SessionBusFileDisplay(text);
    FUZZ_REQUIRE(display.size() <= text.size());

    checkAuthReply(text);
    return 0;
}
