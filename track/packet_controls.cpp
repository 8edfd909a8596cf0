/*
 * Decides what the text of a packet control does and builds the controller command for a hex
 * packet. ActionFor tests the three exact one-letter actions before the hex form, and
 * PacketCommand applies the same IsHexPacket test, so only hex digits and an optional repeat count
 * reach the command text.
 */
#include "packet_controls.h"

namespace Track::Packets {

namespace {

bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

} // namespace

bool IsHexPacket(const QString &text)
{
    QString bytes = text;
    // Only the first "*" splits: e.g. "A1B2*3" gives bytes "A1B2" and count "3", while "A1*2*",
    // "A1*10", "A1*1" and "A1*" are refused.
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        const QString count = text.mid(star + 1);
        if (count.size() != 1 || count.at(0) < QLatin1Char('2') || count.at(0) > QLatin1Char('9'))
            return false;
        bytes = text.left(star);
    }
    // An empty packet such as "*3", or an odd number of digits such as "A1B", is refused.
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return false;
    for (const QChar c : bytes) {
        if (!IsHexDigit(c))
            return false;
    }
    return true;
}

bool IsPacketText(const QString &text)
{
    return ActionFor(text) != Action::Nothing;
}

Action ActionFor(const QString &text)
{
    // Matches are exact and case-sensitive, so "h" is neither an action nor hex and does nothing.
    if (text == QLatin1String("H"))
        return Action::StopAll;
    if (text == QLatin1String("!"))
        return Action::EmergencyStopAll;
    if (text == QLatin1String("X"))
        return Action::DccReset;
    if (IsHexPacket(text))
        return Action::SendPacket;
    return Action::Nothing;
}

QString PacketCommand(const QString &text)
{
    if (!IsHexPacket(text))
        return {};
    // E.g. "A1B2*3" gives "PQA1B2*3\n".
    return QStringLiteral("PQ") + text + QLatin1Char('\n');
}

} // namespace Track::Packets
