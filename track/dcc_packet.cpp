/*
 * Builds DCC packet text: each builder assembles its bytes, and PacketText writes them as
 * uppercase hex followed by their XOR as the error byte. Accessory builders spread the address
 * over the first two bytes with the high bits inverted; multi-function builders put a one- or
 * two-byte address before the instruction.
 */
#include "dcc_packet.h"

namespace Track::Dcc {

namespace {

constexpr std::uint8_t AccessoryBroadcastByte1 = 0xBF; // 10111111: address bits all ones
constexpr std::uint16_t BasicBroadcastAddress = 511; // 9 bits, all ones
constexpr std::uint16_t ExtendedBroadcastAddress = 2047; // 11 bits, all ones
constexpr std::uint16_t MaxBoard = 511;

// Bits 6 to 8 of an accessory address go into the second byte inverted, at bits 4 to 6.
std::uint8_t HighAddressBits(std::uint16_t address)
{
    // Address 5 has bits 6 to 8 clear, so all three inverted bits are set and this gives 0x70;
    // address 64 gives 0x60.
    return static_cast<std::uint8_t>(((~address >> 6) & 0x07) << 4);
}

QList<std::uint8_t> MultiFunctionAddress(std::uint16_t address, bool broadcast, bool longAddress)
{
    // A long address takes two bytes, 1000 becoming C3 E8; a broadcast sends the single byte 0
    // even when long is asked for.
    if (longAddress && !broadcast)
        return {static_cast<std::uint8_t>(0xC0 | (address >> 8)), static_cast<std::uint8_t>(address & 0xFF)};
    return {static_cast<std::uint8_t>(broadcast ? 0 : address)};
}

} // namespace

QString PacketText(const QList<std::uint8_t> &bytes)
{
    QString text;
    std::uint8_t error = 0;
    for (const std::uint8_t byte : bytes) {
        // Bytes 85 and F9 give "85F9", then the error byte 85 XOR F9 = 7C, so "85F97C".
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
        error ^= byte;
    }
    text += QStringLiteral("%1").arg(error, 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

QString BasicAccessoryPacket(std::uint16_t address, int value, int activate, bool broadcast)
{
    std::uint8_t byte1 = AccessoryBroadcastByte1;
    std::uint8_t byte2 = 0x80;
    if (!broadcast) {
        // Addresses from the broadcast address 511 up give empty text.
        if (address >= BasicBroadcastAddress)
            return {};
        byte1 = static_cast<std::uint8_t>(0x80 | (address & 0x3F));
        byte2 = static_cast<std::uint8_t>(0x80 | HighAddressBits(address));
    }
    // Address 5, value 1, activated: byte1 is 0x85 and byte2 0x80 | 0x70 | 1 | 0x08 = 0xF9.
    byte2 |= static_cast<std::uint8_t>(value & 0x07);
    if (activate != 0)
        byte2 |= 0x08;
    return PacketText({byte1, byte2});
}

QString ExtendedAccessoryBytes(std::uint16_t port, std::uint16_t board, std::uint8_t value)
{
    // Port 3 of board 511 is the broadcast address 2047 and is refused, as are ports above 3 and
    // boards above 511.
    if (port > 3 || board > MaxBoard || board * 4 + port == ExtendedBroadcastAddress)
        return {};
    const auto byte1 = static_cast<std::uint8_t>(0x80 | (board & 0x3F));
    const auto byte2 = static_cast<std::uint8_t>(HighAddressBits(board) | (port << 1) | 0x01);
    return PacketText({byte1, byte2, value});
}

QString ExtendedAccessoryPacket(std::uint16_t address, std::uint8_t value, bool broadcast, AddressCoding coding)
{
    if (broadcast)
        return PacketText({AccessoryBroadcastByte1, 0x07, value});
    // Address 10 splits into port 2 and board 2, and Method1 moves it to board 3.
    const auto port = static_cast<std::uint16_t>(address & 0x03);
    auto board = static_cast<std::uint16_t>(address >> 2);
    if (coding == AddressCoding::Method1)
        ++board;
    return ExtendedAccessoryBytes(port, board, value);
}

int MaxExtendedAccessoryAddress(AddressCoding coding)
{
    // Method 1 puts the operator's 2044 on the broadcast address; method 2
    // reaches 2043 with the operator's 2044.
    return coding == AddressCoding::Method1 ? 2043 : 2044;
}

std::uint8_t FunctionBits(const QList<bool> &ticked)
{
    std::uint8_t bits = 0;
    // At most eight entries count; {true, false, true} gives 0x05.
    for (qsizetype i = 0; i < ticked.size() && i < 8; ++i) {
        if (ticked.at(i))
            bits |= static_cast<std::uint8_t>(1u << i);
    }
    return bits;
}

QString FunctionGroupPacket(std::uint16_t address, std::uint8_t instruction, std::uint8_t bits, bool broadcast,
    bool longAddress)
{
    QList<std::uint8_t> bytes = MultiFunctionAddress(address, broadcast, longAddress);
    // Short address 3, instruction 0x80 and bits 0x01 give bytes 03 81 and text "038182".
    bytes.append(static_cast<std::uint8_t>(instruction | bits));
    return PacketText(bytes);
}

QString FunctionExpansionPacket(std::uint16_t address, std::uint8_t instruction, std::uint8_t bits,
    bool broadcast, bool longAddress)
{
    QList<std::uint8_t> bytes = MultiFunctionAddress(address, broadcast, longAddress);
    // Expansion groups send the instruction and the bits as separate bytes.
    bytes.append(instruction);
    bytes.append(bits);
    return PacketText(bytes);
}

bool MultiFunctionAddressValid(bool broadcast, int address, bool longAddress)
{
    return broadcast || address <= 127 || longAddress;
}

// Built once, on the first call; the form indexes it by the position of the chosen radio item.
const std::array<FunctionGroup, 5> &FunctionGroups()
{
    static const std::array<FunctionGroup, 5> groups = {{
        {QStringLiteral("Group 1 F0-F4"), 0x80, false,
            {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("F4"),
                QStringLiteral("FL")}},
        {QStringLiteral("Group 2 F5-F8"), 0xB0, false,
            {QStringLiteral("F5"), QStringLiteral("F6"), QStringLiteral("F7"), QStringLiteral("F8")}},
        {QStringLiteral("Group 2 F9-F12"), 0xA0, false,
            {QStringLiteral("F9"), QStringLiteral("F10"), QStringLiteral("F11"), QStringLiteral("F12")}},
        {QStringLiteral("Expansion F13-F20"), 0xDE, true,
            {QStringLiteral("F13"), QStringLiteral("F14"), QStringLiteral("F15"), QStringLiteral("F16"),
                QStringLiteral("F17"), QStringLiteral("F18"), QStringLiteral("F19"), QStringLiteral("F20")}},
        {QStringLiteral("Expansion F21-F28"), 0xDF, true,
            {QStringLiteral("F21"), QStringLiteral("F22"), QStringLiteral("F23"), QStringLiteral("F24"),
                QStringLiteral("F25"), QStringLiteral("F26"), QStringLiteral("F27"), QStringLiteral("F28")}},
    }};
    return groups;
}

QString WithRepeats(const QString &packet, int repeats)
{
    // Counts from 2 to 9 are appended, "038182" with 3 giving "038182*3"; other counts and empty
    // text come back unchanged.
    if (packet.isEmpty() || repeats < 2 || repeats > 9)
        return packet;
    return packet + QLatin1Char('*') + QString::number(repeats);
}

} // namespace Track::Dcc
