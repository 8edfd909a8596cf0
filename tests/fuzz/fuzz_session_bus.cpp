// What a desktop writes to announce its session bus on the X display: the
// session file's address line, and the address itself (from the file or the
// X property), down to the local sockets it names.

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
    return 0;
}
