#include "track_replies.h"

#include "controller_link.h"
#include "controller_settings.h"
#include "dcc_types.h"

#include <cstdlib>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole number from 0 to 255, as the function bytes, volume and
// potentiometer fields hold.
std::optional<std::uint8_t> toByte(const QByteArray &text)
{
    const auto value = ToInteger(text);
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return std::uint8_t(*value);
}

} // namespace

QString TrackStatusReply::CurrentCaption() const
{
    switch (current) {
    case Current::Milliamps:
        return QString::number(milliamps) + QStringLiteral("mA");
    case Current::Unreadable:
        return QStringLiteral("TS ERROR");
    case Current::Text:
        break;
    }
    return QString::fromLatin1(text);
}

std::optional<TrackStatusReply> ParseTrackStatusLine(const QByteArray &line)
{
    if (line.size() < 7)
        return std::nullopt;
    TrackStatusReply reply;
    const char a = line.at(3);
    const char b = line.at(4);
    reply.overload = a == '*' || b == '*';
    reply.outputA = a == 'A';
    reply.outputB = b == 'B';
    // The 6th character is not read.
    reply.text = line.mid(6);
    if (isDigit(reply.text.at(0))) {
        // Digits only: a sign cannot follow a leading digit, so ToInteger's
        // sign handling never applies; too many digits do not fit and read
        // as unreadable too.
        if (const auto value = ToInteger(reply.text)) {
            reply.current = TrackStatusReply::Current::Milliamps;
            reply.milliamps = *value;
        } else {
            reply.current = TrackStatusReply::Current::Unreadable;
        }
    } else {
        reply.current = TrackStatusReply::Current::Text;
    }
    return reply;
}

std::optional<EngineStatusReply> ParseEngineStatusLine(const QByteArray &line)
{
    EngineStatusReply reply;
    SplitAtColons(line.mid(3), reply.fields);
    if (reply.fields.size() < 9)
        return std::nullopt;
    const auto address = ToInteger(reply.fields.at(0));
    if (!address || *address < 1 || *address > MaxLongEngineAddress)
        return std::nullopt;
    reply.address = *address;
    reply.speed = ToInteger(reply.fields.at(1));
    for (std::size_t group = 0; group < reply.groups.size(); ++group)
        reply.groups[group] = toByte(reply.fields.at(qsizetype(group) + 2));
    reply.volume = toByte(reply.fields.at(6));
    reply.stepLetter = reply.fields.at(7);
    // The controller has eight potentiometers; any other number names none,
    // so it can never make the window release or report a potentiometer
    // that does not exist.
    if (const auto pot = toByte(reply.fields.at(8)); pot && *pot <= 8)
        reply.pot = *pot;
    return reply;
}

std::optional<AnalogSpeedReply> ParseAnalogSpeedLine(const QByteArray &line)
{
    if (line.size() < 3)
        return std::nullopt;
    QList<QByteArray> fields;
    SplitAtColons(line.mid(3), fields);
    if (fields.size() < 2)
        return std::nullopt;
    const auto address = ToInteger(fields.at(0));
    const auto speed = ToInteger(fields.at(1));
    if (!address || !speed)
        return std::nullopt;
    AnalogSpeedReply reply;
    reply.stepLetter = line.at(1);
    reply.address = *address;
    reply.speed = *speed;
    return reply;
}

std::optional<SpeedStepsView> SpeedStepsFor(const QByteArray &letter)
{
    if (letter == "Y")
        return SpeedStepsView {28, 2, "28 STEPS"};
    if (letter == "J")
        return SpeedStepsView {126, 10, "128 STEPS"};
    return std::nullopt;
}

QString SpeedStepsHint(const SpeedStepsView &view, int speed)
{
    return QStringLiteral("SPEED ") + QString::number(std::abs(qint64(speed))) + QStringLiteral(", ")
        + QString::fromLatin1(view.stepsText);
}
