#include "timetable_status.h"

#include "protocol.h"

#include <limits>

std::optional<TrackStatus> ParseTrackStatus(const QByteArray &line)
{
    if (line.size() < 7 || !line.startsWith(ReplyTrackStatus))
        return std::nullopt;
    TrackStatus status;
    status.overload = line.at(3) == '*' || line.at(4) == '*';
    status.trackAOn = line.at(3) == 'A';
    status.trackBOn = line.at(4) == 'B';
    // The sixth character is not used.
    const QByteArray text = line.mid(6);
    if (text.at(0) >= '0' && text.at(0) <= '9') {
        // A whole decimal number and nothing else; a carriage return left at
        // the end of the line makes it unreadable as well.
        long long value = 0;
        bool readable = true;
        for (const char c : text) {
            if (c < '0' || c > '9' || value > std::numeric_limits<int>::max() / 10) {
                readable = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        readable = readable && value <= std::numeric_limits<int>::max();
        status.current
            = readable ? QString::number(value) + QStringLiteral("mA") : QStringLiteral("TS ERROR");
    } else {
        status.current = QString::fromLatin1(text);
    }
    return status;
}

QByteArray PowerCommand(bool trackAOn, int trackOutputs, bool altDown)
{
    if (trackAOn)
        return trackOutputs >= 2 ? QByteArray("PA0\nPB0\n") : QByteArray("PA0\n");
    return trackOutputs >= 2 && altDown ? QByteArray("PA1\nPB1\n") : QByteArray("PA1\n");
}
