#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The controller's reply lines that the work windows read, taken apart once
// for all of them, without touching any widget. Each parser takes the whole
// line, prefix included, exactly as the link returned it (a carriage return
// stays, and then spoils the number it follows). What a reply means to a
// window (when an output counts as overloaded, which engine it concerns) is
// that window's rule, applied to what these give.

namespace Link {

// "TS:" status line: the marks of outputs A and B and the track current.
struct TrackStatus
{
    enum class Current { Milliamps, Unreadable, Text };

    bool outputA = false; // 4th character "A": output A powered
    bool outputB = false; // 5th character "B"
    bool overloadA = false; // 4th character "*": output A cut out by an overload
    bool overloadB = false; // 5th character "*"
    // From the 7th character on: a whole decimal number, digits that are no
    // whole number, or (not beginning with a digit) a text of the controller's.
    Current current = Current::Text;
    int milliamps = 0; // with Current::Milliamps
    QByteArray text; // everything from the 7th character on

    // The current part began with a digit: the controller measures the current.
    bool measured() const { return current != Current::Text; }
    // What the current field shows: the number and "mA" (so "0250" shows as
    // "250mA"), "TS ERROR", or the controller's text (such as "NO-INA219"),
    // read as Latin-1.
    QString CurrentCaption() const;
};

} // namespace Link

// Nothing for a line that does not begin with "TS:" or has fewer than 7 characters.
std::optional<Link::TrackStatus> ParseTrackStatusLine(const QByteArray &line);

namespace Link {

// "ES:" engine status: nine fields or more. Fields that cannot be read are
// empty here, so a window leaves what they would have set.
struct EngineStatus
{
    int address = 0; // 1 to 10239
    QList<QByteArray> fields; // every field after "ES:", as split at the colons
    std::optional<int> speed; // signed; negative is reverse
    std::array<std::optional<std::uint8_t>, 4> groups; // F0-F4, F5-F12, F13-F20, F21-F28
    std::optional<std::uint8_t> volume;
    QByteArray stepLetter; // "Y" 28 steps, "J" 128 steps, anything else as given
    // 1 to 8, or 0: none, also when the field is not a potentiometer number.
    std::uint8_t pot = 0;
};

} // namespace Link

// Nothing when there are fewer than nine fields or the address is not a
// whole number from 1 to 10239.
std::optional<Link::EngineStatus> ParseEngineStatusLine(const QByteArray &line);

namespace Link {

// The bit of each function inside its group byte of the engine status, by
// the NMRA function groups: FL is 0x10 and F1 to F4 0x01 to 0x08 of the
// first byte; F5 to F12, F13 to F20, F21 to F28 bits 0 to 7 of the next ones.
inline constexpr std::array<std::uint8_t, 29> FunctionBitMask = {
    0x10, 0x01, 0x02, 0x04, 0x08, // FL, F1-F4
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, // F5-F12
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, // F13-F20
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, // F21-F28
};

// The first and last function of each group byte.
struct FunctionGroup
{
    int first;
    int last;
};
inline constexpr std::array<FunctionGroup, 4> FunctionGroups = {{{0, 4}, {5, 12}, {13, 20}, {21, 28}}};

inline bool FunctionOn(std::uint8_t groupByte, int function)
{
    return (groupByte & FunctionBitMask[std::size_t(function)]) != 0;
}

} // namespace Link

namespace Link {

// "AY:" / "AJ:" potentiometer report: an engine that a potentiometer drives.
struct AnalogSpeed
{
    char stepLetter = 0; // 'Y' or 'J', the letter after "A"
    int address = 0;
    int speed = 0; // signed
};

} // namespace Link

// Nothing with fewer than two fields or when either is not a whole number.
std::optional<Link::AnalogSpeed> ParseAnalogSpeedLine(const QByteArray &line);

namespace Link {

// A "CV" reply: the CV number and its value, 0 to 255.
struct CVReply
{
    int cv = 0;
    int value = 0;
};

} // namespace Link

// A line of at least five characters that begins with "CV" and holds "=":
// what the controller answers to a CV read, whether or not its numbers can
// be read.
bool IsCVReplyLine(const QByteArray &line);
// The CV and value of a CV reply line, or nothing for any other line and
// for one whose CV number or value is no whole number (blanks around each
// allowed) or whose value lies outside 0 to 255.
std::optional<Link::CVReply> ParseCVReply(const QByteArray &line);
