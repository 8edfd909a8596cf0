#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// DCC packets for accessory and multi-function decoders, built as the text
// the controller's packet command takes: every byte as two upper-case
// hexadecimal digits in track order, the error byte (the exclusive OR of all
// bytes before it) last. Preamble, start and end bits are the controller's.
//
// Every builder returns an empty text when its arguments cannot form the
// packet asked for. In particular an ordinary accessory address never yields
// the broadcast address: that packet would command every accessory decoder
// on the layout, so it is built only when broadcast is asked for by name.
namespace Track::Dcc {

// The hex text of bytes, with their error byte appended.
QString PacketText(const QList<std::uint8_t> &bytes);

// address: the decoder address 0 to 510 (the operator's address minus 1);
// value: the output, 0 to 7; activate: 0 clears the C bit, anything else sets
// it. Broadcast ignores address. Three bytes.
QString BasicAccessoryPacket(std::uint16_t address, int value, int activate, bool broadcast);

// The ordinary (never broadcast) extended accessory packet for port 0 to 3 of
// board 0 to 511, value unchanged. Four bytes.
QString ExtendedAccessoryBytes(std::uint16_t port, std::uint16_t board, std::uint8_t value);

// How the operator's address (minus 1) splits into board and port.
enum class AddressCoding {
    Method1, // board = a / 4 + 1: decoder address a + 4, the common decoder library's numbering
    Method2, // board = a / 4: decoder address a
};

// address: the operator's address minus 1. Empty when the address does not
// fit the method or would land on the broadcast address.
QString ExtendedAccessoryPacket(std::uint16_t address, std::uint8_t value, bool broadcast, AddressCoding coding);
// The highest address (as the operator counts, from 1) that the method can
// send to a single decoder.
int MaxExtendedAccessoryAddress(AddressCoding coding);
inline constexpr int MaxBasicAccessoryAddress = 511;

// The function bits of a group: box i ticked sets bit i.
std::uint8_t FunctionBits(const QList<bool> &ticked);

// Function group instruction ("100DDDDD", "1011DDDD", "1010DDDD") with the
// bits or-ed in. Broadcast sends to address 0; otherwise the long form
// (two address bytes) when longAddress, else one address byte.
QString FunctionGroupPacket(std::uint16_t address, std::uint8_t instruction, std::uint8_t bits, bool broadcast,
    bool longAddress);
// Feature expansion instruction followed by the data byte; same address forms.
QString FunctionExpansionPacket(std::uint16_t address, std::uint8_t instruction, std::uint8_t bits,
    bool broadcast, bool longAddress);

// A one-byte address reaches only 1 to 127.
bool MultiFunctionAddressValid(bool broadcast, int address, bool longAddress);
inline constexpr int MaxLongAddress = 10234;

struct FunctionGroup
{
    QString caption;
    std::uint8_t instruction;
    bool expansion; // instruction and bits as two bytes
    QStringList boxes; // the function of each bit, from bit 0
};
// In the order the editor lists them.
const std::array<FunctionGroup, 5> &FunctionGroups();

// "*" and the count appended for 2 to 9 sends; 1 (or an empty packet) adds nothing.
QString WithRepeats(const QString &packet, int repeats);

} // namespace Track::Dcc
