// Packet and point texts come from layout files the operator may have edited
// by hand. Whatever they hold, what the picture's controls queue must be one
// command: "PQ" or "AC", no control characters, one line feed at the end.
#include "fuzz_support.h"
#include "packet_controls.h"
#include "point_controls.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace Points = Track::Points;
namespace Packets = Track::Packets;

namespace {

void CheckOneLine(const QString &command, const char *prefix)
{
    if (command.isEmpty())
        return;
    FUZZ_REQUIRE(command.startsWith(QLatin1String(prefix)) && command.endsWith(QLatin1Char('\n')));
    for (qsizetype i = 0; i + 1 < command.size(); ++i)
        FUZZ_REQUIRE(command.at(i).unicode() >= 0x20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Packets::Action action = Packets::ActionFor(text);
    const QString packet = Packets::PacketCommand(text);
    FUZZ_REQUIRE((action == Packets::Action::SendPacket) == !packet.isEmpty());
    CheckOneLine(packet, "PQ");
    CheckOneLine(Points::PointCommand(17, text), "AC");
    return 0;
}
