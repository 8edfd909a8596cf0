#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The controller's replies that the operating window reads, taken apart
// without touching any widget. Each parser takes the whole line, prefix
// included, exactly as the link returned it (a carriage return stays, and
// then spoils the number it follows, as it does for every reader).

// "TS:" status line: the state of outputs A and B and the track current.
struct TrackStatusReply
{
    enum class Current { Milliamps, Unreadable, Text };

    bool outputA = false; // 4th character "A"
    bool outputB = false; // 5th character "B"
    bool overload = false; // 4th or 5th character "*"
    Current current = Current::Text;
    int milliamps = 0; // with Current::Milliamps
    QByteArray text; // everything from the 7th character on

    // What the current field shows: the number and "mA", "TS ERROR", or the
    // controller's text (such as "NO-INA219"), read as Latin-1.
    QString CurrentCaption() const;
};

// Nothing for a line of fewer than 7 characters.
std::optional<TrackStatusReply> ParseTrackStatusLine(const QByteArray &line);

// "ES:" engine status: nine fields or more. Fields that cannot be read are
// empty here, so the window leaves what they would have set.
struct EngineStatusReply
{
    int address = 0; // 1 to 10239
    QList<QByteArray> fields; // every field after "ES:", for the engine windows
    std::optional<int> speed; // signed; negative is reverse
    std::array<std::optional<std::uint8_t>, 4> groups; // F0-F4, F5-F12, F13-F20, F21-F28
    std::optional<std::uint8_t> volume;
    QByteArray stepLetter; // "Y" 28 steps, "J" 128 steps, anything else as given
    // 1 to 8, or 0: none, also when the field is not a potentiometer number.
    std::uint8_t pot = 0;
};

// Nothing when there are fewer than nine fields or the address is not a
// whole number from 1 to 10239.
std::optional<EngineStatusReply> ParseEngineStatusLine(const QByteArray &line);

// "AY:" / "AJ:" potentiometer report: an engine that a potentiometer drives.
struct AnalogSpeedReply
{
    char stepLetter = 0; // 'Y' or 'J', the letter after "A"
    int address = 0;
    int speed = 0; // signed
};

// Nothing with fewer than two fields or when either is not a whole number.
std::optional<AnalogSpeedReply> ParseAnalogSpeedLine(const QByteArray &line);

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

// The speed bar's settings for a speed-step letter: range, tick spacing and
// the hint wording used when a reply or the show sets the range.
struct SpeedStepsView
{
    int maximum; // the bar runs from -maximum to maximum
    int frequency;
    const char *stepsText; // "28 STEPS" or "128 STEPS"
};
// Nothing for a letter other than "Y" and "J".
std::optional<SpeedStepsView> SpeedStepsFor(const QByteArray &letter);
// "SPEED ", the magnitude, ", " and the steps text.
QString SpeedStepsHint(const SpeedStepsView &view, int speed);
