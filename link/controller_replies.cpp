#include "controller_replies.h"

#include "dcc_types.h"
#include "protocol.h"
#include "protocol_fields.h"

using Link::NumberForm;
using Link::CVAssignment;
using Link::TrackStatus;
using Link::EngineStatus;
using Link::AnalogSpeed;
using Link::CVReply;

namespace {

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

QString TrackStatus::CurrentCaption() const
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

std::optional<TrackStatus> ParseTrackStatusLine(const QByteArray &line)
{
    if (line.size() < 7 || !line.startsWith(ReplyTrackStatus))
        return std::nullopt;
    TrackStatus status;
    const char a = line.at(3);
    const char b = line.at(4);
    status.outputA = a == 'A';
    status.outputB = b == 'B';
    status.overloadA = a == '*';
    status.overloadB = b == '*';
    // The 6th character is not read.
    status.text = line.mid(6);
    if (IsDigit(status.text.at(0))) {
        // Digits only: a sign cannot follow a leading digit, so the sign of
        // the signed form never applies; too many digits do not fit and read
        // as unreadable too.
        if (const auto value = ToInteger(status.text)) {
            status.current = TrackStatus::Current::Milliamps;
            status.milliamps = *value;
        } else {
            status.current = TrackStatus::Current::Unreadable;
        }
    } else {
        status.current = TrackStatus::Current::Text;
    }
    return status;
}

std::optional<EngineStatus> ParseEngineStatusLine(const QByteArray &line)
{
    EngineStatus status;
    SplitAtColons(line.mid(3), status.fields);
    if (status.fields.size() < 9)
        return std::nullopt;
    const auto address = ToInteger(status.fields.at(0));
    if (!address || *address < 1 || *address > MaxLongEngineAddress)
        return std::nullopt;
    status.address = *address;
    status.speed = ToInteger(status.fields.at(1));
    for (std::size_t group = 0; group < status.groups.size(); ++group)
        status.groups[group] = toByte(status.fields.at(qsizetype(group) + 2));
    status.volume = toByte(status.fields.at(6));
    status.stepLetter = status.fields.at(7);
    // The controller has eight potentiometers; any other number names none,
    // so it can never make a window release or report a potentiometer that
    // does not exist.
    if (const auto pot = toByte(status.fields.at(8)); pot && *pot <= 8)
        status.pot = *pot;
    return status;
}

std::optional<AnalogSpeed> ParseAnalogSpeedLine(const QByteArray &line)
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
    AnalogSpeed report;
    report.stepLetter = line.at(1);
    report.address = *address;
    report.speed = *speed;
    return report;
}

bool IsCVReplyLine(const QByteArray &line)
{
    return line.size() >= 5 && line.startsWith(ReplyCV) && line.contains('=');
}

std::optional<CVReply> ParseCVReply(const QByteArray &line)
{
    if (!IsCVReplyLine(line))
        return std::nullopt;
    const std::optional<CVAssignment> read = ReadCVAssignment(line, NumberForm::Signed);
    if (!read || !read->cv || !read->value || *read->value < 0 || *read->value > 255)
        return std::nullopt;
    return CVReply {*read->cv, *read->value};
}
