#pragma once

#include <QString>

// What a packet control on the track picture does with its packet text: the
// editor's hex packet (pairs of hexadecimal digits, optionally "*2" to "*9")
// goes to the controller; "H", "!" and "X" are the window's own broadcast
// actions. Any other text, from a hand-edited layout file say, does nothing:
// it could carry line breaks and so further commands.
namespace Track::Packets {

enum class Action {
    Nothing,
    StopAll, // "H"
    EmergencyStopAll, // "!"
    DccReset, // "X"
    SendPacket, // a hex packet, queued as "PQ", the text and a line feed
};

// True for a hex packet, with or without its repeat count.
bool IsHexPacket(const QString &text);
// True for any text a packet control may hold: a hex packet or one of the three actions.
bool IsPacketText(const QString &text);

Action ActionFor(const QString &text);
// "PQ", the text and a line feed; empty unless the text is a hex packet.
QString PacketCommand(const QString &text);

} // namespace Track::Packets
